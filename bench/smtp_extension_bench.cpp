// The SMTP node through zelvane-admin script over a zvsetup installation:
// the SMTP connector's Outbound queue of N items (each command file read for
// its Status, Destination, Retries, Subject and Last Error, each message's
// size) listed as the node shows it (newest first), then sorted by date and
// by size; "Send all now" over the whole queue (every command file read,
// judged and replaced); and the Activity log folder of N files. Prints
// milliseconds per request; the replies carry the first 100 rows, the lists
// hold all N.
//   smtp_extension_bench [--files N] [--repeats R]   (10000, 5)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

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
  std::fprintf(stderr, "smtp_extension_bench: %s failed: %.400s\n", what.c_str(), detail.c_str());
  std::exit(1);
}

const zv::Json& checked(const std::string& request, const std::string& line, std::optional<zv::Json>& holder) {
  holder = zv::parseJson(line);
  const zv::Json* ok = holder ? holder->member("ok") : nullptr;
  if (!ok || !ok->boolean || holder->member("pending") || !holder->member("prompts")->items.empty())
    fail(request, line);
  return *holder;
}

std::pair<size_t, size_t> rowsOf(const std::string& request, const std::string& line) {
  std::optional<zv::Json> holder;
  const zv::Json& reply = checked(request, line, holder);
  const zv::Json* view = reply.member("view");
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
// prelude and a first run, which load the console, not counted).
double timed(const std::string& prelude, const std::string& request, int repeats, long expected) {
  consoletest::ScriptProgram program;
  if (!prelude.empty()) rowsOf(prelude, program.request(prelude));
  std::string reply = program.request(request);
  if (expected >= 0) {
    auto [count, sent] = rowsOf(request, reply);
    if (count != static_cast<size_t>(expected) || sent != std::min<size_t>(static_cast<size_t>(expected), 100))
      fail(request, std::to_string(count) + " rows listed, " + std::to_string(sent) + " sent");
  } else {
    std::optional<zv::Json> holder;
    checked(request, reply, holder);
  }
  auto start = Clock::now();
  for (int i = 0; i < repeats; ++i) {
    std::optional<zv::Json> holder;
    checked(request, program.request(request), holder);
  }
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
  testsupport::TempHome home("smtp-extension-bench", {"registry", "run", "logs"});
  setenv("ZELVANE_SERVICE_MANAGER", "pidfile", 1);
  if (auto error = benchsetup::SetUpInstallation(home)) fail("zvsetup", *error);

  auto seeded = Clock::now();
  const std::string logs = home.path("logs/smtp");
  const std::string queues = home.path("queues");
  const std::string outgoing = queues + "/smtp/outgoing";
  testsupport::MakeFolder(logs);
  testsupport::MakeFolder(outgoing + "/messages");
  for (int i = 1; i <= files; ++i) {
    // Sizes and dates in no order of the names.
    const int spread = (i * 7919) % files;
    const std::string log = logs + "/" + name("SMTP-Activity-", i, ".log");
    testsupport::WriteBytes(log, std::string(static_cast<size_t>(spread % 977), 'x'));
    testsupport::SetAge(log, spread);
    const std::string item = name("Q", i, ".MAI");
    testsupport::WriteBytes(outgoing + "/messages/" + item, std::string(static_cast<size_t>(spread % 1499), 'm'));
    testsupport::WriteBytes(outgoing + "/" + item,
                            "Recipients=[SMTP:someone@example.org]\r\nSender=[SMTP:me@example.net]\r\nStatus=Unsent\r\n"
                            "DomainName=example.org\r\nRetries=" + std::to_string(i % 3) + "\r\nStatusCode=" +
                                std::to_string(i % 12) + "\r\nSubject=Message " + std::to_string(i) +
                                "\r\nNextSendTime=1700000000\r\nTimeAcquired=1700000000\r\n");
    testsupport::SetAge(outgoing + "/" + item, spread);
  }
  const std::string smtp = "SOFTWARE\\Zelvane\\Zelvane\\Connectors\\SMTP";
  zv::reg::setString(Hive::LocalMachine, smtp, "Activity Log Directory", logs);
  zv::reg::setString(Hive::LocalMachine, "SOFTWARE\\Zelvane\\Zelvane\\CONNECTORS", "Connector Root Directory", queues);
  std::printf("seeded %d log files and %d queue items in %.0f ms\n", files, files, msSince(seeded));

  const std::string base = R"(["Zelvane Management","Servers","localhost","Connectors","SMTP",)";
  const std::string outbound = base + R"("Queues","Outbound"])";
  const std::string activity = base + R"("Logs","Activity"])";
  struct Row {
    const char* what;
    std::string prelude, request;
    long rows;
  };
  const std::string select = R"({"do":"select","count":100,"path":)";
  const Row rows[] = {
      {"outbound queue, newest first", "", select + outbound + "}", files},
      {"outbound queue, sorted by date", "", select + outbound + R"(,"sort":{"column":"d5"}})", files},
      {"outbound queue, sorted by size", "", select + outbound + R"(,"sort":{"column":"n4"}})", files},
      {"Send all now over the queue", select + outbound + "}",
       R"({"do":"click","item":"mnuSendAllNow","path":)" + outbound + "}", -1},
      {"log folder, newest first", "", select + activity + "}", files},
      {"log folder, sorted by size", "", select + activity + R"(,"sort":{"column":"n2"}})", files},
  };
  std::printf("%-44s %10s %8s\n", "request (zelvane-admin script)", "ms", "items");
  for (const Row& row : rows)
    std::printf("%-44s %10.1f %8d\n", row.what, timed(row.prelude, row.request, repeats, row.rows), files);
  return 0;
}
