// The monitoring agent's listeners and sessions.
#include "services/framework/monitoring_agent.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/buffers.h"
#include "common/event_report.h"
#include "common/settings/tables/service_listener.h"
#include "common/tokens.h"
#include "services/runtime/framework_output.h"

namespace zv::svc {

using namespace zv::runtime;


namespace {

constexpr size_t kReceiveSize = 8191;
// Bound on the text collected for one request, over all its receives.
constexpr size_t kCollectLimit = 16383;
// The longest an idle accept thread goes without looking at g_stop.
constexpr int kStopPollMs = 200;
// Sessions beyond this many are turned away at once, so a flood of idle
// connections cannot exhaust the process.
constexpr size_t kMaximumSessions = 64;
// How long the stop waits for the agent's threads once their sockets are
// shut down (only a value function that does not return holds one).
constexpr auto kStopWait = std::chrono::seconds(30);

// Atomic because session threads load it while another thread may set it.
std::atomic<MonitoringValueFunction> g_valueFunction{nullptr};
std::atomic<int> g_receiveTimeoutMs{30000};
std::atomic<bool> g_stop{false};
// The listening and the session sockets, and the accept and session
// threads that run: the stop shuts the sockets down and waits for the
// threads, so that none writes to the debug log after the service closed it.
std::mutex g_socketsLock;
std::condition_variable g_threadEnded;
std::vector<int> g_sockets;
std::vector<int> g_sessionSockets;
// Raised before a thread is created and lowered by threadEnds, so the stop cannot see 0 while a
// thread is about to start.
int g_threads = 0;

// Must be a thread's last act: once the count is 0, MonitoringAgent_Stop may return and the
// service may close its log.
void threadEnds() {
  std::lock_guard<std::mutex> guard(g_socketsLock);
  --g_threads;
  g_threadEnded.notify_all();
}

void reportError(const char* source, uint32_t eventId, const char* text) {
  ReportEventLog(EVENTLOG_ERROR_TYPE_CODE, source, "", eventId, text);
}

// The text between the first start tag and the next end tag, or empty when either is missing. In
// "<ACTION>get</ACTION>" begin is 8 and to is 11, which gives "get". At most limit - 1 characters
// are returned, leaving room for the NUL in the caller's field.
std::string between(const std::string& text, const char* start, const char* end, size_t limit) {
  const size_t from = text.find(start);
  if (from == std::string::npos) return {};
  const size_t begin = from + std::strlen(start);
  const size_t to = text.find(end, begin);
  if (to == std::string::npos) return {};
  return text.substr(begin, std::min(to - begin, limit - 1));
}

// Repeats until everything is sent, since send may accept only a part. MSG_NOSIGNAL turns a closed
// peer into an error return instead of a SIGPIPE that would end the process.
bool sendAll(int fd, const std::string& data) {
  size_t sent = 0;
  while (sent < data.size()) {
    const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return false;
    }
  }
  return true;
}

// Serves one connection and owns fd, which acceptThread has already listed and counted. Requests
// are collected and answered until the peer leaves, a receive times out, the text grows too long
// or the stop shuts the socket down.
void sessionThread(int fd) {
  const int timeoutMs = g_receiveTimeoutMs.load();
  // Split into seconds and microseconds: 1500 ms becomes 1 and 500000. It is read once, so a
  // changed timeout applies to later sessions only.
  timeval timeout{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  sendAll(fd, "Zelvane Monitoring Agent (1.02) - at your service.\r\n\r\nCommand>");
  std::string collected;
  for (;;) {
    char buffer[kReceiveSize];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    // Zero means the peer closed or the stop shut the socket down; a negative value includes the
    // receive timeout. All of them end the session.
    if (n <= 0) {
      FrameworkDebugLog("Status: Conversation was remotely disconnected\n");
      break;
    }
    // Checked before appending, so collected never passes the limit: 16000 bytes held and 400
    // received make 16400, which ends the session.
    if (collected.size() + static_cast<size_t>(n) > kCollectLimit) {
      sendAll(fd, "503 Message buffer was exceeded. Terminating Session\r\n");
      break;
    }
    collected.append(buffer, static_cast<size_t>(n));
    // The whole text is searched because the end tag may arrive split over two receives. One reply
    // is sent for all that was collected, and bytes after the tag are dropped with it.
    if (collected.find("</DATA>") != std::string::npos) {
      sendAll(fd, MonitoringReply(collected));
      collected.clear();
    }
  }
  {
    // Out of the list before the number can be reused.
    std::lock_guard<std::mutex> guard(g_socketsLock);
    std::erase(g_sessionSockets, fd);
  }
  ::close(fd);
  FrameworkDebugLog("Status: Monitoring Session Concluded [%d].\n", fd);
  threadEnds();
}

// Owns the listening socket and closes it at the end. The loop ends when g_stop is set or when
// accept reports the socket as shut down.
void acceptThread(int listening) {
  FrameworkDebugLog("Monitoring Agent:: Initalised Recv Message Master Thread\n");
  if (::listen(listening, 5) != 0) FrameworkDebugLog("Monitoring Agent:: listen(sock) failed");
  FrameworkDebugLog("Listening for connections\n");
  while (!g_stop.load()) {
    pollfd p{listening, POLLIN, 0};
    // A timeout or an interrupted poll goes back to the loop condition, so the stop is noticed
    // without any client connecting.
    if (::poll(&p, 1, kStopPollMs) <= 0) continue;
    sockaddr_in client{};
    socklen_t length = sizeof client;
    const int fd = ::accept4(listening, reinterpret_cast<sockaddr*>(&client), &length, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINVAL || errno == EBADF) break;  // the socket was shut down
      // Other accept errors concern a single connection, so listening goes on.
      continue;
    }
    char address[INET_ADDRSTRLEN] = "";
    ::inet_ntop(AF_INET, &client.sin_addr, address, sizeof address);
    FrameworkDebugLog("Inbound connection from:%s\n", address);
    {
      // Checked with the stop's lock: a session the stop does not see never starts.
      std::lock_guard<std::mutex> guard(g_socketsLock);
      if (g_stop.load() || g_sessionSockets.size() >= kMaximumSessions) {
        ::close(fd);
        continue;
      }
      // Listed and counted before the thread exists, so a stop arriving in between still shuts
      // this socket down and waits for the thread.
      g_sessionSockets.push_back(fd);
      ++g_threads;
    }
    try {
      std::thread(sessionThread, fd).detach();
    } catch (...) {
      {
        // Takes back the registration made above, since no session thread will do it. The listener
        // then carries on with the next client.
        std::lock_guard<std::mutex> guard(g_socketsLock);
        std::erase(g_sessionSockets, fd);
      }
      ::close(fd);
      threadEnds();
      reportError("Monitoring Agent", 1, "Inbound ThreadCreate failed.");
    }
  }
  {
    // Out of the list before the number can be reused.
    std::lock_guard<std::mutex> guard(g_socketsLock);
    // Removing and closing under one lock keeps the stop from shutting down a number that has been
    // reused elsewhere.
    std::erase(g_sockets, listening);
    ::close(listening);
  }
  threadEnds();
}

int newSocket() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd >= 0) {
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  }
  return fd;
}

