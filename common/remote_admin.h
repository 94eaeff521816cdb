// Client side of remote administration: the host that the caller selected and
// the per-call decision between local work, a remote host and an unreachable
// host. Each library that links the common runtime keeps its own state.
#pragma once

enum RemoteAdminDecision { REMOTE_ADMIN_LOCAL = 0, REMOTE_ADMIN_REMOTE = 1, REMOTE_ADMIN_UNREACHABLE = 2 };

int RemoteAdmin_SetCurrentHost(const char* host);
const char* RemoteAdmin_CurrentHost();
int RemoteAdmin_IsDefaultHostForced();
// libraryName: the calling library's file name, e.g. "ZVAIPO.DLL".
int RemoteAdmin_Open(const char* libraryName);
