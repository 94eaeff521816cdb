// The service command listener on its Unix-domain endpoint.
#include "services/framework/command_listener.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "common/buffers.h"
#include "platform/home.h"
#include "services/runtime/client_notification.h"
#include "services/framework/command_client.h"
#include "services/runtime/framework_output.h"

namespace zv::svc {

using namespace zv::runtime;


namespace {

// Status codes in the listener's console lines (the RPC run time's values).
constexpr unsigned kInvalidEndpoint = 0x6AA;
constexpr unsigned kCannotCreateEndpoint = 0x6B8;
constexpr unsigned kNotListening = 0x6B3;
constexpr unsigned kDuplicateEndpoint = 0x6CC;
constexpr int kStopPollMs = 200;

std::mutex g_lock;
std::condition_variable g_changed;
int g_activeCalls = 0;
int g_maximumCalls = 20;
bool g_listening = false;
std::atomic<bool> g_stop{false};
std::atomic<int> g_callTimeoutMs{10000};
std::string g_endpoint;
int g_listeningFd = -1;  // the listener thread's socket, for the stop to wake its poll

bool receiveAll(int fd, char* data, size_t size) {
  size_t got = 0;
  while (got < size) {
    const ssize_t n = ::recv(fd, data + got, size - got, 0);
    if (n > 0) {
      got += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return false;
    }
  }
  return true;
}

uint32_t number(const char* bytes) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
  return value;
}

void reply(int fd, uint32_t status) {
  const std::string frame = EncodeCommandReply(status);
  ::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
}

void serveCall(int fd) {
  const int timeoutMs = g_callTimeoutMs.load();
  timeval timeout{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  char header[12];
  if (receiveAll(fd, header, sizeof header) && std::memcmp(header, "ZVC1", 4) == 0) {
    const uint32_t operation = number(header + 4);
    const uint32_t length = number(header + 8);
    if (length <= kCommandTextLimit) {
      std::string text(length, '\0');
      if (receiveAll(fd, text.data(), length)) {
        if (operation == COMMAND_PROCESS_SERVICE_REQUEST) {
          ProcessServiceRequest(text.c_str());
          reply(fd, 0);
        } else if (operation == COMMAND_STOP_LISTENER) {
          reply(fd, 0);
          StopCommandListener();
        } else {
          reply(fd, 1);
        }
      }
    }
  }
  ::close(fd);
}

void callThread(int fd) {
  serveCall(fd);
  std::lock_guard<std::mutex> guard(g_lock);
  --g_activeCalls;
  g_changed.notify_all();
}

bool peerAllowed(int fd) {
  ucred peer{};
  socklen_t length = sizeof peer;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || length != sizeof peer) return false;
  if (CommandPeerAllowed(peer.uid, ::geteuid())) return true;
  FrameworkDebugLog("ZV-WXXXX: Service command refused for a caller running as user %u\n",
                    static_cast<unsigned>(peer.uid));
  return false;
}

// Makes the endpoint socket; 0 or the status that tells why not.
unsigned useEndpoint(const std::string& path, int& listening) {
  listening = -1;
  sockaddr_un address{};
  if (path.empty() || path.size() >= sizeof address.sun_path) return kInvalidEndpoint;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);

  struct stat existing {};
  if (::lstat(path.c_str(), &existing) == 0) {
    if (!S_ISSOCK(existing.st_mode)) return kCannotCreateEndpoint;
    // An endpoint that still answers belongs to a live listener.
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool live = probe >= 0 && ::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (probe >= 0) ::close(probe);
    if (live) return kDuplicateEndpoint;
    ::unlink(path.c_str());
  }
  ::mkdir(zv::home::runDirectory().c_str(), 0755);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return kCannotCreateEndpoint;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::chmod(path.c_str(), 0600) != 0 ||
      ::listen(fd, 64) != 0) {
    ::close(fd);
    return kCannotCreateEndpoint;
  }
  listening = fd;
  return 0;
}

