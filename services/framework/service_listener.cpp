// Listening sockets and their accept threads.
#include "services/framework/service_listener.h"

#include <arpa/inet.h>
#include <poll.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/event_report.h"
#include "common/tokens.h"
#include "platform/freed_memory.h"
#include "platform/privileges.h"
#include "platform/resolver.h"
#include "tls/tls_layer.h"

using namespace zv::svc;
using namespace zv::tls;

namespace zv::svc {

namespace {

// How often an accept thread looks at the stop flag while no client comes.
constexpr int kStopPollMs = 200;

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
bool bindTo(int socket, const char* address, uint32_t port) {
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(static_cast<uint16_t>(port & 0xFFFF));
  if (!address) {
    local.sin_addr.s_addr = htonl(INADDR_ANY);
  } else if (::inet_pton(AF_INET, address, &local.sin_addr) != 1) {
    errno = EINVAL;
    return false;
  }
  return ::bind(socket, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
}

int boundPort(int socket) {
  sockaddr_in local{};
  socklen_t length = sizeof local;
  if (::getsockname(socket, reinterpret_cast<sockaddr*>(&local), &length) != 0) return 0;
  return ntohs(local.sin_port);
}

}  // namespace

struct ServiceListener::State {
  ListenerOptions options;
  SecurityLibrary security{};
  std::atomic<bool> stop{false};
  std::atomic<bool> held{false};
  std::atomic<uint32_t> open{0};
  mutable std::mutex socketsLock;
  std::vector<int> sockets;
};

namespace {

struct AcceptLoop {
  ServiceListener::State* state;
  int socket;
  int port;
  ServerCredentials* credentials;
};

// A place under the bound, or false when the bound is reached.
bool takeSlot(ServiceListener::State& state, uint32_t limit) {
  uint32_t current = state.open.load();
  do {
    if (limit != 0 && current >= limit) return false;
  } while (!state.open.compare_exchange_weak(current, current + 1));
  return true;
}

std::shared_ptr<void> slotOf(ServiceListener::State* state) {
  return std::shared_ptr<void>(static_cast<void*>(state),
                               [](void* s) { static_cast<ServiceListener::State*>(s)->open.fetch_sub(1); });
}

}  // namespace

static void runAcceptLoop(AcceptLoop loop) {
  ServiceListener::State& state = *loop.state;
  if (state.options.loopStarted) state.options.loopStarted();
  // Whether the thread accepted since it last gave back its cache.
  bool busy = false;
  while (!state.stop.load()) {
    if (state.held.load()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    pollfd p{loop.socket, POLLIN, 0};
    if (::poll(&p, 1, kStopPollMs) <= 0) {
      // A quiet moment after a burst of clients: what the allocator
      // cached for this thread goes back.
      if (busy) zv::memory::ReturnThreadMemory();
      busy = false;
      continue;
    }
    busy = true;
    sockaddr_in client{};
    socklen_t length = sizeof client;
    const int accepted = ::accept4(loop.socket, reinterpret_cast<sockaddr*>(&client), &length, SOCK_CLOEXEC);
    if (accepted < 0) {
      if (errno == EINVAL || errno == EBADF) break;  // the socket was shut down
      if (errno == EINTR || errno == ECONNABORTED || errno == EAGAIN) continue;
      if (state.options.acceptFailed) state.options.acceptFailed(errno);
      // Out of descriptors and the like: try again shortly rather than spin.
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    if (state.stop.load()) {
      ::close(accepted);
      break;
    }
    if (state.options.accepted) state.options.accepted();
    auto* connection = new AcceptedClient{};
    ::inet_ntop(AF_INET, &client.sin_addr, connection->ClientAddress, sizeof connection->ClientAddress);
    connection->Socket = accepted;
    connection->ClientSocketAddress = client;
    connection->ServerPort = loop.port;
    connection->Security = loop.credentials ? &state.security : nullptr;
    connection->Credentials = loop.credentials;
    const uint32_t limit = state.options.connectionLimit ? state.options.connectionLimit() : 0;
    if (!takeSlot(state, limit)) {
      if (state.options.refused) state.options.refused(*connection);
      ::close(accepted);
      delete connection;
      continue;
    }
    connection->Slot = slotOf(loop.state);
    if (state.options.preLoginLimits) {
      connection->PreLogin = AdmitBeforeLogin(connection->ClientAddress, accepted, state.options.preLoginLimits());
      if (!connection->PreLogin) {
        if (state.options.refusedForAddress) state.options.refusedForAddress(*connection);
        ::close(accepted);
        delete connection;
        continue;
      }
    }
    bool started = false;
    try {
      started = state.options.startSession && state.options.startSession(connection);
    } catch (...) {
      started = false;
    }
    if (!started) {
      if (state.options.sessionStartFailed) state.options.sessionStartFailed();
      ::close(accepted);
      delete connection;
    }
  }
  // Out of the list before the number can be reused.
  std::lock_guard<std::mutex> guard(state.socketsLock);
  std::erase(state.sockets, loop.socket);
  ::close(loop.socket);
}

ServiceListener::ServiceListener(ListenerOptions options) : state_(new State) {
  state_->options = std::move(options);
}

ListenResult ServiceListener::listen(const char* address, uint32_t port, ServerCredentials* credentials,
                                     const ListenerEvents& events) {
  const int socket = newSocket();
  if (socket < 0) {
    const int error = errno;
    if (events.socketFailed) events.socketFailed(error);
    return ListenResult::SocketFailed;
  }
  if (events.binding) events.binding();
  if (!bindTo(socket, address, port)) {
    const int error = errno;
    if (events.bindFailed) events.bindFailed(error);
    ::close(socket);
    return ListenResult::BindFailed;
  }
  // The port accepts from the moment the service says it is bound.
  if (::listen(socket, state_->options.backlog) != 0) {
    const int error = errno;
    if (events.listenFailed) events.listenFailed(error);
    ::close(socket);
    return ListenResult::ListenFailed;
  }
  {
    std::lock_guard<std::mutex> guard(state_->socketsLock);
    state_->sockets.push_back(socket);
  }
  if (events.bound) events.bound();
  const int actualPort = port ? static_cast<int>(port & 0xFFFF) : boundPort(socket);
  std::thread(runAcceptLoop, AcceptLoop{state_, socket, actualPort, credentials}).detach();
  return ListenResult::Listening;
}

SecurityLibrary& ServiceListener::security() { return state_->security; }

void ServiceListener::reset() { state_->stop.store(false); }

void ServiceListener::hold() { state_->held.store(true); }

void ServiceListener::release() { state_->held.store(false); }

void ServiceListener::stop() {
  state_->stop.store(true);
  std::lock_guard<std::mutex> guard(state_->socketsLock);
  for (int socket : state_->sockets) ::shutdown(socket, SHUT_RDWR);
}

bool ServiceListener::stopping() const { return state_->stop.load(); }

int ServiceListener::listeningCount() const {
  std::lock_guard<std::mutex> guard(state_->socketsLock);
  return static_cast<int>(state_->sockets.size());
}

int ServiceListener::firstBoundPort() const {
  std::lock_guard<std::mutex> guard(state_->socketsLock);
  return state_->sockets.empty() ? 0 : boundPort(state_->sockets.front());
}

namespace {

bool endsPlan(ListenResult result) { return result == ListenResult::SocketFailed || result == ListenResult::BindFailed; }

ServerCredentials* credentialsOf(const ListenerPort& port, bool& usable) {
  usable = true;
  return port.Credentials ? port.Credentials(usable) : nullptr;
}

}  // namespace

static void listenOnPlan(ServiceListener& listener, const ListenerPlan& plan);

void ListenOnPlan(ServiceListener& listener, const ListenerPlan& plan) {
  listener.hold();
  listenOnPlan(listener, plan);
  std::string error;
  if (!zv::privileges::dropToServiceUser(&error)) {
    const std::string text = "The service does not serve: " + error + ".\n";
    ReportEventLog(EVENTLOG_ERROR_TYPE_CODE, GetLibraryDisplayName(), nullptr, ZV_EVENT_GENERAL, text.c_str());
    listener.stop();
  }
  listener.release();
}

static void listenOnPlan(ServiceListener& listener, const ListenerPlan& plan) {
  bool mainUsable = true;
  bool alternateUsable = true;
  if (strcasecmp(plan.Bindings, "(All)") == 0) {
    ServerCredentials* credentials = credentialsOf(plan.Main, mainUsable);
    if (mainUsable && endsPlan(listener.listen(nullptr, plan.Main.Port, credentials, plan.Main.Events(nullptr))))
      return;
    if (!plan.AlternateEnabled) return;
    ServerCredentials* alternate = credentialsOf(plan.Alternate, alternateUsable);
    if (alternateUsable) listener.listen(nullptr, plan.Alternate.Port, alternate, plan.Alternate.Events(nullptr));
    return;
  }
  ServerCredentials* mainCredentials = credentialsOf(plan.Main, mainUsable);
  ServerCredentials* alternateCredentials = plan.AlternateEnabled ? credentialsOf(plan.Alternate, alternateUsable) : nullptr;
  const int count = CountTokens(plan.Bindings, ";");
  std::string address(static_cast<size_t>(plan.AddressSize), '\0');
  for (int i = 1; i <= count; ++i) {
    address[0] = '\0';
    if (!GetTokenBounded(plan.Bindings, ";", i, address.data(), plan.AddressSize)) continue;
    const char* where = address.c_str();
    if (mainUsable) {
      const ListenResult result = listener.listen(where, plan.Main.Port, mainCredentials, plan.Main.Events(where));
      if (plan.MainFailureEndsList && endsPlan(result)) return;
    }
    if (!plan.AlternateEnabled || !alternateUsable) continue;
    listener.listen(where, plan.Alternate.Port, alternateCredentials, plan.Alternate.Events(where));
  }
}

bool PlanNeedsHostName(const ListenerPlan& plan) { return strcasecmp(plan.Bindings, "(All)") == 0; }

bool HostNameResolves() {
  char host[80] = "";
  if (::gethostname(host, sizeof host - 1) != 0) return false;
  in_addr address{};
  return zv::net::lookUpIPv4(host, &address);
}

void SendRefusal(const AcceptedClient& client, const char* text) {
  if (client.Credentials) return;  // the client waits for a handshake
  ::send(client.Socket, text, std::strlen(text), MSG_NOSIGNAL | MSG_DONTWAIT);
}

}  // namespace zv::svc
