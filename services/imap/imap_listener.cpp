// Binding the IMAP ports and the accept threads.
#include "services/imap/imap_listener.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/sysutil.h"
#include "common/text.h"
#include "services/framework/service_shell.h"
#include "services/framework/tls_layer.h"
#include "services/imap/connection_thread.h"
#include "services/imap/imap_logs.h"
#include "services/imap/imap_settings.h"

std::atomic<int> ListenerStop{0};

namespace {

constexpr uint32_t kImapEventId = 1073741827u;  // 0x40000003
constexpr int kListenBacklog = SOMAXCONN;

struct ListenerRecord {
  int Socket = -1;
  int SSLEnabled = 0;
  sockaddr_in Address = {};
  ServerCredentials* Credentials = nullptr;  // null: plain connections
};

// Process-wide TLS state: sessions use the credentials of their port until
// the process ends, so they are never freed.
SecurityLibrary g_securityLibrary;
std::mutex g_credentialsLock;
std::vector<ServerCredentials*>& portCredentialsStore() {
  static auto* store = new std::vector<ServerCredentials*>;
  return *store;
}

std::mutex g_socketsLock;
std::vector<int> g_listeningSockets;

void rememberSocket(int socket) {
  std::lock_guard<std::mutex> guard(g_socketsLock);
  g_listeningSockets.push_back(socket);
}

void reportError(const char* source, uint32_t eventId, const char* text) {
  ReportEventLogError(EVENTLOG_ERROR_TYPE_CODE, source, "", eventId, text);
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

// False for an address that is not a dotted IPv4 address or cannot be bound.
bool bindTo(int socket, const char* address, uint32_t port, sockaddr_in& out) {
  std::memset(&out, 0, sizeof out);
  out.sin_family = AF_INET;
  out.sin_port = htons(static_cast<uint16_t>(port));
  if (!address) {
    out.sin_addr.s_addr = htonl(INADDR_ANY);
  } else if (::inet_pton(AF_INET, address, &out.sin_addr) != 1) {
    return false;
  }
  return ::bind(socket, reinterpret_cast<sockaddr*>(&out), sizeof out) == 0;
}

void acceptThread(ListenerRecord* record) {
  WriteDebugLog("Initalised Recv Message Master Thread\n");
  if (::listen(record->Socket, kListenBacklog) != 0) WriteDebugLog("listen(sock) failed");
  WriteDebugLog("Listening for connections\n");
  while (!ListenerStop.load()) {
    sockaddr_in client = {};
    socklen_t length = sizeof client;
    const int accepted = ::accept4(record->Socket, reinterpret_cast<sockaddr*>(&client), &length, SOCK_CLOEXEC);
    if (accepted < 0) {
      // Out of descriptors and the like: try again shortly rather than spin.
      if (errno != EINTR && errno != ECONNABORTED) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    if (ListenerStop.load()) {
      ::close(accepted);
      break;
    }
    auto* connection = new AcceptedConnection{};
    ::inet_ntop(AF_INET, &client.sin_addr, connection->ClientAddress, sizeof connection->ClientAddress);
    connection->Socket = accepted;
    connection->Security = record->Credentials ? &g_securityLibrary : nullptr;
    connection->Credentials = record->Credentials;
    connection->ClientSocketAddress = client;
    if (!StartConnectionThread(connection)) {
      reportError("Inbound Agent", 1, "Inbound ThreadCreate failed.");
      ::close(accepted);
      delete connection;
    }
  }
  delete record;
}

void startAcceptThread(int socket, int sslEnabled, const sockaddr_in& address, ServerCredentials* credentials) {
  rememberSocket(socket);
  auto* record = new ListenerRecord{socket, sslEnabled, address, credentials};
  std::thread(acceptThread, record).detach();
}

// The credentials of a TLS port; null when the port must stay closed (the
// framework has reported why).
ServerCredentials* portCredentials(int sslEnabled, uint32_t port, bool& usable) {
  usable = true;
  if (!sslEnabled) return nullptr;
  auto credentials = std::make_unique<ServerCredentials>();
  SafeStrCopy(credentials->Subject, IMAPOptions().DefaultSSLCertificate, sizeof credentials->Subject);
  if (SSL_PrepareListenerCredentials(credentials.get(), &g_securityLibrary, "ZVIMAPS", static_cast<int>(port)) != 1) {
    usable = false;
    return nullptr;
  }
  std::lock_guard<std::mutex> guard(g_credentialsLock);
  portCredentialsStore().push_back(credentials.release());
  return portCredentialsStore().back();
}

void bindAllAddresses(uint32_t alternatePort) {
  const IMAPSettings& s = IMAPOptions();
  char text[1024];
  bool mainUsable = true;
  ServerCredentials* mainCredentials = portCredentials(static_cast<int>(s.ListenPortSSLEnabled), s.ListenPort, mainUsable);
  if (mainUsable) {
    const int socket = newSocket();
    if (socket < 0) {
      WriteDebugLogFormat("ZV-F0081: Failed to create socket. Error %d\n", errno);
      return;
    }
    WriteDebugLogFormat("ZV-I0082: Service binding to all addresses on port (%d).\n", static_cast<int>(s.ListenPort));
    sockaddr_in address;
    if (!bindTo(socket, nullptr, s.ListenPort, address)) {
      std::snprintf(text, sizeof text,
                    "ZV-F0083: Unable to bind to IP Address (%s), Port (%d). Could not start IMAP Service. Check that "
                    "another IMAP Server is not running or security software has not prevented access to the port.\n",
                    "(All)", static_cast<int>(s.ListenPort));
      WriteDebugLog(text);
      reportError("Inbound Agent", 1, text);
      ::close(socket);
      return;
    }
    startAcceptThread(socket, static_cast<int>(s.ListenPortSSLEnabled), address, mainCredentials);
    WriteDebugLogFormat("ZV-I0085: Service bound to all addresses on port (%d), SSL Mode (%d).\n",
                        static_cast<int>(s.ListenPort), static_cast<int>(s.ListenPortSSLEnabled));
  }
  if (!GetAlternatePortEnabled()) return;
  bool alternateUsable = true;
  ServerCredentials* alternateCredentials =
      portCredentials(static_cast<int>(s.AlternatePortSSLEnabled), alternatePort, alternateUsable);
  if (!alternateUsable) return;
  const int socket = newSocket();
  if (socket < 0) {
    WriteDebugLogFormat("ZV-F0086: Failed to create socket. Error %d\n", errno);
    return;
  }
  WriteDebugLogFormat("ZV-I0082: Service (Alternate) binding to all addresses on port (%d).\n",
                      static_cast<int>(alternatePort));
  sockaddr_in address;
  if (!bindTo(socket, nullptr, alternatePort, address)) {
    std::snprintf(text, sizeof text,
                  "ZV-F0084: Unable to bind IMAP-Alternate to IP Address (%s), Port (%d). Could not start IMAP "
                  "Connector. . Check that another IMAP Server is not running or security software has not prevented "
                  "access to the port.\n",
                  "(All)", static_cast<int>(alternatePort));
    WriteDebugLog(text);
    reportError("Inbound Agent", 1, text);
    ::close(socket);
    return;
  }
  startAcceptThread(socket, static_cast<int>(s.AlternatePortSSLEnabled), address, alternateCredentials);
  WriteDebugLogFormat("ZV-I0085: Service (Alternate) bound to all addresses on port (%d), SSL Mode (%d).\n",
                      static_cast<int>(alternatePort), static_cast<int>(s.AlternatePortSSLEnabled));
}

void bindAddressList(uint32_t alternatePort) {
  const IMAPSettings& s = IMAPOptions();
  char text[1024];
  const bool alternateEnabled = GetAlternatePortEnabled() != 0;
  bool mainUsable = true;
  bool alternateUsable = true;
  ServerCredentials* mainCredentials = portCredentials(static_cast<int>(s.ListenPortSSLEnabled), s.ListenPort, mainUsable);
  ServerCredentials* alternateCredentials =
      alternateEnabled ? portCredentials(static_cast<int>(s.AlternatePortSSLEnabled), alternatePort, alternateUsable)
                       : nullptr;
  const int count = CountTokens(s.InboundServerBindings, ";");
  for (int i = 1; i <= count; ++i) {
    char address[1024] = "";
    if (!GetTokenBounded(s.InboundServerBindings, ";", i, address, sizeof address)) continue;
    if (mainUsable) {
      const int socket = newSocket();
      if (socket < 0) {
        WriteDebugLog("ZV-F0086: socket() failed\n");
        return;
      }
      sockaddr_in bound;
      if (!bindTo(socket, address, s.ListenPort, bound)) {
        std::snprintf(text, sizeof text,
                      "ZV-F0087: Unable to bind to IP Address (%s), Port (%d). Could not start IMAP Connector. Check "
                      "that another IMAP Server is not running or security software has not prevented access to the "
                      "port.\n",
                      address, static_cast<int>(s.ListenPort));
        WriteDebugLog(text);
        reportError("ZVIMAPS", kImapEventId, text);
        ::close(socket);
        return;
      }
      WriteDebugLogFormat("ZV-I0088: Service bound to IP Address (%s) on port (%d), SSL Mode (%d).\n", address,
                          static_cast<int>(s.ListenPort), static_cast<int>(s.ListenPortSSLEnabled));
      startAcceptThread(socket, static_cast<int>(s.ListenPortSSLEnabled), bound, mainCredentials);
    }
    if (!alternateEnabled || !alternateUsable) continue;
    const int socket = newSocket();
    if (socket < 0) {
      WriteDebugLog("ZV-E0089: socket() failed\n");
      continue;
    }
    sockaddr_in bound;
    if (!bindTo(socket, address, alternatePort, bound)) {
      std::snprintf(text, sizeof text,
                    "Unable to bind IMAP-Alternate to IP Address (%s), Port (%d). Could not start IMAP Connector. "
                    "Check that another IMAP Server is not running or security software has not prevented access to "
                    "the port.\n",
                    address, static_cast<int>(alternatePort));
      WriteDebugLog(text);
      reportError("ZVIMAPS", kImapEventId, text);
      ::close(socket);
      continue;
    }
    WriteDebugLogFormat("ZV-F0091: Service (Alternate) binding to IP Address (%s), Port (%d), SSL Mode (%d).\n",
                        address, static_cast<int>(alternatePort), static_cast<int>(s.AlternatePortSSLEnabled));
    startAcceptThread(socket, static_cast<int>(s.AlternatePortSSLEnabled), bound, alternateCredentials);
  }
}

bool hostNameResolves() {
  char host[80] = "";
  if (::gethostname(host, sizeof host - 1) != 0) return false;
  addrinfo hints = {};
  hints.ai_family = AF_INET;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host, nullptr, &hints, &found) != 0) return false;
  ::freeaddrinfo(found);
  return true;
}

}  // namespace

void StartListener() {
  const IMAPSettings& s = IMAPOptions();
  if (s.ListenPortSSLEnabled || s.AlternatePortSSLEnabled) SSL_InitSecurityLibrary(&g_securityLibrary);
  const uint32_t alternatePort = GetAlternatePort();
  if (!hostNameResolves()) {
    WriteDebugLog("Could not resolve hostname\n");
    reportError("Inbound Agent", 1, "Could not resolve Hostname\n");
    return;
  }
  if (strcasecmp(s.InboundServerBindings, "(All)") == 0)
    bindAllAddresses(alternatePort);
  else
    bindAddressList(alternatePort);
}

void ShutdownListeners() {
  std::lock_guard<std::mutex> guard(g_socketsLock);
  for (int socket : g_listeningSockets) ::shutdown(socket, SHUT_RDWR);
}
