// TLS over OpenSSL with memory BIOs: OpenSSL never touches the socket, so
// the session lock covers only OpenSSL calls and the thread that waits in
// recv() or send() holds no lock. Ciphertext leaves in the order it was made:
// one thread at a time drains the outgoing BIO (Sending), and a sender waits
// until the previous drain is done.
#include "tls/tls_layer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include "common/buffers.h"
#include "common/event_report.h"
#include "common/settings/tables/security.h"
#include "platform/paths.h"
#include "tls/certificate_store.h"
#include "tls/tls_output.h"

namespace zv::tls {

namespace {

// These codes appear only in the debug log; callers of acquireCredentials see no more than true or
// false.
constexpr uint32_t SEC_E_NO_CREDENTIALS = 0x8009030E;
constexpr uint32_t CRYPT_E_NOT_FOUND = 0x80092004;
constexpr uint32_t SEC_E_INTERNAL_ERROR = 0x80090304;
// Limits one recv(), not a record: a record that arrives in parts collects in the Incoming BIO
// until OpenSSL can process it.
constexpr int kReceiveChunk = 16384 + 2048;
const char kTls12Ciphers[] =
    "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:ECDHE-ECDSA-CHACHA20-POLY1305:"
    "ECDHE-RSA-CHACHA20-POLY1305:ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
    "DHE-RSA-AES256-GCM-SHA384:DHE-RSA-CHACHA20-POLY1305:DHE-RSA-AES128-GCM-SHA256";

// When the flags cannot be read the socket counts as blocking, so the callers give up on EAGAIN
// instead of polling.
bool socketNonBlocking(int socket) {
  const int flags = ::fcntl(socket, F_GETFL);
  return flags >= 0 && (flags & O_NONBLOCK);
}

// recv() that waits with poll on a non-blocking socket. On a blocking socket
// EAGAIN means its receive time-out passed, which ends the wait.
ssize_t receiveSome(int socket, char* buffer, size_t size) {
  for (;;) {
    const ssize_t n = ::recv(socket, buffer, size, 0);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    if ((errno == EAGAIN || errno == EWOULDBLOCK) && socketNonBlocking(socket)) {
      pollfd p{socket, POLLIN, 0};
      // What woke poll does not matter, even an error or a hang-up: the next recv() reports it.
      if (::poll(&p, 1, -1) < 0 && errno != EINTR) return -1;
      continue;
    }
    return -1;
  }
}

// As receiveSome, but false (ETIMEDOUT) once the deadline has passed, however
// the client spreads its bytes.
ssize_t receiveBefore(int socket, char* buffer, size_t size, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    // The remaining time is worked out anew on each pass, so neither signals nor single bytes
    // extend it. It is cut to whole milliseconds: less than one left counts as passed.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      errno = ETIMEDOUT;
      return -1;
    }
    pollfd p{socket, POLLIN, 0};
    // The cap keeps the value within poll's int. With 90 s left it waits at most 60 s, loops, and
    // then waits for the other 30 s.
    const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 60000)));
    if (ready < 0 && errno != EINTR) return -1;
    if (ready <= 0) continue;
    // poll can report a socket ready that then has nothing to read. Without MSG_DONTWAIT a
    // blocking socket would then hold the thread past the deadline.
    const ssize_t n = ::recv(socket, buffer, size, MSG_DONTWAIT);
    if (n >= 0) return n;
    if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
    return -1;
  }
}

// Seconds a client has for the whole handshake ("TLS Handshake Timeout").
std::chrono::seconds handshakeDeadline() {
  return std::chrono::seconds(zv::settings::readNumber(zv::settings::security::TLSHandshakeTimeout));
}

