// POP retrieval benchmark: zvpops -debug serves a mailbox of M messages of
// mixed sizes on a free loopback port, and zvpopc -debug (one poll at its
// start) fetches them into its inbound queue
//   - in delete mode,
//   - leaving them on the server with new messages only: the first poll,
//     which fetches everything, and a second one, which fetches nothing.
// Each run prints messages/s, MB/s (message bytes) and the connector's peak
// memory. When fetchmail is installed (bench/compare/install_retrieval_reference.sh)
// the same mailbox is fetched by it in the same modes, written to a BSMTP
// file, for a side-by-side figure.
//
//   popc_retrieval_bench [messages]     default: 10000
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "testsupport/files.h"
#include "testsupport/libraries.h"
#include "testsupport/ports.h"
#include "testsupport/processes.h"
#include "testsupport/temp_home.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using zv::reg::Hive;

constexpr const char* kRoot = "SOFTWARE\\Zelvane\\Zelvane";
constexpr const char* kPopKey = "SOFTWARE\\Zelvane\\Zelvane\\Services\\POP";
constexpr const char* kPopcKey = "SOFTWARE\\Zelvane\\Zelvane\\CONNECTORS\\POP";
constexpr const char* kPostoffice = "bench.test";
// The part before the @ is the mailbox that fillMailbox() fills, and the domain equals
// kPostoffice; both clients log in under this name.
constexpr const char* kUser = "remote@bench.test";
constexpr const char* kPassword = "Bench-Pa55word";

// Set once at the start of main; the path helpers below read it, so none of them may run earlier.
std::string g_home;

std::string inbox(const std::string& mailbox) {
  return g_home + "/data/POSTOFFICES/" + kPostoffice + "/MAILROOT/" + mailbox + "/INBOX";
}

// Mixed sizes: most about 2 KB, a third about 20 KB, one in twenty about
// 150 KB; some lines begin with a dot.
std::string messageText(int n) {
  // The kind repeats every 20 messages: 0 gives 2400 lines, the multiples of 3 from 3 to 18 give
  // 320, and the other 13 give 30. Zero is tested first because it is a multiple of 3 too. Message
  // 23 has kind 3 and so 320 lines.
  const int kind = n % 20;
  const int lines = kind == 0 ? 2400 : (kind % 3 == 0 ? 320 : 30);
  std::string text = "From: Sender <sender@bench.test>\r\nTo: remote@bench.test\r\nSubject: message " +
                     std::to_string(n) + "\r\nMessage-ID: <" + std::to_string(n) + "@bench.test>\r\n\r\n";
  for (int line = 0; line < lines; ++line)
    text += (line % 10 == 0 ? "." : "") + std::string("The quick brown fox jumps over the lazy dog ") +
            std::to_string(line) + "\r\n";
  return text;
}

// Empties the mailbox and writes the same messages again, so every run that follows a refill meets
// identical content. Returns the total size, the basis of the MB/s figures.
uint64_t fillMailbox(int messages) {
  fs::remove_all(inbox("remote"));
  fs::create_directories(inbox("remote"));
  uint64_t bytes = 0;
  for (int n = 0; n < messages; ++n) {
    char name[64];
    // The name is the number plus one as 32 hexadecimal digits: message 9 becomes 31 zeros, an A
    // and .MAI.
    std::snprintf(name, sizeof name, "%032X.MAI", n + 1);
    const std::string text = messageText(n);
    // Counts the bytes as stored, without the dots that the protocol adds.
    bytes += text.size();
    testsupport::WriteBytes(inbox("remote") + "/" + name, text);
  }
  return bytes;
}