// A null address binds to all interfaces. Otherwise the text must be a numeric IPv4 address; a
// host name gives false, as a failed bind does.
bool bindTo(int fd, const char* address, int port) {
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(static_cast<uint16_t>(port));
  if (!address)
    local.sin_addr.s_addr = htonl(INADDR_ANY);
  else if (::inet_pton(AF_INET, address, &local.sin_addr) != 1)
    return false;
  return ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
}

// Takes over fd: the thread closes it at its end, or it is closed here when the thread cannot
// start. In that case the exception goes on to the caller of MonitoringAgent_Start.
void startAcceptThread(int fd) {
  {
    std::lock_guard<std::mutex> guard(g_socketsLock);
    g_sockets.push_back(fd);
    ++g_threads;
  }
  try {
    std::thread(acceptThread, fd).detach();
  } catch (...) {
    {
      std::lock_guard<std::mutex> guard(g_socketsLock);
      std::erase(g_sockets, fd);
    }
    ::close(fd);
    threadEnds();
    throw;
  }
}

}  // namespace

void SetMonitoringValueFunction(MonitoringValueFunction function) { g_valueFunction.store(function); }

// At least 1 ms, because a zero SO_RCVTIMEO means no timeout at all and an idle session would then
// stay.
void SetMonitoringReceiveTimeout(int milliseconds) { g_receiveTimeoutMs.store(milliseconds > 0 ? milliseconds : 1); }

std::string MonitoringAgentBindings(const char* serviceKey) {
  const auto& bindings = zv::settings::service_listener::MonitoringBindings;
  if (!serviceKey) return std::string(bindings.text);
  return zv::settings::readText(zv::settings::relocated(bindings, serviceKey));
}

