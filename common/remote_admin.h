// Client side of remote administration: the host that the caller selected,
// the per-call decision between local work, a remote host and an unreachable
// host, and the one authenticated connection to that host (AUTH, LOAD, PING,
// QUIT). Each library that links the common runtime keeps its own state.
//
// The host table lives in HKCU under
// Software\Zelvane\Zelvane\Administration\Hosts\<host name>: `Address`
// (required), `Port` (8081 when absent; ZELVANE_REMOTE_ADMIN_DEFAULT_PORT
// overrides that, for tests), `Credentials` (kept scrambled, sent in clear;
// remote_hosts.h) and `Authentication Protocol` (sent as stored). Replies are awaited at most 60000 ms;
// ZELVANE_REMOTE_ADMIN_TIMEOUT_MS overrides that (tests).
#pragma once

#include <mutex>
#include <string_view>

struct sockaddr_in;

enum RemoteAdminDecision { REMOTE_ADMIN_LOCAL = 0, REMOTE_ADMIN_REMOTE = 1, REMOTE_ADMIN_UNREACHABLE = 2 };

// Cut to 1023 characters; an empty name selects this machine. 1.
int RemoteAdmin_SetCurrentHost(const char* host);
// Valid until the next RemoteAdmin_SetCurrentHost.
const char* RemoteAdmin_CurrentHost();
int RemoteAdmin_IsDefaultHostForced();
// libraryName: the calling library's file name, e.g. "ZVAIPO.DLL"; "" when
// the call needs no library on the host.
int RemoteAdmin_Open(const char* libraryName);
// Why the last RemoteAdmin_Open could not use the host ("" when it could):
// copied into out (cut to size - 1); the length copied.
int RemoteAdmin_LastFailure(char* out, int size);

// The steps of the session, each on this library's connection.
int RemoteAdmin_Connect();                               // 1 connected, 0 failed
int RemoteAdmin_Authenticate(const char* libraryName);   // 1 authenticated (and loaded)
int RemoteAdmin_LoadLibrary(const char* libraryName);    // 1 on the success status
int RemoteAdmin_Ping();                                  // 1 when the host answers anything
void RemoteAdmin_Quit();                                 // QUIT, then close
// Closes the connection without QUIT (a front's unload).
void RemoteAdmin_Close();
// IPv4 address of the first resolution and the port, in network order; 0 when
// the name does not resolve.
int ResolveHostAddress(sockaddr_in* address, const char* hostName, int port);

namespace zv::remote_admin {

// The decisions behind the two calls above, with "is this one of the suite's
// own programs" given by the caller.
bool isDefaultHostForced(bool insideSuiteProgram);
int open(std::string_view libraryName, bool insideSuiteProgram);

// This library's session lock. It is recursive: a caller that holds it from
// the decision through its exchange still calls the routines above, which
// take it as well.
std::unique_lock<std::recursive_mutex> lockSession();

// The connection's socket, or -1; for the request layer only.
int connectionSocket();
// The port of a host entry without one.
inline constexpr int kDefaultPort = 8081;
// kDefaultPort, or the override.
int defaultPort();
// Receive time-out in milliseconds (60000, or the override).
int receiveTimeoutMs();
// Sends all of text; false on an error or when nothing could be sent.
bool sendText(std::string_view text);
// AUTH on this library's connection with the selected host entry's
// credentials (unscrambled): Accepted on the success status, Refused on any
// other reply of the protocol ("<DATA>...</DATA>") or credentials too long
// to send, NoAnswer when nothing of the protocol came back.
enum class AuthAnswer { Accepted, Refused, NoAnswer };
AuthAnswer authenticateConnection();
// Receives one reply into buffer (at most bufferSize - 1 bytes, terminated):
// until "</DATA>" has arrived, the buffer is full, the peer closed or the
// time-out ran out. The byte count; 0 when nothing arrived or on an error.
// A reply that did not end with "</DATA>" leaves the connection stale: it
// takes nothing but QUIT any more, and the next call sets the session up anew.
int receiveReply(char* buffer, int bufferSize);

}  // namespace zv::remote_admin
