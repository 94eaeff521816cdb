// Delivery through zvdeliver, as a transfer agent's pipe runs it (one
// process per message, the message on standard input), over a zvsetup
// installation, with the content filters:
//   - off (the default configuration);
//   - loaded, no filter set (`Enabled` 1, no system filter): the plug-in is
//     loaded and called for every message;
//   - the system filters with Bayes: a dictionary trained with zvspamcmd, a
//     filter on the spam probability that prefixes the subject;
//   - the same with antivirus (the preset "ClamAV": zvclamdscan of the
//     program folder against a clamd of the installation, a signature of
//     the bench's own), when clamd is installed.
// Every message is the same small multipart message with an attachment
// (so the scanner has a part to scan). The modes take turns in rounds, so
// the ratios come from one run on the same machine state. Prints messages
// per second, milliseconds per message and the latency each mode adds to
// "off", the ratios to "off" over the run and as the median of the rounds'
// ratios, and the goals as ratios.
//
// P transfer agent processes deliver at once (Postfix runs its pipes so).
//
//   filtered_delivery_bench [--messages N] [--rounds R] [--parallel P]   (10000, 10, 8)
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_setup.h"
#include "platform/registry.h"
#include "testsupport/files.h"
#include "testsupport/processes.h"
#include "testsupport/temp_home.h"

extern "C" char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using zv::reg::Hive;

constexpr char kFilters[] = "SOFTWARE\\Zelvane\\Zelvane\\Agents\\MTA\\Filters";
constexpr char kMtaFilter[] = "SOFTWARE\\Zelvane\\Zelvane\\Agents\\MTA\\Filters\\MTAFILTER";
constexpr char kClamAV[] = "SOFTWARE\\Zelvane\\Zelvane\\Agents\\MTA\\Filters\\ClamAV";

pid_t clamd = -1;  // the bench's clamd, stopped on every way out

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "filtered_delivery_bench: %s\n", what.c_str());
  if (clamd > 0) testsupport::StopProgram(clamd, 10000);
  std::exit(1);
}

// zvdeliver with the message file on standard input; its exit code.
int deliver(const std::string& home, const std::string& messageFile) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, messageFile.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const std::string program = ZV_APP_DIR "/zvdeliver";
  std::vector<std::string> words = {program, "--home", home, "-f", "sender@remote.test", "--", "[SF:Main/postmaster]"};
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

struct Mode {
  const char* name;
  bool systemFilters, bayes, antivirus;
  double seconds = 0;
  int messages = 0;
  std::vector<double> roundRates = {};  // messages per second of each round
};

// The median of the rounds' ratios to "off": a round the machine slowed
// for one mode only (another program's disk flush) moves it little.
double medianRatio(const Mode& mode, const Mode& off) {
  std::vector<double> ratios;
  for (size_t r = 0; r < mode.roundRates.size() && r < off.roundRates.size(); ++r)
    if (off.roundRates[r] > 0) ratios.push_back(mode.roundRates[r] / off.roundRates[r]);
  if (ratios.empty()) return 0;
  std::sort(ratios.begin(), ratios.end());
  const size_t n = ratios.size();
  return n % 2 == 1 ? ratios[n / 2] : (ratios[n / 2 - 1] + ratios[n / 2]) / 2;
}

void selectMode(const Mode& mode, const std::string& config) {
  zv::reg::setDword(Hive::LocalMachine, kFilters, "Enabled", mode.systemFilters ? 1 : 0);
  zv::reg::setDword(Hive::LocalMachine, kMtaFilter, "Bayesian Filtering Status", mode.bayes ? 1 : 0);
  zv::reg::setDword(Hive::LocalMachine, kMtaFilter, "Antivirus Status", mode.antivirus ? 1 : 0);
  zv::reg::setDword(Hive::LocalMachine, kClamAV, "Status", mode.antivirus ? 1 : 0);
  std::string criteria;
  for (int id = 0; id < 23; ++id) criteria += id == 12 ? "1\tR\t90\t0\td\t1\r\n" : "0\tR\t\t0\td\t1\r\n";
  testsupport::WriteBytes(config + "/FILTERS/FILTER.TAB", mode.bayes ? "FLT1\t1\tC1\t\tSpam\r\n" : "");
  testsupport::WriteBytes(config + "/FILTERS/CRITERIA/C1.TAB", criteria);
  testsupport::WriteBytes(config + "/FILTERS/ACTIONS/C1.TAB", "1\tT1\t[SPAM] \tADD_SUBJECT_PREFIX\tmark\r\n");
}

}  // namespace

