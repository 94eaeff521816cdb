// zvradms's settings: where it listens, how long an idle connection may
// stay and how AUTH is guarded, from HKLM
// SOFTWARE\Zelvane\Zelvane\Agents\Remote Admin (`Port`, default 8081;
// `Bind Address`, default 127.0.0.1 so that nothing outside the machine
// reaches it unless configured; `Login Timeout`, seconds a connection has
// from its accept to a good AUTH, default 10; `AUTH Failure Limit`, refused
// AUTHs in a row from one address before it is braked, default 5;
// `AUTH Brake Time`, seconds the brake holds, default 300) and the command
// line overrides --port, --bind, --idle-timeout-ms and --login-timeout-ms.
#pragma once

#include <string>
#include <vector>

namespace zv::radms {

inline constexpr const char* kAgentKey = "SOFTWARE\\Zelvane\\Zelvane\\Agents\\Remote Admin";

struct Settings {
  std::string bindAddress = "127.0.0.1";
  int port = 8081;  // 0: any free port (tests)
  int idleTimeoutMs = 300000;
  int loginTimeoutMs = 10000;
  int authFailureLimit = 5;
  int authBrakeSeconds = 300;
  bool printDigest = false;  // --print-digest: digest of the credentials on standard input
};

// Registry values, then the command line. False (with a message in error)
// for an unknown option or a bad number.
bool loadSettings(const std::vector<std::string>& arguments, Settings& settings, std::string& error);

}  // namespace zv::radms