void serve(int listening) {
  while (!g_stop.load()) {
    {
      std::unique_lock<std::mutex> lk(g_lock);
      g_changed.wait(lk, [] { return g_activeCalls < g_maximumCalls || g_stop.load(); });
    }
    if (g_stop.load()) break;
    pollfd p{listening, POLLIN, 0};
    const int ready = ::poll(&p, 1, kStopPollMs);
    if (ready <= 0) continue;
    const int call = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
    if (call < 0) continue;
    if (!peerAllowed(call)) {
      ::close(call);
      continue;
    }
    {
      std::lock_guard<std::mutex> guard(g_lock);
      ++g_activeCalls;
    }
    std::thread(callThread, call).detach();
  }
}

void listenerThread(CommandListenerConfig* handed) {
  const CommandListenerConfig config = *handed;
  delete handed;
  const std::string path = CommandEndpointPath(config.ServiceTag);
  int listening = -1;
  const unsigned status = useEndpoint(path, listening);
  ConsolePrint("RpcServerUseProtseqEp returned 0x%x\n", status);
  if (status != 0) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_listening = false;
    g_changed.notify_all();
    return;
  }
  ConsolePrint("RpcServerRegisterIf returned 0x%x\n", 0u);
  {
    std::lock_guard<std::mutex> guard(g_lock);
    g_endpoint = path;
    g_maximumCalls = config.MaximumConcurrentCalls;
    g_listeningFd = listening;
  }
  while (!g_stop.load()) {
    ConsolePrint("Zelvane Command Listener Enabled\n");
    ConsolePrint("Calling RpcServerListen\n");
    serve(listening);
    ConsolePrint("RpcServerListen returned: 0x%x\n", 0u);
  }
  std::lock_guard<std::mutex> guard(g_lock);
  g_listeningFd = -1;
  ::close(listening);
  g_listening = false;
  g_changed.notify_all();
}

}  // namespace

void SetCommandCallTimeout(int milliseconds) { g_callTimeoutMs.store(milliseconds > 0 ? milliseconds : 1); }

bool CommandPeerAllowed(uid_t peerUid, uid_t serviceUid) { return peerUid == serviceUid || peerUid == 0; }

int CommandListener_Start(const char* serviceTag) {
  auto* config = new CommandListenerConfig;
  SafeStrCopy(config->ServiceTag, serviceTag ? serviceTag : "", sizeof config->ServiceTag);
  std::snprintf(config->Endpoint, sizeof config->Endpoint, "\\pipe\\ZV-%s", config->ServiceTag);
  {
    std::unique_lock<std::mutex> lk(g_lock);
    // A listener that is still winding down finishes first.
    g_changed.wait(lk, [] { return !g_listening; });
    g_listening = true;
    g_stop.store(false);
  }
  std::thread(listenerThread, config).detach();
  return 1;
}

void StopCommandListener() {
  ConsolePrint("Calling RpcMgmtStopServerListening\n");
  std::string endpoint;
  bool listening;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    listening = g_listening && !g_stop.load();
    endpoint.swap(g_endpoint);
    g_stop.store(true);
    if (g_listeningFd >= 0) ::shutdown(g_listeningFd, SHUT_RDWR);
    g_changed.notify_all();
  }
  ConsolePrint("RpcMgmtStopServerListening returned: 0x%x\n", listening ? 0u : kNotListening);
  if (listening) {
    ConsolePrint("Calling RpcServerUnregisterIf\n");
    if (!endpoint.empty()) ::unlink(endpoint.c_str());
    ConsolePrint("RpcServerUnregisterIf returned 0x%x\n", 0u);
  }
  // Returns once the listener thread has ended (the stop woke its poll):
  // none of its lines comes after the service's stop.
  std::unique_lock<std::mutex> lk(g_lock);
  g_changed.wait(lk, [] { return !g_listening; });
}

bool CommandListener_Listening() {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_listening && !g_stop.load() && !g_endpoint.empty();
}

}  // namespace zv::svc
