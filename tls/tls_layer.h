// The server side of TLS for the protocol services, over OpenSSL: the
// process's security library, a listener's server credentials (certificate
// and key from the "MY" store folder, found by the "Default SSL Certificate"
// subject), the handshake on an accepted socket, and record receive and send.
//
// One session is never used by two threads at once: every OpenSSL call on a
// connection runs under the connection's lock, while the socket I/O (waiting
// for input, sending records out) runs outside it. The connection thread
// receives while a notification thread may send.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;
typedef struct bio_st BIO;

namespace zv::tls {

struct SecurityLibrary {
  int Initialized = 0;
  void* Module = nullptr;
  int DumpFlag = 0;
};

struct StreamSizes {
  uint32_t Header = 0;
  uint32_t Trailer = 0;
  uint32_t MaximumMessage = 0;
  uint32_t Buffers = 0;
  uint32_t BlockSize = 0;
};

struct ServerCredentials {
  SSL_CTX* Context = nullptr;  // the credentials handle
  char Subject[1024] = {};     // "Default SSL Certificate"
  int ClientAuth = 0;
  int MachineStore = 1;
  uint32_t Protocols = 0;
  StreamSizes Sizes;
  SecurityLibrary* Library = nullptr;
};

struct SSLConnection {
  SSLConnection() = default;
  ~SSLConnection();
  SSLConnection(const SSLConnection&) = delete;
  SSLConnection& operator=(const SSLConnection&) = delete;

  std::mutex Lock;
  std::condition_variable Drained;
  SSL* Session = nullptr;
  BIO* Incoming = nullptr;  // records received, not yet decrypted
  BIO* Outgoing = nullptr;  // records made, not yet sent
  bool Sending = false;     // a thread is sending Outgoing to the socket
  int32_t BufferedBytes = 0;
  int32_t LastStatus = 0;
  int32_t ContextValid = 0;
  ServerCredentials* Credentials = nullptr;
};

constexpr int SSL_CREDENTIALS_FAILED = 1000;
// The largest plaintext of one record.
constexpr int kTlsMaximumMessage = 16384;

int SSL_InitSecurityLibrary(SecurityLibrary* library);
// 1 on success, 1000 on failure (the reason is in the debug log). The subject
// is read from the setting when the credentials' Subject is empty.
int SSL_CreateCredentials(ServerCredentials* credentials, SecurityLibrary* library);
void SSL_FreeCredentials(ServerCredentials* credentials);
// For the listeners of a TLS port: 1 when the credentials are ready; 0 when
// they are not, after an error event (eventSource) that says the port stays
// closed. A TLS port is never served in plaintext.
int SSL_PrepareListenerCredentials(ServerCredentials* credentials, SecurityLibrary* library,
                                   const char* eventSource, int port);

void SSLConnection_Init(SSLConnection* connection, ServerCredentials* credentials);
int SSL_BeginConversation(SSLConnection* connection);
// 1 ready, 0 failed.
int SSL_Handshake(SSLConnection* connection, int socket);
// Plaintext bytes copied (at most size); 0 at close or error.
int SSL_Receive(SSLConnection* connection, int socket, char* buffer, int size);
// The number of plaintext bytes sent; 0 on failure.
int SSL_Send(SSLConnection* connection, int socket, const char* data, int length);
// True when data received already waits to be read (decrypted or not).
bool SSL_HasBufferedInput(SSLConnection* connection);
// Ends the session's TLS state; the caller closes the socket.
void SSLConnection_Clear(SSLConnection* connection);

// The TLS side of an accepted session: set up and handshaken on the socket;
// null (all let go again) when the handshake fails.
std::unique_ptr<SSLConnection> AcceptSessionTls(ServerCredentials* credentials, int socket);

}  // namespace zv::tls