// Goes on after partial sends: if the socket takes 6000 of 10000 bytes, the next round offers the
// other 4000. MSG_NOSIGNAL turns a write to a closed connection into an error return, where
// SIGPIPE would end the process by default. After false, part of the data may already have been
// sent.
bool sendAll(int socket, const char* data, size_t length) {
  while (length > 0) {
    const ssize_t n = ::send(socket, data, length, MSG_NOSIGNAL);
    if (n > 0) {
      data += n;
      length -= static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && socketNonBlocking(socket)) {
      pollfd p{socket, POLLOUT, 0};
      if (::poll(&p, 1, -1) < 0 && errno != EINTR) return false;
      continue;
    }
    return false;
  }
  return true;
}

// Sends what OpenSSL has made, outside the lock. When another thread is
// sending already, it takes these bytes along. Returns false when the socket
// failed; sent counts the bytes this call put on the wire.
bool drainOutgoing(SSLConnection* c, std::unique_lock<std::mutex>& lk, int socket, size_t* sent = nullptr) {
  // True here means that the bytes were left to the other thread, not that they were sent.
  if (c->Sending) return true;
  c->Sending = true;
  bool ok = true;
  std::vector<char> bytes;
  // Entered and left with lk held. The test for pending bytes and the clearing of Sending fall
  // into one stretch under the lock, so bytes added by a thread that saw Sending set are still
  // picked up here, unless a send fails.
  while (c->Outgoing && BIO_ctrl_pending(c->Outgoing) > 0) {
    bytes.resize(BIO_ctrl_pending(c->Outgoing));
    const int n = BIO_read(c->Outgoing, bytes.data(), static_cast<int>(bytes.size()));
    if (n <= 0) break;
    // Sending stays true while the lock is open, which keeps a second thread from overtaking these
    // bytes with later ones. TLS records have to arrive in the order they were encrypted.
    lk.unlock();
    ok = sendAll(socket, bytes.data(), static_cast<size_t>(n));
    lk.lock();
    if (!ok) break;
    if (sent) *sent += static_cast<size_t>(n);
  }
  c->Sending = false;
  // Wakes the threads in SSL_Send and SSLConnection_Clear, which wait for Sending to become false.
  c->Drained.notify_all();
  return ok;
}

// Call with the lock held. It counts ciphertext that OpenSSL has not taken in yet, not readable
// plaintext.
void updateBuffered(SSLConnection* c) {
  c->BufferedBytes = c->Incoming ? static_cast<int32_t>(BIO_ctrl_pending(c->Incoming)) : 0;
}

// Builds a complete new context before touching credentials, so that a failure leaves an earlier
// Context in place.
bool acquireCredentials(ServerCredentials* credentials) {
  if (!credentials->Subject[0]) {
    TlsDebugLog("**** Unable to locate a valid certificate matching the name specified!\n");
    return false;
  }
  StoreCertificate found;
  const std::string store = CertificateStoreDirectory();
  switch (FindStoreCertificate(credentials->Subject, store, found)) {
    case CertificateSearch::Found:
      break;
    case CertificateSearch::StoreMissing:
      TlsDebugLog("**** Error 0x%x returned by CertOpenSystemStore\n", zv::path::win32Error(errno));
      return false;
    case CertificateSearch::NotFound:
      TlsDebugLog("**** Error 0x%x returned by CertFindCertificateInStore\n", CRYPT_E_NOT_FOUND);
      return false;
    case CertificateSearch::KeyMissing:
      TlsDebugLog("**** Error 0x%x returned by AcquireCredentialsHandle\n", SEC_E_NO_CREDENTIALS);
      return false;
  }
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  bool ok = ctx != nullptr;
  if (ok) {
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    // TLS 1.2 only with forward secrecy and AEAD; TLS 1.3 suites all are.
    ok = SSL_CTX_set_cipher_list(ctx, kTls12Ciphers) == 1;
    SSL_CTX_set_dh_auto(ctx, 1);
    // Renegotiation would let a read need a write and the other way round.
    SSL_CTX_set_options(ctx, SSL_OP_NO_RENEGOTIATION | SSL_OP_CIPHER_SERVER_PREFERENCE);
    // SSL_CreateCredentials sets ClientAuth to 0 before it calls this, so its contexts ask clients
    // for no certificate.
    SSL_CTX_set_verify(ctx, credentials->ClientAuth ? SSL_VERIFY_PEER : SSL_VERIFY_NONE, nullptr);
    // The certificate goes in first: the key is checked against it, and the chain certificates
    // below are attached to it. The context takes references of its own, so found may release its
    // own on return.
    ok = ok && SSL_CTX_use_certificate(ctx, found.Certificate) == 1 && SSL_CTX_use_PrivateKey(ctx, found.Key) == 1 &&
         SSL_CTX_check_private_key(ctx) == 1;
    for (int i = 0; ok && found.Chain && i < sk_X509_num(found.Chain); ++i)
      ok = SSL_CTX_add1_chain_cert(ctx, sk_X509_value(found.Chain, i)) == 1;
  }
  if (!ok) {
    TlsDebugLog("**** Error 0x%x returned by AcquireCredentialsHandle\n", SEC_E_INTERNAL_ERROR);
    if (ctx) SSL_CTX_free(ctx);
    ERR_clear_error();
    return false;
  }
  // Sessions made from the old context hold their own reference to it, so replacing it does not
  // disturb open connections.
  if (credentials->Context) SSL_CTX_free(credentials->Context);
  credentials->Context = ctx;
  return true;
}

}  // namespace

