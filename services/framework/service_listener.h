// The listening side of a protocol service: a socket per address and port,
// bound and listening before the service says it is bound, and one accept
// thread per listening socket that hands each client to the service's
// session starter. The service supplies its log and event texts through the
// callbacks; the listener knows no particular service.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <functional>
#include <memory>

#include "services/framework/login_brakes.h"

namespace zv::tls {
struct SecurityLibrary;
struct ServerCredentials;
}  // namespace zv::tls

namespace zv::svc {

// One accepted client, handed from the accept thread to the session.
struct AcceptedClient {
  int Socket = -1;
  char ClientAddress[16] = "";
  sockaddr_in ClientSocketAddress = {};
  int ServerPort = 0;
  zv::tls::SecurityLibrary* Security = nullptr;       // null: no TLS
  zv::tls::ServerCredentials* Credentials = nullptr;  // null: no TLS on this port
  // The client's place under the connection bound, given back when the
  // session has let go of every copy of the block.
  std::shared_ptr<void> Slot;
  // The client's place among its address's connections that have not
  // logged in; the session calls loggedIn() once it has. Null when the
  // service sets no such bound.
  std::shared_ptr<PreLoginTicket> PreLogin;
};

// What one listen() call reports on its way; any may be left empty.
struct ListenerEvents {
  std::function<void(int error)> socketFailed;
  std::function<void()> binding;  // the socket exists, the bind comes next
  std::function<void(int error)> bindFailed;
  std::function<void(int error)> listenFailed;
  std::function<void()> bound;  // listening: the port accepts from now on
};

enum class ListenResult { Listening, SocketFailed, BindFailed, ListenFailed };

struct ListenerOptions {
  int backlog = SOMAXCONN;
  // Starts the session of a client and takes the block over; false when it
  // could not be started (the listener then closes the client and frees it).
  std::function<bool(AcceptedClient*)> startSession;
  std::function<void()> sessionStartFailed;
  // On each accept thread before its first accept.
  std::function<void()> loopStarted;
  std::function<void()> accepted;
  std::function<void(int error)> acceptFailed;
  // The bound on open connections, read at each accept; 0: none. A client
  // over it is refused on the accept thread, before any TLS byte, so that
  // handshakes cannot hold threads past the bound.
  std::function<uint32_t()> connectionLimit;
  // Called for a refused client before the listener closes it: a plain port
  // may be told why (the listener sends nothing on a TLS port).
  std::function<void(const AcceptedClient&)> refused;
  // The bounds on connections that have not logged in, read at each accept;
  // unset: none. A client whose address holds the most already is refused
  // on the accept thread, told why by refusedForAddress.
  std::function<PreLoginLimits()> preLoginLimits;
  std::function<void(const AcceptedClient&)> refusedForAddress;
};

class ServiceListener {
 public:
  explicit ServiceListener(ListenerOptions options);
  ServiceListener(const ServiceListener&) = delete;
  ServiceListener& operator=(const ServiceListener&) = delete;

  // socket, bind to address (null: every address) and port, listen, then
  // events.bound and an accept thread. A port given as 0 takes any free one.
  ListenResult listen(const char* address, uint32_t port, zv::tls::ServerCredentials* credentials,
                      const ListenerEvents& events = {});

  // The process's TLS library state the sessions of TLS ports use.
  zv::tls::SecurityLibrary& security();

  // A service started again in the same process listens anew.
  void reset();
  // While held, sockets listen but nothing is accepted: the plan binds every
  // port, the process leaves root, and only then are clients served.
  void hold();
  void release();
  // Sets the stop flag and wakes every accept thread, which then closes its
  // socket and ends.
  void stop();
  bool stopping() const;

  // The port a listening socket of this listener is bound to (0 when none).
  int firstBoundPort() const;
  // How many sockets listen now.
  int listeningCount() const;

 struct State;

 private:
  State* state_;  // never freed: accept threads may still run at exit
};

// One port of a service's plan: its number, its TLS credentials (asked
// once; null for a plain port, usable false when a TLS port must stay
// closed) and the texts of one listen on an address (null: every address).
struct ListenerPort {
  uint32_t Port = 0;
  std::function<zv::tls::ServerCredentials*(bool& usable)> Credentials;
  std::function<ListenerEvents(const char* address)> Events;
};

// Where a service listens: "(All)" (every address) or the addresses of its
// bindings setting separated by ";", each with the main port and, when it
// is enabled, the alternate port.
struct ListenerPlan {
  const char* Bindings = "(All)";
  int AddressSize = 16;  // the longest address the service reads, with its end
  ListenerPort Main;
  bool AlternateEnabled = false;
  ListenerPort Alternate;
  // Whether a main port that cannot be had on one listed address ends the
  // list (it always ends the plan on "(All)").
  bool MainFailureEndsList = false;
};

// Binds every port of the plan, then becomes the installation's service
// user (when started as root and one is named) before the first client is
// accepted; when that fails the ports are closed again and an error event
// says why.
void ListenOnPlan(ServiceListener& listener, const ListenerPlan& plan);

// Whether ListenOnPlan needs the computer's own name: only on "(All)".
bool PlanNeedsHostName(const ListenerPlan& plan);

// False when the computer's own name does not resolve to an IPv4 address.
bool HostNameResolves();

// A text for a client refused at the bound, sent without waiting (a client
// that does not read loses it).
void SendRefusal(const AcceptedClient& client, const char* text);

}  // namespace zv::svc
