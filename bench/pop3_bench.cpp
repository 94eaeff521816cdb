// POP3 benchmark: starts zvpops -debug against a throw-away installation on
// a free loopback port and measures
//   - STAT and UIDL of a mailbox of M messages (login to listing, in ms),
//   - RETR of every one of those messages (MB/s of message bytes received),
//   - logins per second with C clients at once, each repeating connect,
//     USER, PASS, QUIT on a mailbox of its own for S seconds.
//
//   pop3_bench [messages [clients [seconds]]]     default: 10000 100 5
//
// Logs are off, so the figures are the protocol's and the file system's.
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/registry.h"
#include "testsupport/files.h"
#include "testsupport/libraries.h"
#include "testsupport/line_client.h"
#include "testsupport/processes.h"
#include "testsupport/temp_home.h"

namespace {

using Clock = std::chrono::steady_clock;
using zv::reg::Hive;

constexpr const char* kRoot = "SOFTWARE\\Zelvane\\Zelvane";
constexpr const char* kPopKey = "SOFTWARE\\Zelvane\\Zelvane\\Services\\POP";
constexpr const char* kPostoffice = "bench.test";
constexpr const char* kPassword = "Bench-Pa55word";

std::string g_home;

void writeText(const std::string& path, const std::string& text) { testsupport::WriteBytes(path, text); }

std::string inbox(const std::string& mailbox) {
  return g_home + "/data/POSTOFFICES/" + kPostoffice + "/MAILROOT/" + mailbox + "/INBOX";
}

// A message of about 4 KB, some of whose lines begin with a dot.
std::string messageText(int n) {
  std::string text = "From: Sender <sender@bench.test>\r\nTo: big@bench.test\r\nSubject: message " +
                     std::to_string(n) + "\r\n\r\n";
  for (int line = 0; line < 60; ++line)
    text += (line % 10 == 0 ? "." : "") + std::string("The quick brown fox jumps over the lazy dog ") +
            std::to_string(line) + "\r\n";
  return text;
}

// The mailbox "big" with the messages, and a mailbox with one message for
// each login client.
void setUpInstallation(int messages, int clients) {
  zv::reg::setString(Hive::LocalMachine, kRoot, "Application Directory", ZV_APP_DIR);
  zv::reg::setString(Hive::LocalMachine, kRoot, "Configuration Directory", g_home + "/config");
  zv::reg::setString(Hive::LocalMachine, kRoot, "Data Directory", g_home + "/data");
  for (const auto& [area, backend] : std::vector<std::pair<std::string, std::string>>{
           {"Connectors\\SF\\Providers\\Configuration", "ZVAIPOTD.DLL"},
           {"Providers\\Authentication", "ZVAIAUTD.DLL"},
           {"Providers\\System", "ZVAISOTD.DLL"},
           {"Providers\\Address Map", "ZVAIAMTD.DLL"},
           {"Services\\POP\\Providers\\Configuration", "ZVAIPSTD.DLL"}})
    testsupport::SelectProvider(std::string(kRoot) + "\\" + area, backend);
  std::string mailboxes = "big\t1\t0\t0\t";
  std::string logins = std::string("big@") + kPostoffice + "\t1\t" + kPassword + "\t" + kPostoffice + "\tUSER\tBench";
  for (int c = 0; c < clients; ++c) {
    const std::string name = "client" + std::to_string(c);
    mailboxes += "\r\n" + name + "\t1\t0\t0\t";
    logins += "\r\n" + name + "@" + kPostoffice + "\t1\t" + kPassword + "\t" + kPostoffice + "\tUSER\tBench";
    writeText(inbox(name) + "/00000000000000000000000000000001.MAI", messageText(0));
  }
  writeText(g_home + "/config/POSTOFFICE.TAB", std::string(kPostoffice) + "\t1\t" + kPostoffice);
  writeText(g_home + "/config/POSTOFFICES/" + kPostoffice + "/MAILBOX.TAB", mailboxes);
  writeText(g_home + "/config/AUTH.TAB", logins);
  writeText(g_home + "/config/POP-ACCESS.TAB", "127.0.0.1\t1\tCONNECT\t");
  for (int n = 0; n < messages; ++n) {
    char name[64];
    std::snprintf(name, sizeof name, "%032X.MAI", n + 1);
    writeText(inbox("big") + "/" + name, messageText(n));
  }
  zv::reg::setString(Hive::LocalMachine, kPopKey, "Inbound Server Bindings", "127.0.0.1");
  for (const char* log : {"Debug Enabled", "Activity Log Enabled", "W3C Logging Enabled"})
    zv::reg::setDword(Hive::LocalMachine, kPopKey, log, 0);
}

// A line client whose replies are waited for up to ten seconds.
class Client {
 public:
  bool connect(int port) { return client_.connect(port, false, "127.0.0.1", kWaitMs); }
  bool send(const std::string& line) { return client_.send(line + "\r\n"); }
  std::string line() { return client_.readLine(kWaitMs); }
  // A multi-line reply up to ".\r\n"; the count of bytes after the status line.
  size_t multiLine() {
    // The status line's CRLF ends an empty body's last line.
    const std::string reply = client_.readUntil("\r\n.\r\n", kWaitMs);
    if (reply.rfind("+OK", 0) != 0) return 0;
    const size_t body = reply.find("\r\n") + 2;
    return reply.size() >= body + 3 ? reply.size() - body - 3 : 0;
  }