// Writes everything both programs read at their start, so it has to run before either is launched.
// The retrieval account itself is left to writeAccount(), since it differs between modes.
void setUpInstallation(int port) {
  zv::reg::setString(Hive::LocalMachine, kRoot, "Application Directory", ZV_APP_DIR);
  zv::reg::setString(Hive::LocalMachine, kRoot, "Configuration Directory", g_home + "/config");
  zv::reg::setString(Hive::LocalMachine, kRoot, "Data Directory", g_home + "/data");
  for (const auto& [area, backend] : std::vector<std::pair<std::string, std::string>>{
           {"Connectors\\SF\\Providers\\Configuration", "ZVAIPOTD.DLL"},
           {"Providers\\Authentication", "ZVAIAUTD.DLL"},
           {"Providers\\System", "ZVAISOTD.DLL"},
           {"Providers\\Address Map", "ZVAIAMTD.DLL"},
           {"Services\\POP\\Providers\\Configuration", "ZVAIPSTD.DLL"},
           {"Connectors\\POP\\Providers\\Configuration", "ZVAIPCTD.DLL"}})
    testsupport::SelectProvider(std::string(kRoot) + "\\" + area, backend);
  testsupport::WriteBytes(g_home + "/config/POSTOFFICE.TAB", std::string(kPostoffice) + "\t1\t" + kPostoffice);
  // Two mailboxes: "remote" is the one polled, "local" the one the retrieval account delivers to.
  testsupport::WriteBytes(g_home + "/config/POSTOFFICES/" + kPostoffice + "/MAILBOX.TAB",
                          "remote\t1\t0\t0\t\r\nlocal\t1\t0\t0\t");
  // Made explicitly because no message file is written there; fillMailbox() creates just the other
  // inbox.
  fs::create_directories(inbox("local"));
  testsupport::WriteBytes(g_home + "/config/AUTH.TAB", std::string(kUser) + "\t1\t" + kPassword + "\t" +
                                                           kPostoffice + "\tUSER\tBench");
  testsupport::WriteBytes(g_home + "/config/POP-ACCESS.TAB", "127.0.0.1\t1\tCONNECT\t");
  zv::reg::setString(Hive::LocalMachine, kPopKey, "Inbound Server Bindings", "127.0.0.1");
  zv::reg::setDword(Hive::LocalMachine, kPopKey, "Listen Port", static_cast<uint32_t>(port));
  for (const char* log : {"Debug Enabled", "Activity Log Enabled", "W3C Logging Enabled"})
    zv::reg::setDword(Hive::LocalMachine, kPopKey, log, 0);

  // The connector's queue lies below this directory; ourPoll() counts the files in its POP/Inbound
  // folder.
  zv::reg::setString(Hive::LocalMachine, std::string(kRoot) + "\\CONNECTORS", "Connector Root Directory",
                     g_home + "/queues");
  zv::reg::setString(Hive::LocalMachine, std::string(kRoot) + "\\CONNECTORS\\SF", "Mail Root Directory",
                     g_home + "/data/POSTOFFICES");
  // The activity log tells when a conversation has ended; the others are off.
  zv::reg::setString(Hive::LocalMachine, kPopcKey, "Activity Log Directory", g_home + "/logs");
  // Has to stay on: ourPoll() recognises the end of a poll by the QUIT in this log.
  zv::reg::setDword(Hive::LocalMachine, kPopcKey, "Activity Log Enabled", 1);
  zv::reg::setDword(Hive::LocalMachine, kPopcKey, "Debug Enabled", 0);
  zv::reg::setDword(Hive::LocalMachine, kPopcKey, "W3C Logging Enabled", 0);
  // Large enough to keep a second scheduled poll out of a run, so the poll at the program's start
  // is the one measured.
  zv::reg::setDword(Hive::LocalMachine, kPopcKey, "Inbound Poll Interval", 100000);
}

// Replaces the table with a single account. The flag fills the ninth and twelfth fields together,
// so leaving messages on the server and fetching new ones alone are switched as a pair. zvpopc has
// to be started after this call to pick the mode up.
void writeAccount(int port, bool leaveNewOnly) {
  const std::string flag = leaveNewOnly ? "1" : "0";
  testsupport::WriteBytes(g_home + "/config/POPRETREIVER.TAB",
                          std::string("1\t") + kPostoffice + "\tlocal\t0\t" + std::to_string(port) + "\t127.0.0.1\t" +
                              kUser + "\t" + kPassword + "\t" + flag + "\t0\t0\t" + flag + "\tBENCHHISTORY");
}

// Moves on by one character after a hit, so overlapping matches count too: "aa" occurs twice in
// "aaa".
size_t countOf(const std::string& text, const std::string& piece) {
  size_t count = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++count;
  return count;
}

// Joins all files with the connector's prefix. The order in which the directory yields them is
// open, which does not matter as the text is just searched for a count.
std::string activityLog() {
  std::string all;
  for (const auto& entry : fs::directory_iterator(g_home + "/logs"))
    if (entry.path().filename().string().rfind("POPC-Activity-", 0) == 0)
      all += testsupport::ReadBytes(entry.path().string());
  return all;
}

// Reads the peak resident size, in kilobytes, from the VmHWM line of /proc. The process must still
// exist when this is called; without the line the result is -1.
long peakKb(pid_t pid) {
  const std::string status = testsupport::ReadBytes("/proc/" + std::to_string(pid) + "/status");
  const size_t at = status.find("VmHWM:");
  return at == std::string::npos ? -1 : std::atol(status.c_str() + at + 6);
}

// The outcome of one poll by either client. The items are queue files for zvpopc and messages in
// the BSMTP file for fetchmail.
struct Run {
  double seconds = 0;
  long peakKb = 0;
  size_t items = 0;
};

