// One client connection of zvradms: what it has been granted (AUTH, then
// LOAD of one front) and the answer to each request. EXEC needs AUTH and
// LOAD, SETTING needs AUTH; every refusal is answered with the FAILURE
// status, most with the reason beside it. Three refused AUTHs end the
// connection; an address whose AUTHs are braked has the connection ended at
// its next AUTH. Until a good AUTH a connection has a short deadline from
// its accept, and only a good AUTH takes one of the administrator slots.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "tools/radms/radms_auth_brake.h"
#include "tools/radms/radms_fronts.h"

namespace zv::radms {

struct ConnectionState {
  bool authenticated = false;
  int refusedAuth = 0;
  LoadedFront front;
  std::string clientAddress;
  AuthBrake* brake = nullptr;  // none: AUTH is not braked
  // Takes an administrator slot for the connection (true when it holds one
  // afterwards); none: every good AUTH is let in.
  std::function<bool()> admit;
};

struct Answer {
  std::optional<std::string> reply;  // nothing for QUIT
  bool close = false;
};

Answer answerRequest(ConnectionState& state, std::string_view request);

struct ConnectionLimits {
  int idleTimeoutMs = 300000;  // between requests
  int loginTimeoutMs = 10000;  // from the accept until a good AUTH
};

// Serves one accepted socket until QUIT, the peer closing, an idle time-out,
// the login deadline without a good AUTH, or a request that grows beyond
// kMaxRequestLength.
void serveConnection(int fd, ConnectionState& state, const ConnectionLimits& limits);

}  // namespace zv::radms
