// The service extensions through zelvane-admin script over a zvsetup
// installation: the POP3 service's Activity log folder of N files and the
// postoffice connector's Outbound queue of N items (command files with
// their messages) and the POP retrieval connector's Inbound queue of N
// items, each listed as the node shows it (newest first), then
// sorted by size and by date; the log folder also for a server the
// extensions take for a remote one ("127.0.0.1", listed through
// ZVAOSP.Messages on loopback). Prints milliseconds per request; the
// replies carry the first 100 rows, the lists hold all N.
//   service_extension_bench [--files N] [--repeats R]   (10000, 5)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "admin/console/bound_object.h"
#include "bench/bench_setup.h"
#include "platform/console/tests/console_test_support.h"
#include "platform/json_text.h"
#include "platform/registry.h"
#include "testsupport/files.h"
#include "testsupport/processes.h"
#include "testsupport/temp_home.h"

namespace {

using Clock = std::chrono::steady_clock;
using zv::reg::Hive;

double msSince(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

[[noreturn]] void fail(const std::string& what, const std::string& detail) {
  std::fprintf(stderr, "service_extension_bench: %s failed: %.400s\n", what.c_str(), detail.c_str());
  std::exit(1);
}

// The list's row count and the rows sent, or a failure.
std::pair<size_t, size_t> rowsOf(const std::string& request, const std::string& line) {
  auto reply = zv::parseJson(line);
  const zv::Json* ok = reply ? reply->member("ok") : nullptr;
  if (!ok || !ok->boolean || reply->member("pending") || !reply->member("prompts")->items.empty())
    fail(request, line);
  const zv::Json* view = reply->member("view");
  const zv::Json* count = view ? view->member("count") : nullptr;
  const zv::Json* rows = view ? view->member("rows") : nullptr;
  return {count ? static_cast<size_t>(count->integer) : 0, rows ? rows->items.size() : 0};
}

std::string name(const char* prefix, int i, const char* suffix) {
  char text[48];
  std::snprintf(text, sizeof text, "%s%05d%s", prefix, i, suffix);
  return text;
}

// Milliseconds per request of one request repeated in one session (the
// prelude and the first request, which load the console, not counted).
double timed(const std::string& prelude, const std::string& request, int repeats, size_t expected) {
  consoletest::ScriptProgram program;
  if (!prelude.empty()) program.request(prelude);
  std::string reply = program.request(request);
  auto [count, sent] = rowsOf(request, reply);
  if (count != expected || sent != std::min<size_t>(expected, 100))
    fail(request, std::to_string(count) + " rows listed, " + std::to_string(sent) + " sent");
  auto start = Clock::now();
  for (int i = 0; i < repeats; ++i) rowsOf(request, program.request(request));
  double ms = msSince(start) / repeats;
  program.finish();
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  int files = 10000, repeats = 5;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--files")) files = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--repeats")) repeats = std::atoi(argv[i + 1]);
  }
  if (files < 1 || repeats < 1) fail("the arguments", "--files and --repeats >= 1");
  testsupport::TempHome home("service-extension-bench", {"registry", "run", "logs"});
  setenv("ZELVANE_SERVICE_MANAGER", "pidfile", 1);
  if (auto error = benchsetup::SetUpInstallation(home)) fail("zvsetup", *error);

  auto seeded = Clock::now();
  const std::string logs = home.path("logs/pop");
  const std::string outgoing = home.path("queues/SF/Outgoing");
  const std::string retrieved = home.path("queues/POP/Inbound");
  testsupport::MakeFolder(logs);
  testsupport::MakeFolder(outgoing + "/Messages");
  testsupport::MakeFolder(retrieved + "/Messages");
  for (int i = 1; i <= files; ++i) {
    // Sizes and dates in no order of the names.
    const int spread = (i * 7919) % files;
    const std::string log = logs + "/" + name("POP-Activity-", i, ".log");
    testsupport::WriteBytes(log, std::string(static_cast<size_t>(spread % 977), 'x'));
    testsupport::SetAge(log, spread);
    const std::string item = name("Q", i, ".MAI");
    testsupport::WriteBytes(outgoing + "/Messages/" + item, std::string(static_cast<size_t>(spread % 1499), 'm'));
    testsupport::WriteBytes(outgoing + "/" + item, "Recipients=[SF:Main/postmaster]\r\nStatus=UnDelivered\r\n");
    testsupport::SetAge(outgoing + "/" + item, spread);
    testsupport::WriteBytes(retrieved + "/Messages/" + item, std::string(static_cast<size_t>(spread % 1499), 'r'));
    testsupport::WriteBytes(retrieved + "/" + item, "Recipients=[SF:Main/postmaster]\r\nStatus=UnDelivered\r\n");
  }
  zv::reg::setString(Hive::LocalMachine, "SOFTWARE\\Zelvane\\Zelvane\\Services\\POP", "Activity Log Directory", logs);
  {
    zv::console::BoundObject server("ZVAOSV.Server", "");
    server.setText("Address", "127.0.0.1");
    server.setText("DisplayName", "127.0.0.1");
    server.setNumber("Port", -1);
    server.setNumber("Status", 1);
    if (server.call("AddServer") != 1) fail("adding the server 127.0.0.1", "");
  }
  std::printf("seeded %d log files and twice %d queue items in %.0f ms\n", files, files, msSince(seeded));

  auto path = [](const std::string& server, const std::string& below) {
    return R"(["Zelvane Management","Servers",")" + server + "\"," + below + "]";
  };
  const std::string activity = R"("Services","POP","Logs","Activity")";
  const std::string outbound = R"("Connectors","Postoffice","Queues","Outbound")";
  const std::string inbound = R"("Connectors","POP Retrieval","Queues","Inbound")";
  struct Row {
    const char* what;
    std::string server, node, sort;
  };
  const Row rows[] = {
      {"log folder, newest first", "localhost", activity, ""},
      {"log folder, sorted by size", "localhost", activity, R"(,"sort":{"column":"n2"})"},
      {"log folder, sorted by date", "localhost", activity, R"(,"sort":{"column":"d3"})"},
      {"queue, folder order", "localhost", outbound, ""},
      {"queue, sorted by size", "localhost", outbound, R"(,"sort":{"column":"n2"})"},
      {"queue, sorted by date", "localhost", outbound, R"(,"sort":{"column":"d3","descending":true})"},
      {"POP retrieval inbound queue", "localhost", inbound, ""},
      {"POP retrieval inbound queue, sorted by size", "localhost", inbound, R"(,"sort":{"column":"n2"})"},
      {"log folder of 127.0.0.1 (ZVAOSP.Messages)", "127.0.0.1", activity, ""},
      {"log folder of 127.0.0.1, sorted by size", "127.0.0.1", activity, R"(,"sort":{"column":"n2"})"},
  };
  std::printf("%-44s %10s %8s\n", "request (zelvane-admin script)", "ms", "rows");
  for (const Row& row : rows) {
    const std::string prelude = row.server == "localhost" ? "" : R"({"do":"host","name":")" + row.server + R"("})";
    const std::string request =
        R"({"do":"select","path":)" + path(row.server, row.node) + R"(,"count":100)" + row.sort + "}";
    std::printf("%-44s %10.1f %8d\n", row.what, timed(prelude, request, repeats, static_cast<size_t>(files)), files);
  }
  return 0;
}
