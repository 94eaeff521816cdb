// IMAP login benchmark: starts zvimaps -debug against a throw-away
// installation on a free loopback port, opens N connections at once, logs
// each one in with LOGIN and measures the login latency (LOGIN sent to its
// tagged OK), the logins per second over the whole run, and the service's
// resident memory per idle logged-in session (VmRSS of its pid before and
// with the N sessions open).
//
//   imap_login_bench [N ...]        default: 100 1000
//
// The clients run in one thread over non-blocking sockets and epoll, so the
// figures are the server's, not the client threads'.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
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

// Registry paths are built on this root; the IMAP key below it holds the service's own settings.
constexpr const char* kRoot = "SOFTWARE\\Zelvane\\Zelvane";
constexpr const char* kImapKey = "SOFTWARE\\Zelvane\\Zelvane\\Services\\IMAP";
// The user and password are both written to AUTH.TAB and sent in the LOGIN command. They hold no
// spaces or quotes, so they can go into the command unquoted.
constexpr const char* kUser = "bench@bench.test";
constexpr const char* kPassword = "Bench-Pa55word";

// Set in main from the temporary home before setUpInstallation, which builds its paths from it.
std::string g_home;

// The installation: the build's libraries, a postoffice and one login; logs
// off, so that the figures are the protocol's.
void setUpInstallation() {
  testsupport::LinkLibraries(g_home + "/app", {ZV_APP_DIR});
  using zv::reg::Hive;
  zv::reg::setString(Hive::LocalMachine, kRoot, "Application Directory", g_home + "/app");
  zv::reg::setString(Hive::LocalMachine, kRoot, "Configuration Directory", g_home + "/config");
  zv::reg::setString(Hive::LocalMachine, kRoot, "Data Directory", g_home + "/data");
  // Each area is a key below the root, and the backend named with it is the provider chosen there.
  for (const auto& [area, backend] : std::vector<std::pair<std::string, std::string>>{
           {"Connectors\\SF\\Providers\\Configuration", "ZVAIPOTD.DLL"},
           {"Providers\\Authentication", "ZVAIAUTD.DLL"},
           {"Providers\\System", "ZVAISOTD.DLL"}})
    testsupport::SelectProvider(std::string(kRoot) + "\\" + area, backend);
  // Fields are separated by tabs. The login's row names the same bench.test that the postoffice's
  // row defines, so the two must change together.
  testsupport::WriteBytes(g_home + "/config/POSTOFFICE.TAB", "bench.test\t1\tbench.test");
  testsupport::WriteBytes(g_home + "/config/AUTH.TAB",
                          std::string(kUser) + "\t1\t" + kPassword + "\tbench.test\tUSER\tBench");
  zv::reg::setString(Hive::LocalMachine, kImapKey, "Inbound Server Bindings", "127.0.0.1");
  for (const char* log : {"Debug Enabled", "Activity Log Enabled", "W3C Logging Enabled"})
    zv::reg::setDword(Hive::LocalMachine, kImapKey, log, 0);
}

sockaddr_in loopback(int port) {
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

// Reads a line such as "VmRSS:   5120 kB": the number starts after the six characters of the
// label, and atol skips the blanks and stops at the unit, giving 5120. The result is -1 when the
// process is gone or the line is absent.
long residentKilobytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

// The count is printed, and runRound also uses it to tell when the sessions of a round have ended.
int threadCount(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("Threads:", 0) == 0) return std::atoi(line.c_str() + 8);
  return -1;
}

// Idle and Failed are final. A client enters one of them once, and that step lowers `remaining` by
// one; a new path to either must do the same, or the round waits for its deadline or ends early.
enum class Stage { Connecting, Greeting, LoggingIn, Idle, Failed };

// A time point has meaning only once its stage was reached, so the latencies are taken from Idle
// clients alone. `input` gathers a reply until its line is complete.
struct Client {
  int socket = -1;
  Stage stage = Stage::Connecting;
  std::string input;
  Clock::time_point started;
  Clock::time_point greeted;
  Clock::time_point loginSent;
  Clock::time_point loggedIn;
};