// Builds the request from the tagged parts and asks the value function. A missing tag leaves its
// field empty and does not stop the call, so the function decides what such a request means.
std::string MonitoringReply(const std::string& collected) {
  MonitoringRequest request{};
  SafeStrCopy(request.Action, between(collected, "<ACTION>", "</ACTION>", sizeof request.Action).c_str(),
              sizeof request.Action);
  SafeStrCopy(request.Method, between(collected, "<METHOD>", "</METHOD>", sizeof request.Method).c_str(),
              sizeof request.Method);
  SafeStrCopy(request.Params, between(collected, "<PARAMS>", "</PARAMS>", sizeof request.Params).c_str(),
              sizeof request.Params);
  const MonitoringValueFunction function = g_valueFunction.load();
  // Only a return of exactly 1 counts as a value; no function or any other result gives the "Not
  // Available" reply.
  if (function && function(&request) == 1) {
    request.Value[sizeof request.Value - 1] = '\0';
    return std::string("<RESULT><VALUE>") + request.Value + "</VALUE><STATUS>1</STATUS></RESULT>";
  }
  return "<RESULT><VALUE>Not Available</VALUE><STATUS>0</STATUS></RESULT>";
}

void MonitoringAgent_Start(const char* addressList, int port) {
  char host[80] = "";
  if (::gethostname(host, sizeof host - 1) != 0) {
    FrameworkDebugLog("Monitoring Agent:: Could not resolve Hostname\n");
    reportError("Monitoring Agent", 1, "Could not resolve Hostname\n");
    return;
  }
  // Cleared before any accept thread starts, or the threads of a start that follows a stop would
  // end at once.
  g_stop.store(false);
  const char* list = addressList ? addressList : "";
  if (strcasecmp(list, "(All)") == 0) {
    const int fd = newSocket();
    if (fd < 0) {
      FrameworkDebugLog("socket() failed\n");
      return;
    }
    FrameworkDebugLog("Monitoring agent binding to all addresses on port (%d).\n", port);
    if (!bindTo(fd, nullptr, port)) {
      const std::string text = "Monitoring Agent was unable to bind to IP Address (" + std::string(list) + "), Port (" +
                               std::to_string(port) +
                               "). Could not start HTTP Service. . Check that another HTTP Server is not running or "
                               "security software has not prevented access to the port.\n";
      FrameworkDebugLog("%s", text.c_str());
      reportError("Monitoring Agent", 1, text.c_str());
      ::close(fd);
      return;
    }
    startAcceptThread(fd);
    return;
  }
  const int count = CountTokens(list, ";");
  // Tokens are numbered from 1. Each address gets its own socket and thread, and the first failure
  // ends the loop: if the second of three cannot be bound, the first keeps listening and the third
  // is not tried.
  for (int i = 1; i <= count; ++i) {
    char address[1024] = "";
    if (!GetTokenBounded(list, ";", i, address, sizeof address)) continue;
    const int fd = newSocket();
    if (fd < 0) {
      FrameworkDebugLog("Monitoring Agent:: socket() failed\n");
      return;
    }
    if (!bindTo(fd, address, port)) {
      const std::string text = "Monitoring Agent was unable to bind to IP Address (" + std::string(address) +
                               "), Port (" + std::to_string(port) +
                               "). Check that another server is not running or security software has not prevented "
                               "access to the port.\n";
      FrameworkDebugLog("%s", text.c_str());
      reportError("ZVMONITOR", 1073741827u, text.c_str());
      ::close(fd);
      return;
    }
    startAcceptThread(fd);
  }
}

void MonitoringAgent_Stop() {
  std::unique_lock<std::mutex> lk(g_socketsLock);
  // Set under the lock that acceptThread holds when it registers a session. A session is therefore
  // either already listed and shut down below, or its accept thread sees the flag and closes it.
  g_stop.store(true);
  for (int fd : g_sockets) ::shutdown(fd, SHUT_RDWR);
  // The shutdown wakes a session blocked in recv; closing is left to the thread that owns the
  // socket.
  for (int fd : g_sessionSockets) ::shutdown(fd, SHUT_RDWR);
  // The wait gives up the lock, which the ending threads need to remove their sockets and lower
  // g_threads. After kStopWait the function returns even if a thread still runs.
  g_threadEnded.wait_for(lk, kStopWait, [] { return g_threads == 0; });
}

}  // namespace zv::svc
