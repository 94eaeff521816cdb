// The two raw I/O calls of every protocol session: through TLS when the
// session has an SSLConnection, else the plain socket. The templates take any
// session record with an SSLConnection field.
#pragma once

#include "tls/tls_layer.h"

namespace zv::svc {

constexpr int SOCKET_ERROR = -1;

// Bytes received, 0 at close, SOCKET_ERROR on error.
int Session_Recv(zv::tls::SSLConnection* ssl, int socket, char* buffer, int size, int flags);
// Bytes sent or SOCKET_ERROR. A plain send goes out whole.
int Session_Send(zv::tls::SSLConnection* ssl, int socket, const char* data, int length, int flags);

// 1 when input waits on the session (buffered by TLS or on the socket),
// 0 when none came within timeoutMs, SOCKET_ERROR when the wait failed.
int Session_WaitInput(zv::tls::SSLConnection* ssl, int socket, int timeoutMs);

template <typename Session>
int Session_Recv(Session* session, int socket, char* buffer, int size, int flags) {
  return Session_Recv(session ? session->SSLConnection : nullptr, socket, buffer, size, flags);
}

template <typename Session>
int Session_Send(Session* session, int socket, const char* data, int length, int flags) {
  return Session_Send(session ? session->SSLConnection : nullptr, socket, data, length, flags);
}

}  // namespace zv::svc
