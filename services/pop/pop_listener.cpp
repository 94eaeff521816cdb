// Binding the POP3 ports and the accept threads.
#include "services/pop/pop_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "common/sysutil.h"
#include "common/text.h"
#include "services/framework/command_listener.h"
#include "services/framework/framework_output.h"
#include "services/framework/tls_layer.h"
#include "services/pop/pop_logs.h"
#include "services/pop/pop_session.h"
#include "services/pop/pop_settings.h"

std::atomic<int> ListenerStop{0};

namespace {

constexpr uint32_t kPopEventId = 1073741827u;  // 0x40000003
// Clients beyond the queue stall in the kernel: the queue holds a burst of
// them (5, the usual value elsewhere, stalled logins of 100 clients at once).
constexpr int kListenBacklog = 128;
constexpr int kStopPollMs = 200;

struct POP3Listener {
  int Socket = -1;
  int SSLEnabled = 0;
  int Port = 0;
  ServerCredentials* Credentials = nullptr;  // null: plain connections
};

SecurityLibrary g_securityLibrary;
std::mutex g_socketsLock;
std::vector<int> g_listeningSockets;

void reportError(const char* source, uint32_t eventId, const char* text) {
  ReportEventLog(EVENTLOG_ERROR_TYPE_CODE, source, "", eventId, text);
}

int newSocket() {
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s >= 0) {
    // A restarted service must not wait for the old connections' TIME_WAIT.
    const int on = 1;
    ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  }
  return s;
}

