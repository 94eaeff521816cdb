// The connection thread of one IMAP client: the TLS handshake on a TLS port,
// the session limit, the greeting, and the line loop that assembles CRLF
// command lines from the byte stream (at most 8191 characters a line, 16384
// bytes of input not yet handled) and hands each to the dispatcher, until
// LOGOUT, a failed connection, an over-long line or a receive time-out.
#pragma once

#include <netinet/in.h>

struct SecurityLibrary;
struct ServerCredentials;

// What the accept thread hands over; the connection thread frees it.
struct AcceptedConnection {
  char ClientAddress[16];
  int Socket;
  SecurityLibrary* Security;        // null without TLS
  ServerCredentials* Credentials;   // null: no TLS on this port
  sockaddr_in ClientSocketAddress;
};

void InboundConversationProcedure(AcceptedConnection* connection);
// Starts the connection thread; false when no thread could be started (the
// caller then still owns the block).
bool StartConnectionThread(AcceptedConnection* connection);
