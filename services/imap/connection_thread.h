// The connection thread of one IMAP client: the TLS handshake on a TLS port,
// the session limit, the greeting, and the line loop that assembles CRLF
// command lines from the byte stream (at most 8191 characters a line, 16384
// bytes of input not yet handled) and hands each to the dispatcher, until
// LOGOUT, a failed connection, an over-long line or a receive time-out.
#pragma once

#include "services/framework/service_listener.h"
#include "services/framework/session_registry.h"

namespace zv::imap {

// The running connection threads of the process.
zv::svc::SessionRegistry& IMAPSessions();

// Runs one client on the calling thread through the framework's session
// host and frees the block.
void InboundConversationProcedure(zv::svc::AcceptedClient* connection);
// Hands the client to a connection thread; false when no thread could be
// started (the caller then still owns the block).
bool StartConnectionThread(zv::svc::AcceptedClient* connection);

}  // namespace zv::imap