double elapsed(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// One poll of zvpopc from its start until its conversation has ended.
Run ourPoll() {
  // Earlier polls have left their QUIT lines in the log, so the wait is for a count above this
  // one. With one QUIT present, the poll is over when the second appears.
  const size_t before = countOf(activityLog(), "\tQUIT\t");
  // Taken before the launch, so the figure includes the program's start.
  const auto start = Clock::now();
  const pid_t pid =
      testsupport::StartProgram({std::string(ZV_APP_DIR) + "/zvpopc", "-debug"}, g_home + "/popc-output.txt");
  Run run;
  // The tabs on both sides match QUIT as a whole field, not as a word within other text.
  testsupport::WaitFor([&] { return countOf(activityLog(), "\tQUIT\t") > before; }, 600000, 20);
  run.seconds = elapsed(start);
  // Read before the program is stopped, because its /proc entry goes away with it, and after the
  // time is taken, so it does not add to it.
  run.peakKb = peakKb(pid);
  testsupport::StopProgram(pid, 30000);
  // A poll that fetches nothing may leave no queue directory. With the error code the iteration is
  // then empty and the items stay 0, instead of an exception being thrown.
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(g_home + "/queues/POP/Inbound", ignored))
    run.items += entry.is_regular_file() ? 1 : 0;
  return run;
}

// fetchmail over the same mailbox, into a BSMTP file; its peak memory from
// its resource usage.
Run fetchmailPoll(int port, bool keep) {
  const std::string rc = g_home + "/fetchmailrc";
  // With keep, "uidl" makes fetchmail track messages by their unique ids, which is what lets a
  // second poll pass over those already fetched.
  testsupport::WriteBytes(rc, "set no syslog\npoll 127.0.0.1 with proto POP3 port " + std::to_string(port) +
                                  (keep ? " uidl" : "") + "\n  user \"" + kUser + "\" there with password \"" +
                                  kPassword + "\" is \"local\" here\n  options " + (keep ? "keep" : "nokeep") +
                                  " no rewrite sslproto ''\n");
  // fetchmail refuses a control file that others can access, as it holds the password.
  fs::permissions(rc, fs::perms::owner_read | fs::perms::owner_write);
  const std::string out = g_home + "/fetchmail.bsmtp";
  const auto start = Clock::now();
  // Text still buffered at the fork would exist in both processes and could be written twice.
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    // Stays in place between calls, so the second keep run knows the ids that the first one saw.
    const std::string idfile = g_home + "/fetchmail.ids";
    ::setenv("HOME", g_home.c_str(), 1);
    // Opened for appending, so the output of all runs collects in one file.
    std::freopen((g_home + "/fetchmail-output.txt").c_str(), "a", stdout);
    std::freopen((g_home + "/fetchmail-output.txt").c_str(), "a", stderr);
    ::execlp("fetchmail", "fetchmail", "-f", rc.c_str(), "--idfile", idfile.c_str(), "--bsmtp", out.c_str(),
             "--nodetach", "-s", static_cast<char*>(nullptr));
    // Reached only when fetchmail could not be executed. Leaves at once without the parent's exit
    // handlers; 127 is the shell's status for a command not found.
    _exit(127);
  }
  int status = 0;
  // Filled by wait4() for this one child, so neither zvpops nor earlier runs affect the peak.
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  Run run;
  run.seconds = elapsed(start);
  // Linux gives this in kilobytes, the same unit as VmHWM, so the two clients' columns compare
  // directly.
  run.peakKb = usage.ru_maxrss;
  const std::string written = testsupport::ReadBytes(out);
  // Each message in a BSMTP file follows one DATA command. The two searches cover both line
  // endings and cannot count the same command twice, since a CR stands between DATA and the LF in
  // the first form.
  run.items = countOf(written, "DATA\r\n") + countOf(written, "DATA\n");
  // With keep, a poll without messages is the expected result of the second run, so just the
  // delete mode is reported.
  if (run.items == 0 && !keep) {
    std::string output = testsupport::ReadBytes(g_home + "/fetchmail-output.txt");
    // Shows the last 2000 bytes, where the final error stands: of 5000 bytes, those from 3000 on.
    std::fprintf(stderr, "fetchmail wrote no message: %s\n", output.substr(output.size() > 2000 ? output.size() - 2000 : 0).c_str());
  }
  return run;
}

// The shell's own lookup, so the answer follows the same PATH that execlp() searches.
bool haveFetchmail() { return std::system("command -v fetchmail >/dev/null 2>&1") == 0; }

