// The accept-to-close host of protocol sessions and the TLS credentials of
// their ports.
#include "services/framework/session_host.h"

#include <cstdio>
#include <mutex>
#include <utility>
#include <vector>

#include "common/buffers.h"
#include "services/framework/session_registry.h"
#include "services/framework/session_socket.h"
#include "services/framework/session_threads.h"
#include "tls/tls_layer.h"

using namespace zv::svc;
using namespace zv::tls;

namespace zv::svc {

SessionConnection::SessionConnection(AcceptedClient client, SessionRegistry& sessions)
    : client_(std::move(client)), sessions_(sessions) {
  sessions_.enter(client_.Socket);
}

SessionConnection::~SessionConnection() {
  close();
  // What the block held (its place under the connection bound, its
  // pre-login ticket) goes before the session stops counting.
  client_.PreLogin.reset();
  client_.Slot.reset();
  sessions_.leave();
}

bool SessionConnection::acceptTls() {
  if (!client_.Credentials) return true;
  tls_ = AcceptSessionTls(client_.Credentials, client_.Socket);
  return tls_ != nullptr;
}

void SessionConnection::close() {
  if (!open_) return;
  open_ = false;
  if (tls_) SSLConnection_Clear(tls_.get());
  tls_.reset();
  // Out of the registry before the number can be reused.
  sessions_.forgetSocket(client_.Socket);
  CloseSessionSocket(client_.Socket);
}

SessionHost::SessionHost(SessionHostOptions options)
    : options_(std::move(options)),
      threads_(new SessionThreads([this](AcceptedClient* client) { host(client); }, options_.StackSize)) {}

bool SessionHost::start(AcceptedClient* client) { return threads_->start(client); }

void SessionHost::host(AcceptedClient* handed) {
  AcceptedClient block = std::move(*handed);
  delete handed;
  SessionConnection connection(std::move(block), options_.Sessions());
  // Replies are written whole or in large pieces: nothing to gain from
  // holding back the last piece of one.
  SetSessionNoDelay(connection.socket());
  if (options_.Prepare) options_.Prepare(connection);
  if (!connection.acceptTls()) return;
  // A client accepted while the service stops is closed without a word: the
  // providers its conversation would call may be gone already.
  if (options_.Listener().stopping()) return;
  options_.Converse(connection);
}

namespace {

std::mutex g_credentialsLock;
std::vector<ServerCredentials*>& keptCredentials() {
  static auto* kept = new std::vector<ServerCredentials*>;  // used by sessions until the process ends
  return *kept;
}

}  // namespace

ServerCredentials* PreparePortCredentials(ServiceListener& listener, const char* eventSource, const char* subject,
                                          bool tlsEnabled, uint32_t port, bool& usable,
                                          void (*writeDebugLog)(const char* text)) {
  usable = true;
  if (!tlsEnabled) return nullptr;
  auto credentials = std::make_unique<ServerCredentials>();
  SafeStrCopy(credentials->Subject, subject, sizeof credentials->Subject);
  if (SSL_PrepareListenerCredentials(credentials.get(), &listener.security(), eventSource,
                                     static_cast<int>(port & 0xFFFF)) != 1) {
    if (writeDebugLog) {
      char text[1200];
      std::snprintf(text, sizeof text, "Unable to locate or bind to certificate with name \"%s\"\n",
                    credentials->Subject);
      writeDebugLog(text);
    }
    usable = false;
    return nullptr;
  }
  std::lock_guard<std::mutex> guard(g_credentialsLock);
  keptCredentials().push_back(credentials.release());
  return keptCredentials().back();
}

}  // namespace zv::svc
