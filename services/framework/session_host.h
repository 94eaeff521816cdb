// One client of a protocol service from accept to close: the session host
// takes the accepted client from the listener onto a session thread, counts
// it among the live sessions at once (so that a stop also ends a TLS
// handshake in progress), turns TCP_NODELAY on, runs the handshake on a TLS
// port, refuses a client accepted while the service stops (the providers
// the conversation calls may be gone already) and runs the service's
// conversation. The SessionConnection owns the connection: its end clears
// the TLS state, closes the socket and only then leaves the live sessions,
// so that a stop that waited for the sessions finds nothing of them running.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

#include "services/framework/service_listener.h"

namespace zv::tls {
struct SSLConnection;
}  // namespace zv::tls

namespace zv::svc {

class SessionRegistry;
class SessionThreads;

class SessionConnection {
 public:
  // Takes the client over and counts it among the live sessions.
  SessionConnection(AcceptedClient client, SessionRegistry& sessions);
  ~SessionConnection();
  SessionConnection(const SessionConnection&) = delete;
  SessionConnection& operator=(const SessionConnection&) = delete;

  int socket() const { return client_.Socket; }
  const AcceptedClient& client() const { return client_; }
  // The port's credentials; null on a plain port.
  zv::tls::ServerCredentials* credentials() const { return client_.Credentials; }
  // The TLS state once the handshake succeeded; null on a plain port.
  zv::tls::SSLConnection* tls() const { return tls_.get(); }
  // The client's place among the connections that have not logged in;
  // null when the service sets no such bound or once it logged in.
  PreLoginTicket* preLogin() const { return client_.PreLogin.get(); }

  // The handshake on a TLS port; false when it failed. True on a plain port.
  bool acceptTls();
  // Ends the connection now (TLS state, socket); the session still counts
  // until the SessionConnection goes. Called again it does nothing.
  void close();

 private:
  AcceptedClient client_;
  SessionRegistry& sessions_;
  std::unique_ptr<zv::tls::SSLConnection> tls_;
  bool open_ = true;
};

struct SessionHostOptions {
  ServiceListener& (*Listener)() = nullptr;
  SessionRegistry& (*Sessions)() = nullptr;
  // Before the handshake (receive time-outs and the like).
  std::function<void(SessionConnection&)> Prepare;
  // The service's conversation, from its greeting to its end.
  std::function<void(SessionConnection&)> Converse;
  size_t StackSize = 0;  // 0: the system's default
};

class SessionHost {
 public:
  explicit SessionHost(SessionHostOptions options);
  SessionHost(const SessionHost&) = delete;
  SessionHost& operator=(const SessionHost&) = delete;

  // The listener's session starter: hands the block to a session thread;
  // false when none could be started (the caller still owns the block).
  bool start(AcceptedClient* client);
  // Runs one client on the calling thread and frees its block.
  void host(AcceptedClient* client);

 private:
  SessionHostOptions options_;
  SessionThreads* threads_;  // never freed: its threads may run at exit
};

// The credentials of a TLS port, prepared once per port and kept until the
// process ends (sessions use them as long as they run). Null for a plain
// port; null with usable false when the port must stay closed: the TLS layer
// has reported why as an event, and the debug log says which certificate.
zv::tls::ServerCredentials* PreparePortCredentials(ServiceListener& listener, const char* eventSource, const char* subject,
                                          bool tlsEnabled, uint32_t port, bool& usable,
                                          void (*writeDebugLog)(const char* text));

}  // namespace zv::svc
