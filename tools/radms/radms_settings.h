// zvradms's settings: where it listens, how many administrators it serves,
// how long an idle connection may stay and how AUTH is guarded, from HKLM
// SOFTWARE\Zelvane\Zelvane\Agents\Remote Admin: `Listen Port` (the
// console's agent page), else `Port`, default 8081; `Inbound Server
// Bindings` ("(All)" every address, else the addresses joined by ";", empty
// loopback only), else `Bind Address`, default 127.0.0.1 so that nothing
// outside the machine reaches it unless configured; `Login Timeout`,
// seconds a connection has from its accept to a good AUTH, default 10;
// `AUTH Failure Limit`, refused AUTHs in a row from one address before it is
// braked, default 5; `AUTH Brake Time`, seconds the brake holds, default
// 300), `Maximum Recv Threads` of Services\Administration (administrator
// connections at once, default 64), and the command line overrides --port,
// --bind, --idle-timeout-ms and --login-timeout-ms.
#pragma once

#include <string>
#include <vector>

#include "common/settings/tables/administration_service.h"
#include "common/settings/tables/remote_admin.h"

namespace zv::radms {

inline constexpr const char* kAgentKey = zv::settings::remote_admin::kKey.data();
inline constexpr const char* kAdministrationKey = zv::settings::administration_service::kKey.data();

struct Settings {
  std::vector<std::string> bindAddresses = {"127.0.0.1"};
  int port = 8081;  // 0: any free port (tests)
  int maxConnections = 64;
  int idleTimeoutMs = 300000;
  int loginTimeoutMs = 10000;
  int authFailureLimit = 5;
  int authBrakeSeconds = 300;
  bool printDigest = false;  // --print-digest: digest of the credentials on standard input
};

// The addresses of an `Inbound Server Bindings` text.
std::vector<std::string> bindingAddresses(const std::string& bindings);

// Registry values, then the command line. False (with a message in error)
// for an unknown option or a bad number.
bool loadSettings(const std::vector<std::string>& arguments, Settings& settings, std::string& error);

}  // namespace zv::radms
