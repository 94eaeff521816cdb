// The content filters extension through zelvane-admin script over a zvsetup
// installation: the filter plug-in's report log folder of N files listed as
// the node shows it (newest first) and sorted by name and by size, and the
// antivirus preset test with the real clamscan (a signature file of the
// bench's own) and with a scanner printing 1 MB that the test shows whole.
// Prints milliseconds per request and the peak resident memory of
// zelvane-admin after each part.
//   content_filters_bench [--files N] [--repeats R]   (10000, 5)
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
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

// Parent key of the presets: preset() makes one subkey here for each name, beside the MTAFILTER
// key below.
constexpr char kFilters[] = "SOFTWARE\\Zelvane\\Zelvane\\Agents\\MTA\\Filters";
constexpr char kMtaFilter[] = "SOFTWARE\\Zelvane\\Zelvane\\Agents\\MTA\\Filters\\MTAFILTER";

double msSince(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

// Ends the bench with exit code 1. The format cuts the detail at 400 characters, so a long reply
// line does not flood stderr; being noreturn lets parsed() use its pointers after the check.
[[noreturn]] void fail(const std::string& what, const std::string& detail) {
  std::fprintf(stderr, "content_filters_bench: %s failed: %.400s\n", what.c_str(), detail.c_str());
  std::exit(1);
}

// A reply counts only when it is JSON, has a true "ok" and carries no "pending" member. Anything
// else ends the bench with the request named, so callers need no error path of their own.
zv::Json parsed(const std::string& request, const std::string& line) {
  auto reply = zv::parseJson(line);
  const zv::Json* ok = reply ? reply->member("ok") : nullptr;
  if (!ok || !ok->boolean || reply->member("pending")) fail(request, line);
  return *reply;
}

// The peak resident memory in KiB of this process's newest child (the
// running zelvane-admin), 0 when it cannot be read.
long childPeakKiB() {
  // The main thread's task id equals the process id, so this lists the children started by the
  // main thread. The loop keeps the last id in the list.
  std::ifstream children("/proc/self/task/" + std::to_string(getpid()) + "/children");
  std::string pid, last;
  while (children >> pid) last = pid;
  if (last.empty()) return 0;
  std::ifstream status("/proc/" + last + "/status");
  std::string line;
  // VmHWM is the high-water mark of resident memory. The 6 skips the label, and atol skips the
  // blanks and stops at the unit: "VmHWM:   51234 kB" gives 51234.
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

// Zero-padded to six digits, so up to 999999 the text order equals the number order: 42 gives
// MTAFILTER-Report-000042.log.
std::string name(int i) {
  char text[48];
  std::snprintf(text, sizeof text, "MTAFILTER-Report-%06d.log", i);
  return text;
}

// A text as a JSON string. Only quotes and backslashes are escaped, so the text must hold no
// control characters: a\b becomes "a\\b" with its quotes.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out + "\"";
}

// Writes one antivirus preset straight into the registry. The bench's two presets differ only in
// name, agent, parameters and capture; both list 1 under "Exit Codes".
void preset(const std::string& name, const std::string& agent, const std::string& parameters, uint32_t capture) {
  const std::string key = std::string(kFilters) + "\\" + name;
  zv::reg::setDword(Hive::LocalMachine, key, "Type", 1);
  zv::reg::setString(Hive::LocalMachine, key, "Program Name", name);
  zv::reg::setDword(Hive::LocalMachine, key, "Status", 1);
  zv::reg::setString(Hive::LocalMachine, key, "Antivirus Agent", agent);
  zv::reg::setString(Hive::LocalMachine, key, "Antivirus Parameters", parameters);
  zv::reg::setDword(Hive::LocalMachine, key, "Exit Code Enabled", 1);
  zv::reg::setString(Hive::LocalMachine, key, "Exit Codes", "1");
  zv::reg::setDword(Hive::LocalMachine, key, "Exit Codes Error Inclusive", 1);
  zv::reg::setDword(Hive::LocalMachine, key, "Capture Output", capture);
}

// JSON text, not a list of names: it is pasted unquoted into the request as the value of "path".
const std::string kPlugins = R"(["Zelvane Management","Servers","localhost","Filters","Zelvane Message Filter"])";

// Milliseconds per test of a preset, and the peak memory of zelvane-admin.
std::pair<double, long> timedTest(const std::string& preset, const std::string& answers, int repeats,
                                  const std::string& expectedLast) {
  // One zelvane-admin serves all rounds, so the cost of starting it stays out of the mean.
  consoletest::ScriptProgram program;
  const std::string open = R"({"do":"verb","verb":"properties","rows":["ZVAVFilter"],"path":)" + kPlugins + "}";
  double total = 0;
  // Runs repeats + 1 rounds, as round 0 only warms up: with 5 repeats there are six tests, five of
  // them timed, and the total is divided by 5.
  for (int i = 0; i <= repeats; ++i) {
    const zv::Json sheet = parsed(open, program.request(open));
    // Each round opens a sheet and must address it by the id in that reply; both later requests
    // carry it.
    const std::string id = std::to_string(sheet.member("sheet")->member("id")->integer);
    const std::string select = R"({"do":"set","sheet":)" + id +
                               R"(,"page":"General","control":"lvwApps","value":)" + quoted(preset) + "}";
    parsed(select, program.request(select));
    const std::string press = R"({"do":"press","sheet":)" + id +
                              R"(,"page":"General","control":"cmdTest","answers":)" + answers + "}";
    // The clock starts after the sheet is open and the preset chosen, so only the button press,
    // which runs the scanner, is measured.
    const auto start = Clock::now();
    const zv::Json reply = parsed(press, program.request(press));
    // The first, which loads the console, is not counted.
    if (i > 0) total += msSince(start);
    // The last prompt holds the verdict. Earlier ones may exist, such as the window with captured
    // output, so only the last text is compared; a wrong verdict ends the bench rather than giving
    // a meaningless time.
    const auto& prompts = reply.member("prompts")->items;
    if (prompts.empty() || prompts.back().member("text")->text != expectedLast)
      fail(press, zv::writeJson(reply).substr(0, 400));
  }
  // Must come before finish(): the figure is read from the running child's entry in /proc.
  const long peak = childPeakKiB();
  program.finish();
  return {total / repeats, peak};
}

}  // namespace