// SSL_free also frees both BIOs, since SSL_set_bio handed them to the session. Freeing Incoming or
// Outgoing here as well would be a double free.
SSLConnection::~SSLConnection() {
  if (Session) SSL_free(Session);
}

int SSL_InitSecurityLibrary(SecurityLibrary* library) {
  *library = SecurityLibrary{};
  if (OPENSSL_init_ssl(0, nullptr) != 1) {
    TlsDebugLog("Error 0x%x loading %s.\n", static_cast<unsigned>(ERR_get_error()), "libssl");
    TlsConsolePrint("Error initializing the security library\n");
    return 0;
  }
  library->Initialized = 1;
  return 1;
}

// An empty Subject is filled from the setting and stays filled, so a later call with the same
// object uses that name and does not read the setting again.
int SSL_CreateCredentials(ServerCredentials* credentials, SecurityLibrary* library) {
  if (!credentials->Subject[0]) {
    const std::string subject = zv::settings::readText(zv::settings::security::DefaultSSLCertificate);
    SafeStrCopy(credentials->Subject, subject.c_str(), sizeof credentials->Subject);
  }
  credentials->ClientAuth = 0;
  credentials->MachineStore = 1;
  credentials->Protocols = 0;
  credentials->Library = library;
  if (library) library->DumpFlag = 1;
  if (!acquireCredentials(credentials)) {
    TlsDebugLog("**** Error creating credentials object for SSL session\n");
    return SSL_CREDENTIALS_FAILED;
  }
  return 1;
}

// Clearing the pointer makes a second call harmless and lets SSL_Handshake refuse a connection
// that still refers to these credentials.
void SSL_FreeCredentials(ServerCredentials* credentials) {
  if (credentials->Context) SSL_CTX_free(credentials->Context);
  credentials->Context = nullptr;
}

int SSL_PrepareListenerCredentials(ServerCredentials* credentials, SecurityLibrary* library, const char* eventSource,
                                   int port) {
  // Compare with 1: failure is a code of its own, SSL_CREDENTIALS_FAILED.
  if (SSL_CreateCredentials(credentials, library) == 1) return 1;
  char text[1400];
  std::snprintf(text, sizeof text,
                "Unable to locate or bind to certificate with name \"%s\". The TLS port (%d) is not opened.\n",
                credentials->Subject, port);
  // The text goes in as an argument, not as the format, because a percent sign in the subject
  // would otherwise be read as a conversion.
  TlsDebugLog("%s", text);
  ReportEventLog(EVENTLOG_ERROR_TYPE_CODE, eventSource ? eventSource : "", "", 1073741827u, text);
  return 0;
}

