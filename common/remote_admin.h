// Client side of remote administration: the host that the caller selected and
// the per-call decision between local work, a remote host and an unreachable
// host. Each library that links the common runtime keeps its own state.
#pragma once

#include <string_view>

enum RemoteAdminDecision { REMOTE_ADMIN_LOCAL = 0, REMOTE_ADMIN_REMOTE = 1, REMOTE_ADMIN_UNREACHABLE = 2 };

// Cut to 1023 characters; an empty name selects this machine. 1.
int RemoteAdmin_SetCurrentHost(const char* host);
// Valid until the next RemoteAdmin_SetCurrentHost.
const char* RemoteAdmin_CurrentHost();
int RemoteAdmin_IsDefaultHostForced();
// libraryName: the calling library's file name, e.g. "ZVAIPO.DLL".
int RemoteAdmin_Open(const char* libraryName);

namespace zv::remote_admin {

// The decisions behind the two calls above, with "is this one of the suite's
// own programs" given by the caller.
bool isDefaultHostForced(bool insideSuiteProgram);
int open(std::string_view libraryName, bool insideSuiteProgram);

}  // namespace zv::remote_admin