bool bindTo(int socket, const char* address, uint32_t port) {
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(static_cast<uint16_t>(port & 0xFFFF));
  if (!address)
    local.sin_addr.s_addr = htonl(INADDR_ANY);
  else if (::inet_pton(AF_INET, address, &local.sin_addr) != 1)
    return false;
  return ::bind(socket, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
}

// Listening starts as soon as the port is bound, so the port accepts
// connections from the moment the log says it is bound.
bool listenOn(int socket) {
  if (::listen(socket, kListenBacklog) == 0) return true;
  WriteDebugLogFormat("Could not make socket listen: %d\n", errno);
  ::close(socket);
  return false;
}

void acceptThread(POP3Listener* listener) {
  while (!ListenerStop.load()) {
    pollfd p{listener->Socket, POLLIN, 0};
    if (::poll(&p, 1, kStopPollMs) <= 0) continue;
    sockaddr_in client{};
    socklen_t length = sizeof client;
    const int accepted = ::accept4(listener->Socket, reinterpret_cast<sockaddr*>(&client), &length, SOCK_CLOEXEC);
    if (accepted < 0) {
      if (errno == EINVAL || errno == EBADF) break;  // the socket was shut down
      ConsolePrint("Could not accept connection due to error %d\n", errno);
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    ConsolePrint("Accepting connection\n");
    auto* connection = new POP3AcceptedConnection{};
    ::inet_ntop(AF_INET, &client.sin_addr, connection->ClientAddress, sizeof connection->ClientAddress);
    connection->Socket = accepted;
    connection->Security = listener->Credentials ? &g_securityLibrary : nullptr;
    connection->Credentials = listener->Credentials;
    connection->ServerPort = listener->Port;
    try {
      std::thread(POP3SessionThread, connection).detach();
    } catch (...) {
      reportError("Inbound Agent", 1, "Inbound ThreadCreate failed.");
      ::close(accepted);
      delete connection;
    }
  }
  {
    // Out of the list before the number can be reused.
    std::lock_guard<std::mutex> guard(g_socketsLock);
    std::erase(g_listeningSockets, listener->Socket);
    ::close(listener->Socket);
  }
  delete listener;
}

// The credentials of a TLS port: null with usable false when the port must
// stay closed (the framework reported why).
ServerCredentials* portCredentials(uint32_t sslEnabled, uint32_t port, bool& usable) {
  usable = true;
  if (!sslEnabled) return nullptr;
  auto* credentials = new ServerCredentials{};
  SafeStrCopy(credentials->Subject, POP3Options().DefaultSSLCertificate, sizeof credentials->Subject);
  if (SSL_PrepareListenerCredentials(credentials, &g_securityLibrary, "ZVPOPS", static_cast<int>(port & 0xFFFF)) == 1)
    return credentials;
  WriteDebugLogFormat("Unable to locate or bind to certificate with name \"%s\"\n", credentials->Subject);
  delete credentials;
  usable = false;
  return nullptr;
}

void startAcceptThread(int socket, uint32_t sslEnabled, uint32_t port, ServerCredentials* credentials) {
  {
    std::lock_guard<std::mutex> guard(g_socketsLock);
    g_listeningSockets.push_back(socket);
  }
  auto* listener = new POP3Listener{socket, static_cast<int>(sslEnabled), static_cast<int>(port & 0xFFFF), credentials};
  std::thread(acceptThread, listener).detach();
}

void bindAllAddresses() {
  const POP3Settings& s = POP3Options();
  char text[1024];
  bool usable = true;
  ServerCredentials* credentials = portCredentials(s.ListenPortSSLEnabled, s.ListenPort, usable);
  if (usable) {
    const int socket = newSocket();
    if (socket < 0) {
      WriteDebugLog("ZV-F05001: socket() failed\n");
      return;
    }
    WriteDebugLogFormat("Service binding to all addresses on port (%d).\n", static_cast<int>(s.ListenPort & 0xFFFF));
    if (!bindTo(socket, nullptr, s.ListenPort)) {
      std::snprintf(text, sizeof text,
                    "Unable to bind to IP Address (%s), Port (%d). Could not start POP Service. Check that another "
                    "POP Server is not running or security software has not prevented access to the port.\n",
                    "(All)", static_cast<int>(s.ListenPort & 0xFFFF));
      WriteDebugLog(text);
      reportError("Inbound Agent", 1, text);
      ::close(socket);
      return;
    }
    if (listenOn(socket)) startAcceptThread(socket, s.ListenPortSSLEnabled, s.ListenPort, credentials);
  }
  if (!GetAlternatePortEnabled()) return;
  const uint32_t alternatePort = GetAlternatePort();
  ServerCredentials* alternateCredentials = portCredentials(s.AlternatePortSSLEnabled, alternatePort, usable);
  if (!usable) return;
  const int socket = newSocket();
  if (socket < 0) {
    WriteDebugLog("socket() failed\n");
    return;
  }
  if (!bindTo(socket, nullptr, alternatePort)) {
    std::snprintf(text, sizeof text,
                  "Unable to bind POP to alternate IP Address (%s), Port (%d). Could not start POP service. Check that "
                  "another POP Server is not running or security software has not prevented access to the port.\n",
                  "(All)", static_cast<int>(alternatePort & 0xFFFF));
    WriteDebugLog(text);
    reportError("Inbound Agent", 1, text);
    ::close(socket);
    return;
  }
  if (!listenOn(socket)) return;
  WriteDebugLogFormat("Service (Alternate) binding to all addresses on port (%d).\n",
                      static_cast<int>(alternatePort & 0xFFFF));
  startAcceptThread(socket, s.AlternatePortSSLEnabled, alternatePort, alternateCredentials);
}

void bindAddressList() {
  const POP3Settings& s = POP3Options();
  char text[1024];
  const bool alternateEnabled = GetAlternatePortEnabled() != 0;
  const uint32_t alternatePort = GetAlternatePort();
  bool mainUsable = true;
  bool alternateUsable = true;
  ServerCredentials* mainCredentials = portCredentials(s.ListenPortSSLEnabled, s.ListenPort, mainUsable);
  ServerCredentials* alternateCredentials =
      alternateEnabled ? portCredentials(s.AlternatePortSSLEnabled, alternatePort, alternateUsable) : nullptr;
  const int count = CountTokens(s.InboundServerBindings, ";");
  for (int i = 1; i <= count; ++i) {
    char address[16] = "";
    if (!GetTokenBounded(s.InboundServerBindings, ";", i, address, sizeof address)) continue;
    if (mainUsable) {
      const int socket = newSocket();
      if (socket < 0) {
        WriteDebugLogFormat("Failed to create socket. Error %d\n", errno);
        continue;
      }
      if (!bindTo(socket, address, s.ListenPort)) {
        WriteDebugLogFormat("Socket error when binding to %s: %d\n", address, errno);
        ::close(socket);
        continue;
      }
      if (!listenOn(socket)) continue;
      WriteDebugLogFormat("Service bound to IP Address (%s) on port (%d).\n", address,
                          static_cast<int>(s.ListenPort & 0xFFFF));
      startAcceptThread(socket, s.ListenPortSSLEnabled, s.ListenPort, mainCredentials);
    }
    if (!alternateEnabled || !alternateUsable) continue;
    const int socket = newSocket();
    if (socket < 0) {
      WriteDebugLogFormat("Failed to create socket. Error %d\n", errno);
      continue;
    }
    if (!bindTo(socket, address, alternatePort)) {
      std::snprintf(text, sizeof text,
                    "Unable to bind POP to alternate IP Address (%s), Port (%d). Could not start POP Service. Check "
                    "that another POP Server is not running or security software has not prevented access to the "
                    "port.\n",
                    address, static_cast<int>(alternatePort & 0xFFFF));
      WriteDebugLog(text);
      reportError("ZVPOPS", kPopEventId, text);
      ::close(socket);
      continue;
    }
    if (!listenOn(socket)) continue;
    WriteDebugLogFormat("Service (Alternate) binding to IP Address (%s), Port (%d).\n", address,
                        static_cast<int>(alternatePort & 0xFFFF));
    startAcceptThread(socket, s.AlternatePortSSLEnabled, alternatePort, alternateCredentials);
  }
}

}  // namespace

void StartPOP3Listener() {
  const POP3Settings& s = POP3Options();
  if (s.RemoteNotificationMode != 0) CommandListener_Start("POP");
  if (s.ListenPortSSLEnabled || s.AlternatePortSSLEnabled) SSL_InitSecurityLibrary(&g_securityLibrary);
  if (strcasecmp(s.InboundServerBindings, "(All)") == 0)
    bindAllAddresses();
  else
    bindAddressList();
}

void ShutdownPOP3Listeners() {
  std::lock_guard<std::mutex> guard(g_socketsLock);
  for (int socket : g_listeningSockets) ::shutdown(socket, SHUT_RDWR);
}
