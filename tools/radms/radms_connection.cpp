// Reading requests off a connection and answering them.
#include "tools/radms/radms_connection.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>

#include "tools/radms/radms_credentials.h"
#include "tools/radms/radms_registry.h"
#include "tools/radms/radms_request.h"

namespace zv::radms {
namespace {

constexpr int kMaxRefusedAuth = 3;
constexpr const char* kRequestEnd = "</DATA>";

Answer failure(bool close = false) { return {std::string(kFailureReply), close}; }

// The login name an AUTH's credentials start with (up to ":" or a blank);
// its refusals count like an address's, so guesses spread over many
// addresses still meet the brake. Empty when the credentials name none.
std::string nameKey(const std::string& credentials) {
  const size_t end = credentials.find_first_of(": \t");
  if (end == std::string::npos || end == 0) return {};
  std::string key = "name:";
  for (char c : credentials.substr(0, end)) key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return key;
}

Answer authenticate(ConnectionState& state, const Request& request) {
  const std::string name = nameKey(request.credentials);
  // A braked address or name is refused alike, so the answer does not tell
  // whether the name exists.
  if (state.brake != nullptr &&
      (state.brake->braked(state.clientAddress) || (!name.empty() && state.brake->braked(name)))) {
    state.authenticated = false;
    state.front = {};
    return {failureReply("too many refused AUTH requests from this address; try again later"), true};
  }
  if (credentialsAccepted(request.credentials)) {
    if (state.brake != nullptr) {
      state.brake->accepted(state.clientAddress);
      if (!name.empty()) state.brake->accepted(name);
    }
    if (state.admit && !state.admit()) {
      state.authenticated = false;
      state.front = {};
      return {failureReply("every administrator connection is in use"), true};
    }
    state.authenticated = true;
    state.refusedAuth = 0;
    return {std::string(kSuccessReply), false};
  }
  if (state.brake != nullptr) {
    state.brake->refused(state.clientAddress);
    if (!name.empty()) state.brake->refused(name);
  }
  state.authenticated = false;
  state.front = {};
  return failure(++state.refusedAuth >= kMaxRefusedAuth);
}

Answer load(ConnectionState& state, const Request& request) {
  if (!state.authenticated) return failure();
  LoadedFront front = loadFront(request.library);
  if (front.handle == nullptr) return {failureReply(front.error), false};
  state.front = front;
  return {std::string(kSuccessReply), false};
}

Answer execute(ConnectionState& state, Request& request) {
  if (!state.authenticated || state.front.handle == nullptr) return failure();
  int32_t result = 0;
  if (!callFrontExport(state.front, request.function, request.parameters, result)) return failure();
  std::vector<int> all;
  for (size_t i = 1; i <= request.parameters.size(); ++i) all.push_back(static_cast<int>(i));
  return {resultReply(result, request.parameters, all), false};
}

Answer setting(ConnectionState& state, Request& request) {
  if (!state.authenticated) return failure();
  int32_t result = 0;
  std::vector<int> returned;
  std::string refusal;
  if (!runRegistryFunction(request.function, request.parameters, result, returned, refusal))
    return refusal.empty() ? failure() : Answer{failureReply(refusal), false};
  return {resultReply(result, request.parameters, returned), false};
}

bool sendAll(int fd, const std::string& text) {
  size_t sent = 0;
  while (sent < text.size()) {
    ssize_t n = send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

Answer answerRequest(ConnectionState& state, std::string_view text) {
  Request request;
  bool parsed = parseRequest(text, request);
  if (request.method == "QUIT") return {std::nullopt, true};
  if (request.method == "PING") return {std::string(kSuccessReply), false};
  if (!parsed) return failure();
  if (request.method == "AUTH") return authenticate(state, request);
  if (request.method == "LOAD") return load(state, request);
  if (request.method == "EXEC") return execute(state, request);
  if (request.method == "SETTING") return setting(state, request);
  return failure();
}

void serveConnection(int fd, ConnectionState& state, const ConnectionLimits& limits) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point loginDeadline = Clock::now() + std::chrono::milliseconds(limits.loginTimeoutMs);
  std::string pending;
  for (;;) {
    size_t end;
    while ((end = pending.find(kRequestEnd)) != std::string::npos) {
      std::string request = pending.substr(0, end + 7);
      pending.erase(0, end + 7);
      Answer answer = answerRequest(state, request);
      if (answer.reply && !sendAll(fd, *answer.reply)) return;
      if (answer.close) return;
    }
    if (pending.size() > static_cast<size_t>(kMaxRequestLength)) {
      sendAll(fd, kFailureReply);
      return;
    }
    int waitMs = limits.idleTimeoutMs;
    if (!state.authenticated) {
      // A deadline, not an idle time: a stranger trickling bytes gains nothing.
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(loginDeadline - Clock::now()).count();
      if (left <= 0) return;
      if (left < waitMs) waitMs = static_cast<int>(left);
    }
    pollfd entry{fd, POLLIN, 0};
    int ready = poll(&entry, 1, waitMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return;
    if (ready == 0) {
      if (state.authenticated || waitMs == limits.idleTimeoutMs) return;
      continue;  // the login deadline: checked above
    }
    char chunk[8192];
    ssize_t n = recv(fd, chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    pending.append(chunk, static_cast<size_t>(n));
  }
}

}  // namespace zv::radms