// Stores the pointer without taking ownership: the credentials have to outlive the connection's
// use of them, up to SSLConnection_Clear. Call it before SSL_Handshake, which fails without
// credentials.
void SSLConnection_Init(SSLConnection* connection, ServerCredentials* credentials) {
  std::lock_guard<std::mutex> guard(connection->Lock);
  connection->Credentials = credentials;
  connection->ContextValid = 0;
  connection->BufferedBytes = 0;
}

int SSL_BeginConversation(SSLConnection* connection) {
  TlsDebugLog("Initializing SSL Conversation\n");
  std::lock_guard<std::mutex> guard(connection->Lock);
  connection->ContextValid = 0;
  return 1;
}

// Lets OpenSSL make a step, sends what that step produced, then feeds it what the client sends,
// until the handshake is finished or fails. Returns 1 or 0, and ContextValid becomes 1 only at the
// end, so SSL_Receive and SSL_Send return 0 before that.
int SSL_Handshake(SSLConnection* c, int socket) {
  std::unique_lock<std::mutex> lk(c->Lock);
  c->ContextValid = 0;
  c->BufferedBytes = 0;
  // A connection object may be used for another handshake. The old BIOs go with the old session,
  // so their pointers are reset along with it.
  if (c->Session) {
    SSL_free(c->Session);
    c->Session = nullptr;
    c->Incoming = c->Outgoing = nullptr;
  }
  bool ok = c->Credentials && c->Credentials->Context;
  if (ok) {
    c->Session = SSL_new(c->Credentials->Context);
    c->Incoming = BIO_new(BIO_s_mem());
    c->Outgoing = BIO_new(BIO_s_mem());
    ok = c->Session && c->Incoming && c->Outgoing;
    if (ok) {
      // An empty input BIO means "wait for more", not end of file.
      BIO_set_mem_eof_return(c->Incoming, -1);
      // From here the session owns both BIOs. The other branch has to free the three objects one
      // by one because this hand-over did not take place.
      SSL_set_bio(c->Session, c->Incoming, c->Outgoing);
      SSL_set_accept_state(c->Session);
    } else {
      if (c->Incoming) BIO_free(c->Incoming);
      if (c->Outgoing) BIO_free(c->Outgoing);
      if (c->Session) SSL_free(c->Session);
      c->Session = nullptr;
      c->Incoming = c->Outgoing = nullptr;
    }
  }
  std::vector<char> buffer(kReceiveChunk);
  // A client that trickles its handshake must not hold the thread.
  const auto deadline = std::chrono::steady_clock::now() + handshakeDeadline();
  while (ok) {
    ERR_clear_error();
    const int rc = SSL_do_handshake(c->Session);
    // SSL_get_error looks at the thread's error queue, which is why the queue is cleared before
    // the step and the result is read before any other OpenSSL call.
    const int error = SSL_get_error(c->Session, rc);
    size_t sent = 0;
    // Draining comes before the result is looked at. The step that returns 1 may have made the
    // last bytes the client waits for, and a failed step may have made the alert that tells the
    // client why.
    const bool drained = drainOutgoing(c, lk, socket, &sent);
    if (sent > 0) TlsDebugLog("Send %d handshake bytes to client\n", static_cast<int>(sent));
    if (!drained) {
      ok = false;
      break;
    }
    if (rc == 1) break;
    if (error != SSL_ERROR_WANT_READ) {
      const unsigned long code = ERR_peek_last_error();
      // Keeps the SSL_get_error class, whereas the log prefers the more detailed code from the
      // queue.
      c->LastStatus = error;
      TlsDebugLog("Accept Security Context Failed with error code %lx\n", code ? code : static_cast<unsigned long>(error));
      ok = false;
      break;
    }
    lk.unlock();
    const ssize_t n = receiveBefore(socket, buffer.data(), buffer.size(), deadline);
    // Saved at once, since taking the lock may change errno.
    const int savedErrno = errno;
    lk.lock();
    // Zero means that the client closed the connection in mid-handshake; it fails like an error
    // but gets no recv line in the log.
    if (n <= 0) {
      if (n < 0 && savedErrno == ETIMEDOUT)
        TlsDebugLog("SSL handshake not completed in time: the connection is closed.\n");
      else if (n < 0)
        TlsDebugLog("SSL recv failed: %d.\n", static_cast<int>(zv::path::win32Error(savedErrno)));
      ok = false;
      break;
    }
    TlsDebugLog("Received %d (handshake) bytes from client\n", static_cast<int>(n));
    BIO_write(c->Incoming, buffer.data(), static_cast<int>(n));
  }
  ERR_clear_error();
  if (!ok) {
    TlsDebugLog("SSL_Handshake ->Negotiation Failed:: Could not connect\n");
    return 0;
  }
  c->ContextValid = 1;
  // The last receive may have brought application data along with the end of the handshake. It
  // waits in Incoming, and the socket will not report it again.
  updateBuffered(c);
  // Upper bounds of the record framing: header, the largest expansion TLS
  // allows, and the largest plaintext of a record.
  StreamSizes& sizes = c->Credentials->Sizes;
  // Stored in the shared credentials, not in the connection; each handshake writes the same
  // values. SSL_Send takes its piece size from them.
  sizes.Header = 5;
  sizes.Trailer = 256;
  sizes.MaximumMessage = kTlsMaximumMessage;
  sizes.Buffers = 4;
  sizes.BlockSize = 16;
  return 1;
}