// Rates divide the whole mailbox by the run's time, so they hold for runs that fetch everything:
// 10000 messages in 4 s are 2500 messages/s. An empty mailbox or a time of zero prints no row. The
// widths follow the table heading in main.
void print(const char* who, const char* mode, const Run& run, int messages, uint64_t bytes) {
  if (messages == 0 || run.seconds <= 0) return;
  std::printf("| %-10s | %-32s | %8.2f | %10.0f | %7.1f | %9ld |\n", who, mode, run.seconds,
              messages / run.seconds, bytes / 1e6 / run.seconds, run.peakKb);
}

}  // namespace

int main(int argc, char** argv) {
  const int messages = argc > 1 ? std::atoi(argv[1]) : 10000;
  ::signal(SIGPIPE, SIG_IGN);
  // Line buffering lets each row appear as soon as its run ends, even when the output goes to a
  // pipe or a file.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const testsupport::TempHome home("popc-bench", {"registry", "run", "logs", "config", "data", "queues"});
  g_home = home.root();
  // Chosen before the set-up because the server's registry entry, the account and fetchmail's
  // control file all need the same port.
  const int port = testsupport::FreePort();
  setUpInstallation(port);
  std::printf("filling a mailbox of %d messages...\n", messages);
  const uint64_t bytes = fillMailbox(messages);
  std::printf("%d messages, %.1f MB\n", messages, bytes / 1e6);

  const pid_t server =
      testsupport::StartProgram({std::string(ZV_APP_DIR) + "/zvpops", "-debug"}, g_home + "/pops-output.txt");
  // zvpopc polls right at its start, so the server has to accept connections before the first run.
  if (server <= 0 || !testsupport::WaitFor([port] { return testsupport::PortAccepts(port); }, 15000)) {
    std::fprintf(stderr, "zvpops did not start\n");
    return 1;
  }
  std::printf("| client     | mode                             | seconds  | messages/s | MB/s    | peak KB   |\n");
  std::printf("|------------|----------------------------------|----------|------------|---------|-----------|\n");

  writeAccount(port, false);
  const Run deleted = ourPoll();
  print("zvpopc", "delete", deleted, messages, bytes);
  // A wrong count is reported on stderr and the remaining runs still take place.
  if (deleted.items != static_cast<size_t>(messages))
    std::fprintf(stderr, "zvpopc left %zu queue items, not %d\n", deleted.items, messages);

  // Queue files of the previous run would otherwise be counted among the items of the next.
  fs::remove_all(g_home + "/queues/POP");
  // The delete run took the messages off the server, so the mailbox is written again.
  fillMailbox(messages);
  writeAccount(port, true);
  const Run first = ourPoll();
  print("zvpopc", "leave, new only: first poll", first, messages, bytes);
  // Clears just the queue. Mailbox and account stay as they are, so the second poll faces messages
  // it has already fetched.
  fs::remove_all(g_home + "/queues/POP");
  const Run second = ourPoll();
  // Has a row of its own, as rates over the whole mailbox would mean nothing for a poll that
  // transfers no message.
  std::printf("| zvpopc     | leave, new only: second poll     | %8.2f | (nothing fetched: %zu files) | %9ld |\n",
              second.seconds, second.items, second.peakKb);

  if (haveFetchmail()) {
    fillMailbox(messages);
    const Run fmDeleted = fetchmailPoll(port, false);
    print("fetchmail", "delete", fmDeleted, messages, bytes);
    if (fmDeleted.items != static_cast<size_t>(messages))
      std::fprintf(stderr, "fetchmail wrote %zu messages, not %d\n", fmDeleted.items, messages);
    // Restores what fetchmail's delete run removed.
    fillMailbox(messages);
    // The items are counted over the whole output file, so it must hold the messages of one run
    // only.
    fs::remove(g_home + "/fetchmail.bsmtp");
    const Run fmFirst = fetchmailPoll(port, true);
    print("fetchmail", "leave, new only: first poll", fmFirst, messages, bytes);
    // The output goes but the id file stays; without those ids the second poll would fetch
    // everything again.
    fs::remove(g_home + "/fetchmail.bsmtp");
    const Run fmSecond = fetchmailPoll(port, true);
    std::printf("| fetchmail  | leave, new only: second poll     | %8.2f | (nothing fetched: %zu messages) | %9ld |\n",
                fmSecond.seconds, fmSecond.items, fmSecond.peakKb);
    // Below 1 means zvpopc took less time: 2 s against 4 s prints 0.50.
    std::printf("\nratio ours/fetchmail (time): delete %.2f, first poll %.2f, second poll %.2f\n",
                deleted.seconds / fmDeleted.seconds, first.seconds / fmFirst.seconds,
                second.seconds / fmSecond.seconds);
  } else {
    std::printf("\nfetchmail is not installed (bench/compare/install_retrieval_reference.sh installs it)\n");
  }
  // Stopped last, since every run of both clients fetches from this one server.
  testsupport::StopProgram(server, 30000);
  return 0;
}