 private:
  static constexpr int kWaitMs = 10000;
  testsupport::LineClient client_;
};

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

bool logIn(Client& c, int port, const std::string& user) {
  if (!c.connect(port) || c.line().rfind("+OK", 0) != 0) return false;
  c.send("USER " + user);
  if (c.line() != "+OK\r\n") return false;
  c.send(std::string("PASS ") + kPassword);
  return c.line() == "+OK\r\n";
}

}  // namespace

int main(int argc, char** argv) {
  const int messages = argc > 1 ? std::atoi(argv[1]) : 10000;
  const int clients = argc > 2 ? std::atoi(argv[2]) : 100;
  const int duration = argc > 3 ? std::atoi(argv[3]) : 5;
  ::signal(SIGPIPE, SIG_IGN);
  std::printf("setting up %d messages and %d login mailboxes...\n", messages, clients);
  const testsupport::TempHome home("pop-bench", {"registry", "run", "logs", "config", "data"});
  g_home = home.root();
  setUpInstallation(messages, clients);
  const int port = testsupport::FreePort();
  zv::reg::setDword(Hive::LocalMachine, kPopKey, "Listen Port", static_cast<uint32_t>(port));

  const std::string program = std::string(ZV_APP_DIR) + "/zvpops";
  const pid_t pid = testsupport::StartProgram({program, "-debug"}, "/dev/null");
  if (pid <= 0) {
    std::fprintf(stderr, "cannot start %s\n", program.c_str());
    return 1;
  }
  testsupport::WaitFor([port] { return testsupport::PortAccepts(port); }, 5000);

  {
    Client c;
    const auto start = Clock::now();
    if (!logIn(c, port, std::string("big@") + kPostoffice)) {
      std::fprintf(stderr, "login failed\n");
      testsupport::StopProgram(pid, 30000);
      return 1;
    }
    const auto loggedIn = Clock::now();
    c.send("STAT");
    const std::string stat = c.line();
    c.send("UIDL");
    c.multiLine();
    const auto listed = Clock::now();
    std::printf("login (listing %d messages): %.1f ms; STAT + UIDL: %.1f ms (%s)\n", messages,
                seconds(loggedIn - start) * 1000, seconds(listed - loggedIn) * 1000,
                stat.substr(0, stat.size() - 2).c_str());
    size_t bytes = 0;
    const auto retrStart = Clock::now();
    for (int n = 1; n <= messages; ++n) {
      c.send("RETR " + std::to_string(n));
      bytes += c.multiLine();
    }
    const double elapsed = seconds(Clock::now() - retrStart);
    std::printf("RETR of %d messages: %.1f MB in %.2f s = %.1f MB/s, %.0f messages/s\n", messages, bytes / 1e6,
                elapsed, bytes / 1e6 / elapsed, messages / elapsed);
    c.send("QUIT");
    c.line();
  }

  std::atomic<long> logins{0};
  std::atomic<long> failures{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  const auto start = Clock::now();
  for (int t = 0; t < clients; ++t) {
    threads.emplace_back([&, t] {
      const std::string user = "client" + std::to_string(t) + "@" + kPostoffice;
      while (!stop.load()) {
        Client c;
        if (logIn(c, port, user)) {
          c.send("QUIT");
          c.line();
          logins.fetch_add(1);
        } else {
          failures.fetch_add(1);
        }
      }
    });
  }
  std::this_thread::sleep_for(std::chrono::seconds(duration));
  stop.store(true);
  for (std::thread& t : threads) t.join();
  const double elapsed = seconds(Clock::now() - start);
  std::printf("logins with %d clients at once: %ld in %.2f s = %.0f logins/s (%ld failed)\n", clients, logins.load(),
              elapsed, logins.load() / elapsed, failures.load());

  testsupport::StopProgram(pid, 30000);
  return 0;
}
