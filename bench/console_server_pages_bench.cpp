// The password wizard of the machine's Security tab through zelvane-admin
// script over a zvsetup installation: a table of N logins stored in clear
// (an installation without an `Encryption Key`) is scrambled by the run the
// Begin button starts (the backup copy, every login read, the key stored,
// every login written back): the time of a script with the run less that of
// the same script cancelling the wizard; each round starts from the clear
// table again. Every login costs one rewrite of the table by the provider.
// With --database (SQLite) or --socket PATH (MariaDB) the logins are rows of
// the database's AUTH table, in clear as well.
//   console_server_pages_bench [--logins N] [--repeats R] [--database]
//                              [--socket PATH]   (10000, 1)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_setup.h"
#include "bench/database_setup.h"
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

std::string clearTable(int logins) {
  std::string table;
  char line[128];
  for (int i = 1; i <= logins; ++i) {
    std::snprintf(line, sizeof line, "user%05d@bench\t1\tpassword-%05d\tbench\tUSER\t\r\n", i, i);
    table += line;
  }
  return table;
}

// The same logins as rows of the AUTH table.
std::vector<std::string> clearRows(int logins) {
  std::vector<std::string> rows;
  char row[128];
  for (int i = 1; i <= logins; ++i) {
    std::snprintf(row, sizeof row, "'user%05d@bench',1,'password-%05d','bench','USER',''", i, i);
    rows.push_back(row);
  }
  return rows;
}

// The requests up to the wizard on its status panel, then its Begin (and
// Finish) or its Cancel.
std::string script(bool begin) {
  const std::string machine = kMachine;
  std::string lines = R"({"do":"select","path":)" + machine + "}\n" +
                      R"({"do":"verb","verb":"properties","path":)" + machine + R"(,"answers":["ok","ok"]})" + "\n" +
                      R"({"do":"page","sheet":1,"page":"Security"})" + "\n" +
                      R"({"do":"press","sheet":1,"page":"Security","control":"cmdEncrypt","answers":[{"set":{"txtKey":"424242"},"press":"cmdNext"}]})" +
                      "\n";
  lines += begin ? R"({"do":"answer","answer":{"press":"cmdNext"},"answers":[{"press":"cmdNext"}]})"
                 : R"({"do":"answer","answer":{"press":"cmdCancel"}})";
  return lines + "\n";
}

// One zelvane-admin script run over the clear table; its whole time.
// Over a database the table file is still there for the wizard's backup copy.
double run(const testsupport::TempHome& home, const std::string& table, benchdb::DataSource* source, int logins,
           bool begin) {
  const std::string authTable = home.root() + "/config/AUTH.TAB";
  testsupport::WriteBytes(authTable, table);
  if (source != nullptr &&
      (!source->db.execute("DELETE FROM AUTH") ||
       !source->db.insertRows("AUTH", "UserName,Status,Password,Account,Rights,Description", clearRows(logins))))
    fail("the AUTH rows", "");
  zv::reg::deleteValue(zv::reg::Hive::LocalMachine, kAuthKey, "Encryption Key");
  const std::string file = home.path("run/wizard.jsonl");
  testsupport::WriteBytes(file, script(begin));
  auto start = Clock::now();
  auto result = testsupport::RunProgram({ZV_APP_DIR "/zelvane-admin", "script", file}, home.path("logs/wizard.out"),
                                        3600000);
  const double ms = msSince(start);
  const std::string output = testsupport::ReadBytes(home.path("logs/wizard.out"));
  if (result.exitCode != 0 || output.find("\"ok\":false") != std::string::npos) fail("zelvane-admin script", output);
  const std::string key = zv::reg::getString(zv::reg::Hive::LocalMachine, kAuthKey, "Encryption Key").value_or("");
  const bool clearLeft =
      source != nullptr
          ? source->db.count("SELECT COUNT(*) FROM AUTH WHERE Password='password-00001'") != 0 ||
                source->db.count("SELECT COUNT(*) FROM AUTH") != logins
          : testsupport::ReadBytes(authTable).find("password-00001") != std::string::npos;
  if (begin && (key != "424242" || clearLeft)) fail("the run", output);
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  int logins = 10000, repeats = 1;
  for (int i = 1; i + 1 < argc; ++i) {
    if (!std::strcmp(argv[i], "--logins")) logins = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--repeats")) repeats = std::atoi(argv[++i]);
  }
  if (logins < 1 || repeats < 1) fail("the arguments", "every count >= 1");
  testsupport::TempHome home("console-server-pages-bench", {"registry", "run", "logs"});
  setenv("ZELVANE_SERVICE_MANAGER", "pidfile", 1);
  if (auto error = benchsetup::SetUpInstallation(home)) fail("zvsetup", *error);
  auto source = benchdb::DataSource::FromArguments(argc, argv, home.root(), "console_server_pages_bench");
  const std::string table = clearTable(logins);
  std::vector<double> times;
  for (int r = 0; r < repeats; ++r) {
    // The same session without the run: what is left is the run itself.
    const double opened = run(home, table, source.get(), logins, false);
    times.push_back(run(home, table, source.get(), logins, true) - opened);
  }
  std::sort(times.begin(), times.end());
  const double median = times[times.size() / 2];
  std::printf("%-52s %10s %10s %12s\n", "operation (zelvane-admin script)", "median ms", "worst ms", "per login us");
  std::printf("%-52s %10.1f %10.1f %12.1f\n", ("password wizard, " + std::to_string(logins) + " logins").c_str(), median,
              times.back(), median * 1000.0 / logins);
  return 0;
}
