// The connection of a library's remote-administration session: connecting to
// the selected host from the HKCU host table, AUTH (and LOAD of the calling
// library), PING, QUIT, and the send and receive of one request and reply.
// Every wait ends after the receive time-out. Nothing here prints a request,
// a reply or the credentials.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/remote_admin.h"
#include "common/remote_hosts.h"
#include "common/remote_session.h"
#include "common/remote_trace.h"
#include "common/settings/tables/remote_host.h"
#include "platform/net/tcp_client.h"
#include "platform/resolver.h"

namespace {

using zv::remote_admin::session;

namespace host = zv::settings::remote_host;
constexpr const char* kTimeoutVariable = "ZELVANE_REMOTE_ADMIN_TIMEOUT_MS";
constexpr int kDefaultTimeoutMs = 60000;
constexpr const char* kDefaultPortVariable = "ZELVANE_REMOTE_ADMIN_DEFAULT_PORT";
constexpr size_t kAuthFieldLimit = 255;
// A scrambled value takes two digits per character and two more.
constexpr size_t kStoredFieldLimit = 1023;
constexpr size_t kLibraryLimit = 1023;
constexpr int kSessionReplySize = 2048;
constexpr const char* kSuccessStatus = "<DATA><STATUS>SUCCESS</STATUS></DATA>";
constexpr const char* kReplyEnd = "</DATA>";
// The login front is named in every AUTH, whatever library is loaded after.
constexpr const char* kAuthLibrary = "ZVAIAU.DLL";

void closeSocket() {
  auto& state = session();
  state.connection.close();
  state.stale = false;
}

// A host name names one key of the host table, never a path below it.
bool isHostKeyName(const std::string& name) {
  return !name.empty() && name.find_first_of("\\/") == std::string::npos;
}

// A text of the host's entry, even an empty one; a text longer than 1023
// characters reads as missing.
std::optional<std::string> hostText(const zv::settings::Setting& setting, const std::string& name) {
  std::optional<std::string> text = zv::settings::storedText(setting, name);
  if (text && text->size() > kStoredFieldLimit) return std::nullopt;
  return text;
}

std::string readHostString(const zv::settings::Setting& setting, const std::string& name, size_t limit) {
  std::string value = hostText(setting, name).value_or("");
  if (value.size() > limit) value.resize(limit);
  return value;
}

// The host's words in a refusal: the text of its ERROR element, else the
// reply as it came.
std::string refusalText(const std::string& reply) {
  const size_t open = reply.find("<ERROR>");
  const size_t close = reply.find("</ERROR>");
  if (open != std::string::npos && close != std::string::npos && close > open) return reply.substr(open + 7, close - open - 7);
  return reply;
}

bool exchangeSessionRequest(const std::string& request, bool needsSuccess, const char* method) {
  auto& state = session();
  if (!zv::remote_admin::sendText(request)) {
    state.lastFailure = std::string("the ") + method + " request could not be sent to the host";
    return false;
  }
  char reply[kSessionReplySize];
  int received = zv::remote_admin::receiveReply(reply, sizeof reply);
  if (received <= 0) {
    state.lastFailure = std::string("the host did not answer the ") + method + " request";
    return false;
  }
  if (!needsSuccess || strstr(reply, kSuccessStatus) != nullptr) return true;
  state.lastFailure = std::string("the host refused ") + method + ": " + refusalText(reply);
  return false;
}

}  // namespace

namespace zv::remote_admin {

int connectionSocket() { return session().connection.fd(); }

int defaultPort() {
  const char* text = getenv(kDefaultPortVariable);
  if (text == nullptr || *text == '\0') return kDefaultPort;
  char* end = nullptr;
  long value = strtol(text, &end, 10);
  if (*end != '\0' || value <= 0 || value > 65535) return kDefaultPort;
  return static_cast<int>(value);
}

int receiveTimeoutMs() {
  const char* text = getenv(kTimeoutVariable);
  if (text == nullptr || *text == '\0') return kDefaultTimeoutMs;
  char* end = nullptr;
  long value = strtol(text, &end, 10);
  if (*end != '\0' || value <= 0 || value > 3600000) return kDefaultTimeoutMs;
  return static_cast<int>(value);
}

bool sendText(std::string_view text) {
  auto& connection = session().connection;
  if (!connection.connected() || session().stale || text.empty()) return false;
  if (connection.sendAll(text, zv::net::DeadlineAfter(std::chrono::milliseconds(receiveTimeoutMs())))) return true;
  closeSocket();
  return false;
}

int receiveReply(char* buffer, int bufferSize) {
  if (buffer == nullptr || bufferSize <= 0) return 0;
  buffer[0] = '\0';
  auto& connection = session().connection;
  if (!connection.connected() || session().stale || bufferSize < 2) return 0;
  auto deadline = zv::net::DeadlineAfter(std::chrono::milliseconds(receiveTimeoutMs()));
  int used = 0;
  bool complete = false;
  while (used < bufferSize - 1) {
    ssize_t n = connection.receive(buffer + used, static_cast<size_t>(bufferSize - 1 - used), deadline);
    if (n <= 0) break;
    // The end marker may straddle two receives.
    int searchFrom = used > 6 ? used - 6 : 0;
    used += static_cast<int>(n);
    buffer[used] = '\0';
    if (strstr(buffer + searchFrom, kReplyEnd) != nullptr) {
      complete = true;
      break;
    }
  }
  buffer[used] = '\0';
  if (!complete) session().stale = true;
  return used;
}

}  // namespace zv::remote_admin

