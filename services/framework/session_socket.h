// Socket settings and facts of one protocol session's connection, so the
// services keep no socket code of their own.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zv::svc {

// The local dotted address and port of a connected socket; false (nothing
// changed) when the socket has none.
bool SessionLocalAddress(int socket, char* address, size_t size, int* port);
// SO_RCVTIMEO; false when it could not be set.
bool SetSessionReceiveTimeout(int socket, uint64_t milliseconds);
// SO_SNDTIMEO.
bool SetSessionSendTimeout(int socket, uint64_t milliseconds);
// Replies go out whole: nothing to gain from holding back a last piece.
void SetSessionNoDelay(int socket);
// While corked, small writes wait to be sent together with what follows;
// uncorking sends what waits at once.
void SetSessionCork(int socket, bool corked);
// Acknowledges what has arrived at once instead of after the delayed-ACK
// time: a client that holds back its next small piece until the last one
// is acknowledged sends it without waiting.
void AcknowledgeSessionData(int socket);
// SO_SNDBUF of the socket, 0 when it cannot be read.
int SessionSendBufferSize(int socket);
// The client has gone: the connection failed or was reset, or the client
// closed it and nothing it sent is left to read (with TLS, whatever is
// left is its closing alert). A command that runs long asks between steps,
// so that the work of a client that left ends with it.
bool SessionPeerGone(int socket, bool tls);
void CloseSessionSocket(int socket);
// Wakes a thread blocked in a receive on the socket.
void ShutdownSessionSocket(int socket);

}  // namespace zv::svc