int main(int argc, char** argv) {
  int messages = 10000, rounds = 10, parallel = 8;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--messages") == 0) messages = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--parallel") == 0) parallel = std::atoi(argv[i + 1]);
  }
  if (parallel < 1) parallel = 1;
  if (rounds < 1) rounds = 1;
  if (messages < rounds) rounds = messages < 1 ? 1 : messages;
  testsupport::TempHome home("filtered-delivery-bench", {"logs"}, "FILTERED_DELIVERY_BENCH_KEEP");
  if (auto failure = benchsetup::SetUpInstallation(home)) fail("zvsetup: " + *failure);
  setenv("ZELVANE_HOME", home.root().c_str(), 1);
  setenv("ZELVANE_REGISTRY", home.path("registry").c_str(), 1);
  const std::string config = home.path("config");
  // Logs of the filters off: the figures are the road's.
  zv::reg::setDword(Hive::LocalMachine, kMtaFilter, "Activity Log Enabled", 0);
  zv::reg::setDword(Hive::LocalMachine, kFilters, "Activity Log Enabled", 0);

  // A dictionary trained with the tool.
  const std::string training = home.path("training");
  for (int n = 0; n < 20; ++n) {
    testsupport::WriteBytes(training + "/spam/" + std::to_string(n) + ".eml",
                            "Subject: prize " + std::to_string(n) + "\r\n\r\ncheap pills lottery winner casino\r\n");
    testsupport::WriteBytes(training + "/ham/" + std::to_string(n) + ".eml",
                            "Subject: meeting " + std::to_string(n) + "\r\n\r\nproject agenda minutes review\r\n");
  }
  const std::string dictionary = home.path("bayes/dictionary.tab");
  testsupport::RunProgram({ZV_APP_DIR "/zvspamcmd", "-c", dictionary, training + "/spam", training + "/ham"},
                          home.path("logs/zvspamcmd.out"), 120000);
  if (!testsupport::Exists(dictionary)) fail("zvspamcmd made no dictionary: " + testsupport::ReadBytes(home.path("logs/zvspamcmd.out")));

  // The installation's clamd with a signature of the bench's own.
  const bool haveClamd = access("/usr/sbin/clamd", X_OK) == 0;
  if (haveClamd) {
    const std::string folder = home.path("clamav");
    fs::create_directories(folder + "/db");
    testsupport::WriteBytes(folder + "/db/bench.ndb", "Zelvane.Bench.Sig:0:*:5a5642454e43485349474e4154555245\n");
    testsupport::WriteBytes(folder + "/clamd.conf", "LocalSocket " + home.path("run/clamd.sock") +
                                                        "\nLocalSocketMode 600\nForeground yes\nDatabaseDirectory " +
                                                        folder + "/db\n");
    clamd = testsupport::StartProgram({"/usr/sbin/clamd", "--config-file=" + folder + "/clamd.conf"},
                                      home.path("logs/clamd.out"));
    if (!testsupport::WaitForFile(home.path("run/clamd.sock"), 120000)) fail("clamd did not start");
  }

  const std::string message = home.path("message.eml");
  testsupport::WriteBytes(message,
                          "From: <sender@remote.test>\r\nTo: <postmaster@Main>\r\nSubject: project meeting\r\n"
                          "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
                          "--b\r\nContent-Type: text/plain;\r\n\r\nThe agenda for the project meeting.\r\n"
                          "--b\r\nContent-Type: application/octet-stream; name=\"notes.bin\"\r\n"
                          "Content-Transfer-Encoding: base64\r\n\r\naGFybWxlc3MgYnl0ZXMgb2YgdGhlIG5vdGVz\r\n--b--\r\n");

  std::vector<Mode> modes = {{"filtering off", false, false, false},
                             {"plug-in loaded, no filter set", true, false, false},
                             {"system filters + Bayes", true, true, false}};
  if (haveClamd) modes.push_back({"system filters + Bayes + antivirus (clamd)", true, true, true});
  const std::string outgoing = home.path("queues/SF/Outgoing");
  for (int round = 0; round < rounds; ++round) {
    const int count = messages / rounds + (round < messages % rounds ? 1 : 0);
    for (Mode& mode : modes) {
      selectMode(mode, config);
      if (deliver(home.root(), message) != 0) fail(std::string("zvdeliver failed with ") + mode.name);  // warm-up
      std::atomic<int> next{0}, failedCode{0};
      const Clock::time_point start = Clock::now();
      std::vector<std::thread> agents;
      for (int p = 0; p < parallel; ++p)
        agents.emplace_back([&] {
          while (next.fetch_add(1) < count)
            if (const int code = deliver(home.root(), message); code != 0) failedCode = code;
        });
      for (std::thread& agent : agents) agent.join();
      const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
      mode.seconds += seconds;
      mode.roundRates.push_back(seconds > 0 ? count / seconds : 0);
      if (failedCode != 0) fail(std::string(mode.name) + ": zvdeliver exited " + std::to_string(failedCode.load()));
      mode.messages += count;
      // The mailbox's queue is emptied between turns, off the clock.
      std::error_code ignored;
      fs::remove_all(outgoing, ignored);
      fs::create_directories(outgoing + "/Messages");
    }
  }
  if (clamd > 0) testsupport::StopProgram(clamd, 10000);

  std::printf("Delivery through zvdeliver, %d messages per mode (%d rounds), one process per message, %d at once\n",
              messages, rounds, parallel);
  std::printf("%-44s %10s %10s %12s %10s %14s\n", "mode", "msg/s", "ms/msg", "added ms", "vs off", "median vs off");
  const double offRate = modes[0].messages / modes[0].seconds;
  // Time per message as one agent sees it.
  const double offMs = 1000.0 * parallel * modes[0].seconds / modes[0].messages;
  for (const Mode& mode : modes) {
    const double rate = mode.messages / mode.seconds;
    const double ms = 1000.0 * parallel * mode.seconds / mode.messages;
    std::printf("%-44s %10.1f %10.2f %12.2f %9.3fx %13.3fx\n", mode.name, rate, ms, ms - offMs, rate / offRate,
                medianRatio(mode, modes[0]));
  }
  const double loaded = (modes[1].messages / modes[1].seconds) / offRate;
  std::printf("goal: loaded, no filter set within 5%% of off: %.3fx (%s; median of rounds %.3fx)\n", loaded,
              loaded >= 0.95 ? "met" : "not met", medianRatio(modes[1], modes[0]));
  const Mode& full = modes.back();
  const double fullRatio = (full.messages / full.seconds) / offRate;
  std::printf("goal: %s at least 0.5x off: %.3fx (%s; median of rounds %.3fx)%s\n", full.name, fullRatio,
              fullRatio >= 0.5 ? "met" : "not met", medianRatio(full, modes[0]),
              haveClamd ? "" : " [clamd missing: no antivirus mode]");
  return 0;
}