// The socket is non-blocking, so a short write goes on from where it stopped and a full buffer is
// tried again at once. That suits the one-line commands sent here; a large text would keep the
// single client thread spinning.
bool sendAll(int socket, const std::string& text) {
  size_t sent = 0;
  while (sent < text.size()) {
    const ssize_t n = ::send(socket, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    return false;
  }
  return true;
}

// Picks the nearest rank without interpolating. With 100 values, p 0.95 gives 0.95 * 99 + 0.5 =
// 94.55, so index 94, the 95th smallest. The values are a copy, so sorting leaves the caller's
// order alone.
double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t index = std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5));
  return values[index];
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void runRound(int connections, int port, pid_t server) {
  // Taken before the first connect, since the memory per session is the growth from here.
  const long baseline = residentKilobytes(server);
  const int baselineThreads = threadCount(server);
  std::vector<Client> clients(static_cast<size_t>(connections));
  const int poller = ::epoll_create1(0);
  const std::string login = std::string("a1 LOGIN ") + kUser + " " + kPassword + "\r\n";
  const auto roundStart = Clock::now();
  for (size_t i = 0; i < clients.size(); ++i) {
    Client& c = clients[i];
    c.socket = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    c.started = Clock::now();
    const sockaddr_in a = loopback(port);
    ::connect(c.socket, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    // A non-blocking connect normally returns before it is done, so its result is not waited for.
    // A refused connection shows up later, when epoll reports the socket and recv fails.
    c.stage = Stage::Greeting;
    epoll_event event = {};
    // Level-triggered: bytes that one recv leaves behind are reported again by the next wait, so a
    // single read per event is enough.
    event.events = EPOLLIN;
    // The index leads from an event back to its client.
    event.data.u64 = i;
    ::epoll_ctl(poller, EPOLL_CTL_ADD, c.socket, &event);
  }
  int remaining = connections;
  // Clients that have not finished by then are counted as failed below.
  const auto deadline = Clock::now() + std::chrono::seconds(120);
  std::vector<epoll_event> events(256);
  while (remaining > 0 && Clock::now() < deadline) {
    // The one-second limit lets the loop look at the deadline even when no socket has anything to
    // read.
    const int n = ::epoll_wait(poller, events.data(), static_cast<int>(events.size()), 1000);
    for (int k = 0; k < n; ++k) {
      Client& c = clients[events[k].data.u64];
      char chunk[4096];
      const ssize_t got = ::recv(c.socket, chunk, sizeof chunk, 0);
      if (got <= 0) {
        if (got < 0 && errno == EAGAIN) continue;
        // A client that already reached a final stage is not counted twice. The socket leaves the
        // poller in any case, because a closed one would be reported again on every wait.
        if (c.stage != Stage::Idle && c.stage != Stage::Failed) {
          c.stage = Stage::Failed;
          --remaining;
        }
        ::epoll_ctl(poller, EPOLL_CTL_DEL, c.socket, nullptr);
        continue;
      }
      c.input.append(chunk, static_cast<size_t>(got));
      // The line may arrive in pieces, so the stage changes only when its line end is there.
      if (c.stage == Stage::Greeting && c.input.find("\r\n") != std::string::npos) {
        c.greeted = Clock::now();
        // The greeting has to go, because the LOGIN reply is compared from the start of `input`.
        c.input.clear();
        c.stage = Stage::LoggingIn;
        // Read before the send, so the latency includes handing the command to the kernel.
        c.loginSent = Clock::now();
        if (!sendAll(c.socket, login)) {
          c.stage = Stage::Failed;
          --remaining;
        }
      } else if (c.stage == Stage::LoggingIn && c.input.find("\r\n") != std::string::npos) {
        c.loggedIn = Clock::now();
        // The reply must begin with the tagged OK. A refusal, or any other line ahead of it, makes
        // the client Failed.
        c.stage = c.input.rfind("a1 OK LOGIN completed", 0) == 0 ? Stage::Idle : Stage::Failed;
        --remaining;
      }
    }
  }
  // Taken before the pause below, which would otherwise lower the logins per second.
  const auto roundEnd = Clock::now();

  std::vector<double> loginLatency;
  std::vector<double> greetingLatency;
  int failed = 0;
  for (const Client& c : clients) {
    if (c.stage != Stage::Idle) {
      ++failed;
      continue;
    }
    loginLatency.push_back(ms(c.loggedIn - c.loginSent));
    greetingLatency.push_back(ms(c.greeted - c.started));
  }
  // Let the server settle, then weigh the idle logged-in sessions.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const long loaded = residentKilobytes(server);
  const int loadedThreads = threadCount(server);
  const double seconds = std::chrono::duration<double>(roundEnd - roundStart).count();

  std::printf("\nN = %d concurrent connections\n", connections);
  std::printf("  logged in            %zu (failed %d)\n", loginLatency.size(), failed);
  std::printf("  wall time            %.3f s (connect of the first to login of the last)\n", seconds);
  // Successful logins over the whole wall time, so one stuck client that holds the round to its
  // deadline pulls this figure down.
  std::printf("  logins per second    %.0f\n", static_cast<double>(loginLatency.size()) / seconds);
  std::printf("  login latency ms     p50 %.2f  p95 %.2f  p99 %.2f  max %.2f\n", percentile(loginLatency, 0.5),
              percentile(loginLatency, 0.95), percentile(loginLatency, 0.99), percentile(loginLatency, 1.0));
  std::printf("  connect->greeting ms p50 %.2f  p95 %.2f  p99 %.2f  max %.2f\n", percentile(greetingLatency, 0.5),
              percentile(greetingLatency, 0.95), percentile(greetingLatency, 0.99), percentile(greetingLatency, 1.0));
  std::printf("  service VmRSS        %ld kB before, %ld kB with the sessions idle\n", baseline, loaded);
  std::printf("  threads              %d before, %d with the sessions\n", baselineThreads, loadedThreads);
  // Skipped when nobody logged in, which would divide by zero. A growth from 20000 to 70000 kB
  // with 100 sessions prints 500.0 kB.
  if (!loginLatency.empty())
    std::printf("  memory per session   %.1f kB\n",
                static_cast<double>(loaded - baseline) / static_cast<double>(loginLatency.size()));

  for (Client& c : clients) {
    if (c.stage == Stage::Idle) sendAll(c.socket, "z LOGOUT\r\n");
    ::close(c.socket);
  }
  ::close(poller);
  // The sessions end before the next round weighs its baseline.
  const auto settle = Clock::now() + std::chrono::seconds(10);
  // Waits until the thread count is back at its value before the round, for ten seconds at most.
  while (threadCount(server) > baselineThreads && Clock::now() < settle)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

}  // namespace

// Each argument is the size of one round. All rounds run in order against the same server process.
int main(int argc, char** argv) {
  std::vector<int> rounds;
  for (int i = 1; i < argc; ++i) rounds.push_back(std::atoi(argv[i]));
  if (rounds.empty()) rounds = {100, 1000};

  rlimit files = {};
  ::getrlimit(RLIMIT_NOFILE, &files);
  // Every connection takes a descriptor here and another in the server. The soft limit is raised
  // to the hard one before the server starts, because a child process inherits it.
  files.rlim_cur = files.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &files);
  ::signal(SIGPIPE, SIG_IGN);

  const testsupport::TempHome home("imap-bench", {"registry", "run", "logs", "config", "data", "app"});
  g_home = home.root();
  setUpInstallation();
  const int port = testsupport::FreePort();
  // The port must be in the registry before the server starts.
  zv::reg::setDword(zv::reg::Hive::LocalMachine, kImapKey, "Listen Port", static_cast<uint32_t>(port));

  const std::string program = std::string(ZV_APP_DIR) + "/zvimaps";
  const pid_t server = testsupport::StartProgram({program, "-debug"}, g_home + "/zvimaps-output.txt");
  if (server <= 0) {
    std::fprintf(stderr, "cannot start %s\n", program.c_str());
    return 1;
  }
  // Connects made before the service listens would be refused and counted as failed logins.
  testsupport::WaitFor([port] { return testsupport::PortAccepts(port); }, 15000, 20);
  std::printf("zvimaps pid %d on 127.0.0.1:%d (%s)\n", server, port, program.c_str());

  for (int n : rounds) runRound(n, port, server);

  // The server stops while its installation still exists; `home` goes out of scope after this.
  testsupport::StopProgram(server, 30000);
  return 0;
}