int ResolveHostAddress(sockaddr_in* address, const char* hostName, int port) {
  if (address == nullptr || hostName == nullptr || *hostName == '\0') return 0;
  in_addr found{};
  if (!zv::net::lookUpIPv4(hostName, &found)) return 0;
  memset(address, 0, sizeof *address);
  address->sin_family = AF_INET;
  address->sin_addr = found;
  address->sin_port = htons(static_cast<uint16_t>(port));
  return 1;
}

int RemoteAdmin_Connect() {
  auto guard = zv::remote_admin::lockSession();
  auto& state = session();
  closeSocket();
  const std::string hostName = state.currentHost.c_str();
  const std::optional<std::string> address = isHostKeyName(hostName) ? hostText(host::Address, hostName) : std::nullopt;
  if (!address) {
    state.lastFailure = "the host " + hostName + " has no entry with an " + std::string(host::Address.name);
    return 0;
  }
  // Without a port of its own the installation's default (not the declared one).
  const uint32_t port = zv::settings::storedNumber(host::Port, hostName)
                            .value_or(static_cast<uint32_t>(zv::remote_admin::defaultPort()));

  int timeoutMs = zv::remote_admin::receiveTimeoutMs();
  if (!state.connection.connect(*address, static_cast<uint16_t>(port & 0xFFFF),
                                zv::net::DeadlineAfter(std::chrono::milliseconds(timeoutMs)))) {
    if (state.connection.failure() == zv::net::ConnectFailure::NoSocket) {
      RemoteAdminTrace("Error connecting to remote admin: %d\n", state.connection.error());
      return 0;
    }
    state.lastFailure = std::string("no connection to the host ") + state.currentHost.c_str() + " at " + *address +
                        ":" + std::to_string(port & 0xFFFF);
    state.connectedHost.clear();
    return 0;
  }
  // A new connection has nothing loaded on the host yet.
  state.loadedLibrary.clear();
  return 1;
}

namespace zv::remote_admin {

AuthAnswer authenticateConnection() {
  auto guard = lockSession();
  auto& state = session();
  const std::string hostName = state.currentHost.c_str();
  std::string credentials, protocol;
  if (isHostKeyName(hostName)) {
    // Kept scrambled (or, in older entries, in clear); sent in clear.
    credentials = clearCredentials(readHostString(host::Credentials, hostName, kStoredFieldLimit));
    if (credentials.size() > kAuthFieldLimit) credentials.resize(kAuthFieldLimit);
    protocol = readHostString(host::AuthenticationProtocol, hostName, kAuthFieldLimit);
  }
  std::string request = std::string("<DATA><METHOD>AUTH</METHOD><PROTOCOL>") + protocol +
                        "</PROTOCOL><CREDENTIALS>" + credentials + "</CREDENTIALS><REALM></REALM><Library>" +
                        kAuthLibrary + "</Library></DATA>";
  if (request.size() > 2047) {
    state.lastFailure = "the AUTH request is too long";
    return AuthAnswer::Refused;
  }
  if (!sendText(request)) {
    state.lastFailure = "the AUTH request could not be sent to the host";
    return AuthAnswer::NoAnswer;
  }
  char reply[kSessionReplySize];
  if (receiveReply(reply, sizeof reply) <= 0) {
    state.lastFailure = "the host did not answer the AUTH request";
    return AuthAnswer::NoAnswer;
  }
  if (strstr(reply, kSuccessStatus) != nullptr) return AuthAnswer::Accepted;
  if (strstr(reply, "<DATA>") != nullptr && strstr(reply, kReplyEnd) != nullptr) {
    state.lastFailure = std::string("the host refused AUTH: ") + refusalText(reply);
    return AuthAnswer::Refused;
  }
  state.lastFailure = "the host did not answer the AUTH request";
  return AuthAnswer::NoAnswer;
}

}  // namespace zv::remote_admin

int RemoteAdmin_Authenticate(const char* libraryName) {
  auto guard = zv::remote_admin::lockSession();
  auto& state = session();
  if (zv::remote_admin::authenticateConnection() != zv::remote_admin::AuthAnswer::Accepted) return 0;

  std::string library = libraryName != nullptr ? libraryName : "";
  if (!library.empty() && !RemoteAdmin_LoadLibrary(library.c_str())) return 0;
  state.loadedLibrary.assign(library);
  state.connectedHost.assign(state.currentHost.view());
  return 1;
}

int RemoteAdmin_LoadLibrary(const char* libraryName) {
  auto guard = zv::remote_admin::lockSession();
  std::string library = libraryName != nullptr ? libraryName : "";
  if (library.size() > kLibraryLimit) library.resize(kLibraryLimit);
  std::string request = "<DATA><METHOD>LOAD</METHOD><LIBRARY>" + library + "</LIBRARY></DATA>";
  if (!exchangeSessionRequest(request, true, "LOAD")) return 0;
  session().loadedLibrary.assign(library);
  return 1;
}

int RemoteAdmin_Ping() {
  auto guard = zv::remote_admin::lockSession();
  if (!session().connection.connected() || session().stale) return 0;
  return exchangeSessionRequest("<DATA><METHOD>PING</METHOD></DATA>", false, "PING") ? 1 : 0;
}

void RemoteAdmin_Quit() {
  auto guard = zv::remote_admin::lockSession();
  auto& connection = session().connection;
  if (!connection.connected()) return;
  // Also on a stale connection: QUIT is all it may still take.
  connection.sendNow("<DATA><METHOD>QUIT</METHOD></DATA>");
  closeSocket();
}

void RemoteAdmin_Close() {
  auto guard = zv::remote_admin::lockSession();
  closeSocket();
}