// Returns as soon as some plaintext is there, often less than size. A result of 0 covers an
// orderly close, a socket error, a receive time-out and a decryption failure alike.
int SSL_Receive(SSLConnection* c, int socket, char* buffer, int size) {
  if (!c || size <= 0) return 0;
  std::unique_lock<std::mutex> lk(c->Lock);
  if (!c->ContextValid || !c->Session) return 0;
  std::vector<char> netBuffer;
  for (;;) {
    ERR_clear_error();
    const int rc = SSL_read(c->Session, buffer, size);
    const int error = rc > 0 ? SSL_ERROR_NONE : SSL_get_error(c->Session, rc);
    // Reading may make records of its own (alerts, key update replies).
    if (BIO_ctrl_pending(c->Outgoing) > 0) drainOutgoing(c, lk, socket);
    updateBuffered(c);
    if (rc > 0) return rc;
    // The peer has sent its TLS close notice, which is an orderly end and is not logged.
    if (error == SSL_ERROR_ZERO_RETURN) return 0;
    if (error != SSL_ERROR_WANT_READ) {
      const unsigned long code = ERR_peek_last_error();
      c->LastStatus = error;
      TlsDebugLog("Couldn't decrypt, error %lx\n", code ? code : static_cast<unsigned long>(error));
      ERR_clear_error();
      return 0;
    }
    // Allocated only once the socket is really needed; a call served from buffered data does
    // without it.
    if (netBuffer.empty()) netBuffer.resize(kReceiveChunk);
    // The wait can last as long as the client is silent. With the lock open, SSL_Send can go on
    // meanwhile on another thread.
    lk.unlock();
    const ssize_t n = receiveSome(socket, netBuffer.data(), netBuffer.size());
    const int savedErrno = errno;
    lk.lock();
    if (n <= 0) {
      if (n < 0) TlsDebugLog("SSL recv failed: %d\n", static_cast<int>(zv::path::win32Error(savedErrno)));
      return 0;
    }
    // SSLConnection_Clear may have run during the wait and freed the session together with
    // Incoming.
    if (!c->Session) return 0;
    BIO_write(c->Incoming, netBuffer.data(), static_cast<int>(n));
  }
}