int main(int argc, char** argv) {
  int files = 10000, repeats = 5;
  // Options come in pairs, hence the step of two; a lone last word is ignored. atoi gives 0 for
  // text that is no number, which the check below refuses.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--files")) files = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--repeats")) repeats = std::atoi(argv[i + 1]);
  }
  if (files < 1 || repeats < 1) fail("the arguments", "--files and --repeats >= 1");
  testsupport::TempHome home("content-filters-bench", {"registry", "run", "logs"});
  // Set before the installation is made, so that programs started from here on can inherit it.
  setenv("ZELVANE_SERVICE_MANAGER", "pidfile", 1);
  if (auto error = benchsetup::SetUpInstallation(home)) fail("zvsetup", *error);

  const auto seeded = Clock::now();
  const std::string logs = home.path("logs/filters");
  const std::string scratch = home.path("scratch");
  // The scanners sit in the program folder: the test runs nothing else.
  const std::string tools = home.path("programs");
  for (const std::string& folder : {logs, scratch, tools}) testsupport::MakeFolder(folder);
  for (int i = 1; i <= files; ++i) {
    // Sizes and dates in no order of the names.
    const int spread = (i * 7919) % files;
    const std::string log = logs + "/" + name(i);
    testsupport::WriteBytes(log, std::string(static_cast<size_t>(spread % 977), 'x'));
    testsupport::SetAge(log, spread);
  }
  zv::reg::setString(Hive::LocalMachine, kMtaFilter, "Activity Log Directory", logs);
  zv::reg::setString(Hive::LocalMachine, kMtaFilter, "Antivirus Scratch Directory", scratch);
  std::printf("seeded %d report log files in %.0f ms\n", files, msSince(seeded));

  std::printf("%-44s %10s %10s\n", "request (zelvane-admin script)", "ms", "peak KiB");
  {
    const std::string node = R"(["Zelvane Management","Servers","localhost","Filters","Zelvane Message Filter",)"
                             R"("Logs","Filters"])";
    // The sort member is pasted in with its leading comma, so the empty text leaves the request
    // without one.
    const struct {
      const char* what;
      const char* sort;
    } lists[] = {{"report logs, newest first", ""},
                 {"report logs, sorted by name", R"(,"sort":{"column":"t1"})"},
                 {"report logs, sorted by size", R"(,"sort":{"column":"n2"})"}};
    consoletest::ScriptProgram program;
    for (const auto& list : lists) {
      const std::string request = R"({"do":"select","path":)" + node + R"(,"count":100)" + list.sort + "}";
      // This first request is not timed. It also checks the listing: "count":100 asks for a part,
      // while the view's count must equal the number of files seeded.
      const zv::Json first = parsed(request, program.request(request));
      const zv::Json* count = first.member("view")->member("count");
      if (!count || count->integer != files) fail(request, "the list does not hold every file");
      const auto start = Clock::now();
      for (int i = 0; i < repeats; ++i) parsed(request, program.request(request));
      // One process serves all three lists and a peak never falls, so the second and third figures
      // include what the earlier lists needed.
      std::printf("%-44s %10.1f %10ld\n", list.what, msSince(start) / repeats, childPeakKiB());
    }
    program.finish();
  }

  const char* const passed = "The configuration for this antivirus module appears to be correct.";
  if (access("/usr/bin/clamscan", X_OK) == 0) {
    const std::string signatures = tools + "/bench.ndb";
    testsupport::WriteBytes(signatures,
                            "Bench.Eicar:0:*:45494341522d5354414e444152442d414e544956495255532d544553542d46494c45\n");
    const std::string clamscan = tools + "/clamscan";
    // exec replaces the shell with the scanner, which keeps the exit code, and "$@" passes each
    // argument on unsplit.
    testsupport::WriteBytes(clamscan, "#!/bin/sh\nexec /usr/bin/clamscan \"$@\"\n");
    chmod(clamscan.c_str(), 0755);
    // The -d option makes clamscan load only the bench's signature file, so loading the full virus
    // database is not part of the time.
    preset("ZVClamBench", clamscan, "[AGENT] --no-summary -d " + signatures + " [FILENAME]", 0);
    auto [ms, peak] = timedTest("ZVClamBench", R"(["ok"])", repeats, passed);
    std::printf("%-44s %10.1f %10ld\n", "preset test with clamscan", ms, peak);
  } else {
    std::printf("%-44s %10s\n", "preset test with clamscan", "(no clamscan)");
  }
  const std::string talker = tools + "/talker";
  // Prints 1048576 bytes (1024 * 1024) of x without a line break, then exits with 1, the code
  // listed in the preset.
  testsupport::WriteBytes(talker, "#!/bin/sh\nhead -c 1048576 /dev/zero | tr '\\0' x\nexit 1\n");
  chmod(talker.c_str(), 0755);
  preset("ZVTalkerBench", talker, "[AGENT] [FILENAME]", 1);
  // Two answers, as captured output brings one more window: the first presses its cmdClose, the
  // second accepts the verdict.
  auto [ms, peak] = timedTest("ZVTalkerBench", R"([{"press":"cmdClose"},"ok"])", repeats, passed);
  std::printf("%-44s %10.1f %10ld\n", "preset test, 1 MB of output shown", ms, peak);
  return 0;
}
