// The password wizard of the machine's Security tab through zelvane-admin
// script over a zvsetup installation: a table of N logins stored in clear
// (an installation without an `Encryption Key`) is scrambled by the run the
// Begin button starts (the backup copy, every login read, the key stored,
// every login written back), timed from the request to its reply in a fresh
// session each round; each round starts from the clear table again.
//   console_server_pages_bench [--logins N] [--repeats R]   (10000, 3)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/console/tests/console_test_support.h"
#include "platform/json_text.h"
#include "platform/registry.h"
#include "testsupport/files.h"
#include "testsupport/processes.h"
#include "testsupport/temp_home.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kAuthKey[] = "SOFTWARE\\Zelvane\\Zelvane\\Providers\\Authentication";
constexpr char kMachine[] = R"(["Zelvane Management","Duzozuvez Uvezadi"])";

double msSince(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

[[noreturn]] void fail(const std::string& what, const std::string& detail) {
  std::fprintf(stderr, "console_server_pages_bench: %s failed: %.400s\n", what.c_str(), detail.c_str());
  std::exit(1);
}

zv::Json parsedOk(const std::string& what, const std::string& line, bool pendingAllowed = false) {
  auto reply = zv::parseJson(line);
  const zv::Json* ok = reply ? reply->member("ok") : nullptr;
  if (!ok || !ok->boolean || (!pendingAllowed && reply->member("pending"))) fail(what, line);
  return *reply;
}

std::string clearTable(int logins) {
  std::string table;
  char line[128];
  for (int i = 1; i <= logins; ++i) {
    std::snprintf(line, sizeof line, "user%05d@bench\t1\tpassword-%05d\tbench\tUSER\t\r\n", i, i);
    table += line;
  }
  return table;
}

// One run of the wizard; the time of its Begin.
double encrypt(const std::string& authTable, const std::string& table) {
  testsupport::WriteBytes(authTable, table);
  zv::reg::deleteValue(zv::reg::Hive::LocalMachine, kAuthKey, "Encryption Key");
  consoletest::ScriptProgram program;
  parsedOk("select", program.request(std::string(R"({"do":"select","path":)") + kMachine + "}"));
  auto opened = parsedOk("sheet", program.request(std::string(R"({"do":"verb","verb":"properties","path":)") + kMachine +
                                                   R"(,"answers":["ok","ok"]})"));
  const std::string sheet = std::to_string(opened.member("sheet")->member("id")->integer);
  parsedOk("security", program.request(R"({"do":"page","sheet":)" + sheet + R"(,"page":"Security"})"));
  parsedOk("wizard",
           program.request(R"({"do":"press","sheet":)" + sheet +
                           R"(,"page":"Security","control":"cmdEncrypt","answers":[{"set":{"txtKey":"424242"},"press":"cmdNext"}]})"),
           true);
  auto start = Clock::now();
  auto done = parsedOk("begin", program.request(R"({"do":"answer","answer":{"press":"cmdNext"},"answers":[{"press":"cmdNext"}]})"));
  const double ms = msSince(start);
  program.finish();
  if (zv::reg::getString(zv::reg::Hive::LocalMachine, kAuthKey, "Encryption Key").value_or("") != "424242")
    fail("the run", zv::writeJson(done));
  if (testsupport::ReadBytes(authTable).find("password-00001") != std::string::npos) fail("the rewrite", "clear text left");
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  int logins = 10000, repeats = 3;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--logins")) logins = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--repeats")) repeats = std::atoi(argv[i + 1]);
  }
  if (logins < 1 || repeats < 1) fail("the arguments", "every count >= 1");
  testsupport::TempHome home("console-server-pages-bench", {"registry", "run", "logs"});
  setenv("ZELVANE_SERVICE_MANAGER", "pidfile", 1);
  auto setup = testsupport::RunProgram({ZV_APP_DIR "/zvsetup", "--home", home.root(), "--app-dir", ZV_APP_DIR},
                                       home.path("logs/zvsetup.out"), 120000);
  if (setup.exitCode != 0) fail("zvsetup", testsupport::ReadBytes(home.path("logs/zvsetup.out")));
  const std::string authTable = home.root() + "/config/AUTH.TAB";
  const std::string table = clearTable(logins);
  std::vector<double> times;
  for (int r = 0; r < repeats; ++r) times.push_back(encrypt(authTable, table));
  std::sort(times.begin(), times.end());
  const double median = times[times.size() / 2];
  std::printf("%-52s %10s %10s %12s\n", "operation (zelvane-admin script)", "median ms", "worst ms", "per login us");
  std::printf("%-52s %10.1f %10.1f %12.1f\n", ("password wizard, " + std::to_string(logins) + " logins").c_str(), median,
              times.back(), median * 1000.0 / logins);
  return 0;
}