// Ask this before waiting on the socket: data already taken from it no longer makes poll report it
// readable. True does not promise plaintext, because Incoming may hold just part of a record, and
// SSL_Receive then still waits for the rest.
bool SSL_HasBufferedInput(SSLConnection* c) {
  if (!c) return false;
  std::lock_guard<std::mutex> lk(c->Lock);
  if (!c->Session) return false;
  return SSL_pending(c->Session) > 0 || (c->Incoming && BIO_ctrl_pending(c->Incoming) > 0);
}

int SSL_Send(SSLConnection* c, int socket, const char* data, int length) {
  if (!c || length <= 0) return 0;
  std::unique_lock<std::mutex> lk(c->Lock);
  // The state is checked after the wait, not before: waiting releases the lock, and the session
  // may be cleared in that time.
  c->Drained.wait(lk, [c] { return !c->Sending; });
  if (!c->ContextValid || !c->Session) return 0;
  const int header = static_cast<int>(c->Credentials ? c->Credentials->Sizes.Header : 5);
  const int maximum = static_cast<int>(c->Credentials && c->Credentials->Sizes.MaximumMessage
                                           ? c->Credentials->Sizes.MaximumMessage
                                           : kTlsMaximumMessage);
  // With a header of 5 the first limit is 32762. If the maximum were 16384, a length of 40000
  // would go out as 16384, 16384 and 7232 bytes, each encrypted and sent before the next.
  const int piece = std::min(32767 - header, maximum);
  for (int offset = 0; offset < length; offset += piece) {
    const int n = std::min(piece, length - offset);
    ERR_clear_error();
    // The memory BIO takes whatever is written, so a slow client does not stop this call; it makes
    // the drain below wait instead. Partial writes are not enabled, so success means that the
    // whole piece was encrypted.
    const int rc = SSL_write(c->Session, data + offset, n);
    if (rc <= 0) {
      const unsigned long code = ERR_peek_last_error();
      TlsDebugLog(" EncryptMessage failed with %#lx\n", code ? code : static_cast<unsigned long>(rc));
      ERR_clear_error();
      return 0;
    }
    // A receiver may have started draining while this thread waited for the lock.
    c->Drained.wait(lk, [c] { return !c->Sending; });
    // Sending is false and the lock is held here, so this call drains for itself instead of
    // leaving the bytes to another thread.
    if (!drainOutgoing(c, lk, socket)) {
      TlsConsolePrint("send failed: %ld, Command size=%d\n", static_cast<long>(zv::path::win32Error(errno)),
                      length);
      return 0;
    }
  }
  return length;
}

// Waits for a running drain, because that thread still uses the connection once its send returns.
// Credentials is reset too, so another handshake needs SSLConnection_Init first.
void SSLConnection_Clear(SSLConnection* c) {
  std::unique_lock<std::mutex> lk(c->Lock);
  c->Drained.wait(lk, [c] { return !c->Sending; });
  if (c->Session) SSL_free(c->Session);
  c->Session = nullptr;
  c->Incoming = c->Outgoing = nullptr;
  c->ContextValid = 0;
  c->BufferedBytes = 0;
  c->Credentials = nullptr;
}

// Returns a connection ready for SSL_Receive and SSL_Send, or null when the handshake failed. The
// socket is not closed here in either case, and the credentials must stay alive while the
// connection uses them.
std::unique_ptr<SSLConnection> AcceptSessionTls(ServerCredentials* credentials, int socket) {
  auto tls = std::make_unique<SSLConnection>();
  SSLConnection_Init(tls.get(), credentials);
  SSL_BeginConversation(tls.get());
  if (SSL_Handshake(tls.get(), socket)) return tls;
  SSLConnection_Clear(tls.get());
  return nullptr;
}

}  // namespace zv::tls
