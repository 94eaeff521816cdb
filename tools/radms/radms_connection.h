// One client connection of zvradms: what it has been granted (AUTH, then
// LOAD of one front) and the answer to each request. EXEC needs AUTH and
// LOAD, SETTING needs AUTH; every refusal is answered with the FAILURE
// status. Three refused AUTHs end the connection.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tools/radms/radms_fronts.h"

namespace zv::radms {

struct ConnectionState {
  bool authenticated = false;
  int refusedAuth = 0;
  LoadedFront front;
};

struct Answer {
  std::optional<std::string> reply;  // nothing for QUIT
  bool close = false;
};

Answer answerRequest(ConnectionState& state, std::string_view request);

// Serves one accepted socket until QUIT, the peer closing, an idle time-out
// or a request that grows beyond kMaxRequestLength.
void serveConnection(int fd, int idleTimeoutMs);

}  // namespace zv::radms
