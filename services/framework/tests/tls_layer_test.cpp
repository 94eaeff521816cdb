// The TLS layer over loopback with a real OpenSSL client: credentials from
// the certificate store folder, the handshake (also with the client's first
// message split over two segments), data both ways while a second thread
// sends, a record larger than the caller's buffer, the close alert, and the
// record sizes of a large send. A TLS port without its certificate stays
// closed.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "platform/eventlog.h"
#include "platform/registry.h"
#include "tls/tls_layer.h"
#include "services/runtime/framework_output.h"
#include "services/framework/session_io.h"
#include "services/framework/tests/test_support.h"

using namespace zv::tls;

using namespace zv::runtime;
using namespace zv::svc;

namespace {

// Runs the server side of the TLS layer inside the test process against OpenSSL clients on
// loopback. The fixture's tests share one certificate folder and one SecurityLibrary, while the
// listener and credentials_ are new for each test. Typically a test creates credentials, runs
// serveHandshake on a second thread while the client connects, joins that thread, and then moves
// data over the connection. What happened inside the layer is read back from the debug text
// gathered by captureDebug and from the event log. The last test uses a plain socket pair without
// TLS.
constexpr const char* kSecurityKey = "SOFTWARE\\Zelvane\\Zelvane\\Security";
constexpr const char* kSubject = "mail.test.example";
// Neither subject is part of the other, so a search by subject text can tell the two server
// certificates apart.
constexpr const char* kRsaSubject = "rsa.test.example";

// Guards g_debug, which server threads append to while the test thread polls or empties it.
std::mutex g_debugLock;
std::string g_debug;
void captureDebug(const char* text) {
  std::lock_guard<std::mutex> guard(g_debugLock);
  g_debug += text;
}
// Leaves the text in place, so it can be polled while the server runs and the same line can still
// be checked later through takeDebug.
bool debugHas(const std::string& line) {
  std::lock_guard<std::mutex> guard(g_debugLock);
  return g_debug.find(line) != std::string::npos;
}
// Swapping under the lock hands over the text and empties the buffer in one step, so a line
// written by another thread lands either in this result or in the next.
std::string takeDebug() {
  std::lock_guard<std::mutex> guard(g_debugLock);
  std::string out;
  out.swap(g_debug);
  return out;
}

// An elliptic curve key, which suits the ECDSA suites. The caller frees it.
EVP_PKEY* newKey() { return EVP_EC_gen("P-256"); }

// Builds a self-signed certificate: issuer and subject are the same name, and the key signs
// itself. The caller owns the result and keeps ownership of the key.
X509* newCertificate(EVP_PKEY* key, const std::string& commonName) {
  X509* cert = X509_new();
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  // Validity starts a minute in the past, so a small clock difference does not make the
  // certificate look not yet valid.
  X509_gmtime_adj(X509_getm_notBefore(cert), -60);
  X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Zelvane Tests"), -1,
                             -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName.c_str()), -1,
                             -1, 0);
  // The name is copied here, so O and CN must already be in the subject.
  X509_set_issuer_name(cert, name);
  // Signing comes last because the signature covers the fields set above; changing one afterwards
  // would invalidate it.
  X509_sign(cert, key, EVP_sha256());
  return cert;
}

// A null certificate or key leaves that part out, which lets the store hold them in separate files
// or together.
void writePem(const std::string& path, X509* cert, EVP_PKEY* key) {
  FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_TRUE(f);
  if (cert) PEM_write_X509(f, cert);
  if (key) PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
  std::fclose(f);
}

// The store: a CA-like certificate of a similar name without a key comes
// first; the server certificate and its key sit in separate files.
void makeStore(const std::string& folder) {
  ::mkdir(folder.c_str(), 0755);
  EVP_PKEY* caKey = newKey();
  X509* ca = newCertificate(caKey, std::string(kSubject) + " CA");
  // No key is written for this one. A search for kSubject that settled for the first match in file
  // order would take it and have nothing to sign with. The search for "test.example CA" in the
  // credentials test matches this certificate alone and is expected to fail for lack of a key.
  writePem(folder + "/a-authority.pem", ca, nullptr);
  EVP_PKEY* key = newKey();
  X509* cert = newCertificate(key, kSubject);
  writePem(folder + "/b-server.crt", cert, nullptr);
  // The base names differ, so this key cannot be paired with its certificate by file name.
  writePem(folder + "/c-server.key", nullptr, key);
  // An RSA certificate too, for the suites whose key exchange is RSA.
  EVP_PKEY* rsaKey = EVP_RSA_gen(2048);
  X509* rsa = newCertificate(rsaKey, kRsaSubject);
  // Certificate and key share one file here, the other layout the store has to cope with.
  writePem(folder + "/d-rsa.pem", rsa, rsaKey);
  X509_free(rsa);
  EVP_PKEY_free(rsaKey);
  X509_free(ca);
  X509_free(cert);
  EVP_PKEY_free(caKey);
  EVP_PKEY_free(key);
}

// The framework makes a new fixture object for each test, so listener_, port_ and credentials_
// start fresh, while the static library_ is set up once and serves the whole suite. Tests that
// fill credentials_ can leave the freeing to TearDown, which also runs after a failed assertion.
class TlsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Installed before the library starts, so debug text from its start is captured as well.
    SetFrameworkDebugLogWriter(captureDebug);
    makeStore(testsupport::homePath("certs"));
    ASSERT_EQ(SSL_InitSecurityLibrary(&library_), 1);
  }
  static void TearDownTestSuite() { SetFrameworkDebugLogWriter(nullptr); }

  void SetUp() override {
    // Tests change these values and leave them changed: the credentials test ends with a store
    // folder that does not exist. Both are therefore put back before each test.
    zv::reg::setString(zv::reg::Hive::LocalMachine, kSecurityKey, "Default SSL Certificate", kSubject);
    zv::reg::deleteValue(zv::reg::Hive::LocalMachine, kSecurityKey, "Certificate Store Directory");
    takeDebug();
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in addr is still 0, so the system picks a free one. getsockname reads it back
    // below, and connectClient uses it.
    ASSERT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener_, 5), 0);
    socklen_t len = sizeof addr;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
  }
  void TearDown() override {
    if (listener_ >= 0) ::close(listener_);
    // Also runs after tests that used local credentials and left credentials_ untouched, so
    // freeing an unused object has to work.
    SSL_FreeCredentials(&credentials_);
  }

  // Returns a connected socket that the caller closes. The connection can complete before the
  // server calls accept, because the listener queues it.
  int connectClient() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port_));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    return fd;
  }

  // Accepts one connection and runs the handshake on it.
  void serveHandshake(int& socket, SSLConnection& connection, int& result) {
    // Waits here until a client connects. The results go out through the reference parameters, so
    // a test that runs this on another thread must join it before reading them.
    socket = ::accept(listener_, nullptr, nullptr);
    // The order matters: the connection is first tied to the credentials, then the conversation is
    // begun, and then the handshake uses the socket. result becomes 1 on success and 0 on failure.
    SSLConnection_Init(&connection, &credentials_);
    SSL_BeginConversation(&connection);
    result = SSL_Handshake(&connection, socket);
  }

  // Verification is off because the test certificates are self-signed and no client here trusts
  // them.
  static SSL_CTX* clientContext() {
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr);
    return ctx;
  }

  static SecurityLibrary library_;
  ServerCredentials credentials_;
  int listener_ = -1;
  int port_ = 0;
};

SecurityLibrary TlsTest::library_;

TEST_F(TlsTest, CredentialsComeFromTheStoreBySubjectText) {
  // The rows that succeed show that case is ignored and that any part of the subject can match,
  // the organization included. The rows that fail stop at different points, and each expects its
  // own debug line, so an error reported from the wrong step is noticed.
  const struct {
    const char* subject;
    const char* storeDirectory;  // null: the default <home>/certs
    int result;
    const char* debugLine;
  } cases[] = {
      {kSubject, nullptr, 1, ""},
      {"MAIL.TEST.EXAMPLE", nullptr, 1, ""},
      {"O=Zelvane Tests", nullptr, 1, ""},
      {"", nullptr, 1000, "**** Unable to locate a valid certificate matching the name specified!\n"},
      {"other.example", nullptr, 1000, "**** Error 0x80092004 returned by CertFindCertificateInStore\n"},
      {"test.example CA", nullptr, 1000, "**** Error 0x8009030e returned by AcquireCredentialsHandle\n"},
      {kSubject, "/nonexistent/certs", 1000, "**** Error 0x2 returned by CertOpenSystemStore\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.subject);
    zv::reg::setString(zv::reg::Hive::LocalMachine, kSecurityKey, "Default SSL Certificate", c.subject);
    if (c.storeDirectory)
      zv::reg::setString(zv::reg::Hive::LocalMachine, kSecurityKey, "Certificate Store Directory", c.storeDirectory);
    else
      zv::reg::deleteValue(zv::reg::Hive::LocalMachine, kSecurityKey, "Certificate Store Directory");
    // A new object for each row, so a Context from an earlier success cannot be mistaken for this
    // row's result.
    ServerCredentials credentials;
    EXPECT_EQ(SSL_CreateCredentials(&credentials, &library_), c.result);
    // Emptied on each round, so the comparisons below see this row's text alone. A success must
    // write nothing.
    const std::string debug = takeDebug();
    if (c.result == 1) {
      EXPECT_NE(credentials.Context, nullptr);
      EXPECT_EQ(debug, "");
    } else {
      EXPECT_EQ(credentials.Context, nullptr);
      // A failure writes two lines: the one for its cause, then a closing line common to all
      // failures.
      EXPECT_EQ(debug, std::string(c.debugLine) + "**** Error creating credentials object for SSL session\n");
    }
    SSL_FreeCredentials(&credentials);
  }
}

TEST_F(TlsTest, ATlsPortWithoutItsCertificateStaysClosed) {
  zv::reg::setString(zv::reg::Hive::LocalMachine, kSecurityKey, "Default SSL Certificate", "missing.example");
  const size_t before = zv::eventlog::readEvents().size();
  ServerCredentials credentials;
  EXPECT_EQ(SSL_PrepareListenerCredentials(&credentials, &library_, "ZVIMAPS", 993), 0);
  const auto events = zv::eventlog::readEvents();
  // Checked with ASSERT because back() on an empty list would be undefined.
  ASSERT_EQ(events.size(), before + 1);
  EXPECT_EQ(events.back().type, zv::eventlog::EVENTLOG_ERROR_TYPE);
  EXPECT_EQ(events.back().source, "ZVIMAPS");
  ASSERT_FALSE(events.back().strings.empty());
  EXPECT_EQ(events.back().strings.back(),
            "Unable to locate or bind to certificate with name \"missing.example\". The TLS port (993) is not "
            "opened.\n");

  // The same call with a certificate that exists must succeed, which ties the failure above to the
  // name and not to the port or the library.
  zv::reg::setString(zv::reg::Hive::LocalMachine, kSecurityKey, "Default SSL Certificate", kSubject);
  ServerCredentials good;
  EXPECT_EQ(SSL_PrepareListenerCredentials(&good, &library_, "ZVIMAPS", 993), 1);
  SSL_FreeCredentials(&good);
}

TEST_F(TlsTest, DataFlowsBothWaysWhileASecondThreadSends) {
  ASSERT_EQ(SSL_CreateCredentials(&credentials_, &library_), 1);
  constexpr int kLines = 300;
  constexpr int kNotices = 300;
  // Stays false when the handshake fails, since the server thread then returns early.
  std::atomic<bool> serverOk{false};
  std::thread server([&] {
    int socket = -1, handshake = 0;
    SSLConnection connection;
    serveHandshake(socket, connection, handshake);
    if (handshake != 1) return;
    // A small local struct carrying the connection pointer is enough for the session functions.
    // The leading :: is needed because the member has the same name as its type.
    struct Session {
      ::SSLConnection* SSLConnection;
    } session{&connection};
    // The notification thread sends while the connection thread echoes.
    std::thread notifier([&] {
      // These sends overlap with the echo loop on the same connection. If two sends mixed their
      // bytes on the wire, the client could no longer decrypt the stream.
      for (int i = 0; i < kNotices; ++i) {
        const std::string notice = "* NOTIFY " + std::to_string(i) + "\r\n";
        Session_Send(&session, socket, notice.data(), static_cast<int>(notice.size()), 0);
      }
    });
    char buffer[700];
    int n;
    while ((n = Session_Recv(&session, socket, buffer, sizeof buffer, 0)) > 0) {
      if (Session_Send(&session, socket, buffer, n, 0) != n) break;
    }
    // The notifier still uses the connection, so it must finish before the connection is cleared
    // and the socket closed.
    notifier.join();
    // n is 0 when the client closed in order. A failed receive leaves it negative, and a short
    // echo breaks out of the loop with n still positive, so both count as failure.
    serverOk = n == 0;
    SSLConnection_Clear(&connection);
    ::close(socket);
  });

  const int fd = connectClient();
  SSL_CTX* ctx = clientContext();
  SSL* ssl = SSL_new(ctx);
  SSL_set_fd(ssl, fd);
  ASSERT_EQ(SSL_connect(ssl), 1);
  // The client's session is used by this thread only: all lines go out
  // first (they fit the socket buffers), then the replies are read.
  std::string sent;
  // The lines are 42 to 44 bytes long, 13,090 bytes in all.
  for (int i = 0; i < kLines; ++i) {
    const std::string line = "A" + std::to_string(i) + " NOOP with some text to make it longer\r\n";
    ASSERT_EQ(SSL_write(ssl, line.data(), static_cast<int>(line.size())), static_cast<int>(line.size()));
    sent += line;
  }
  std::string received;
  char buffer[4096];
  size_t noticeBytes = 0;
  // Works out how much to wait for. The notices are 12 to 14 bytes long, 4,090 bytes in all, so
  // with the echoed lines the loop below ends at 17,180 bytes.
  for (int i = 0; i < kNotices; ++i) noticeBytes += ("* NOTIFY " + std::to_string(i) + "\r\n").size();
  while (received.size() < sent.size() + noticeBytes) {
    const int n = SSL_read(ssl, buffer, sizeof buffer);
    // An early close or error ends the reading, and the comparisons further down then fail.
    if (n <= 0) break;
    received.append(buffer, static_cast<size_t>(n));
  }
  // Sends the close alert, which makes the server's receive return 0 and ends its echo loop. It
  // has to go out before the socket is closed.
  SSL_shutdown(ssl);
  SSL_free(ssl);
  SSL_CTX_free(ctx);
  ::close(fd);
  server.join();
  EXPECT_TRUE(serverOk);

  // Notices arrive whole and in order; without them the echo is exact.
  std::string echo;
  int expectedNotice = 0;
  size_t pos = 0;
  // Separates the two streams. The echo is sent in pieces that need not end at a line end, so a
  // notice may fall inside an echoed line: "A1 NO", a notice, then "OP" must join up again as "A1
  // NOOP". Cutting out each notice through its line end leaves the echo.
  while (pos < received.size()) {
    const size_t notice = received.find("* NOTIFY ", pos);
    if (notice == std::string::npos) {
      echo += received.substr(pos);
      break;
    }
    echo += received.substr(pos, notice - pos);
    const size_t end = received.find("\r\n", notice);
    ASSERT_NE(end, std::string::npos);
    // Comparing with the running number catches a notice that is damaged, repeated or out of
    // order; the count after the loop catches missing ones at the end.
    EXPECT_EQ(received.substr(notice, end + 2 - notice), "* NOTIFY " + std::to_string(expectedNotice) + "\r\n");
    ++expectedNotice;
    pos = end + 2;
  }
  EXPECT_EQ(expectedNotice, kNotices);
  EXPECT_EQ(echo, sent);
}

// A client on memory BIOs, so the test decides how its records reach the wire.
struct RawClient {
  SSL_CTX* ctx = nullptr;
  SSL* ssl = nullptr;
  // Both BIOs belong to ssl once SSL_set_bio has run, so SSL_free releases them and the destructor
  // does not free them itself.
  BIO* in = nullptr;
  BIO* out = nullptr;
  int fd = -1;

  // Takes over the socket, which the destructor closes.
  explicit RawClient(int socket) : fd(socket) {
    ctx = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr);
    ssl = SSL_new(ctx);
    in = BIO_new(BIO_s_mem());
    out = BIO_new(BIO_s_mem());
    // An empty input BIO then means "try again later" instead of end of file. OpenSSL reports that
    // as SSL_ERROR_WANT_READ, the one error on which handshake() carries on.
    BIO_set_mem_eof_return(in, -1);
    SSL_set_bio(ssl, in, out);
    SSL_set_connect_state(ssl);
  }
  ~RawClient() {
    SSL_free(ssl);
    SSL_CTX_free(ctx);
    ::close(fd);
  }
  // Takes out whatever OpenSSL has queued for the wire, so the same bytes are not returned twice.
  // The result is empty when nothing is queued.
  std::string pending() {
    std::string bytes(BIO_ctrl_pending(out), '\0');
    if (!bytes.empty()) BIO_read(out, bytes.data(), static_cast<int>(bytes.size()));
    return bytes;
  }
  // Waits for one receive and passes the raw bytes to OpenSSL without decrypting them. Returns
  // false when the server closed or the receive failed.
  bool receiveSome() {
    char buf[16384];
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return false;
    BIO_write(in, buf, static_cast<int>(n));
    return true;
  }
  // Moves the handshake along by hand, and can also continue one that a test has already started
  // with SSL_do_handshake.
  bool handshake() {
    while (SSL_do_handshake(ssl) != 1) {
      if (SSL_get_error(ssl, -1) != SSL_ERROR_WANT_READ) return false;
      const std::string bytes = pending();
      // Sending comes before receiving: the server may be waiting for these bytes, and receiving
      // first would leave both sides waiting.
      if (!bytes.empty()) ::send(fd, bytes.data(), bytes.size(), 0);
      if (!receiveSome()) return false;
    }
    // The call that completes the handshake can queue the client's last message and leave the loop
    // at once. Without this send the server would wait for it.
    const std::string bytes = pending();
    if (!bytes.empty()) ::send(fd, bytes.data(), bytes.size(), 0);
    return true;
  }
};

TEST_F(TlsTest, AClientHelloInTwoSegmentsCompletesTheHandshake) {
  ASSERT_EQ(SSL_CreateCredentials(&credentials_, &library_), 1);
  int socket = -1, result = 0;
  SSLConnection connection;
  std::thread server([&] { serveHandshake(socket, connection, result); });
  RawClient client(connectClient());
  // Cannot finish yet, as nothing has been received. It is called to put the client's first
  // message into the output BIO.
  SSL_do_handshake(client.ssl);
  const std::string hello = client.pending();
  // The first piece is 10 bytes: the 5-byte record header and the start of the message. The length
  // check makes sure a good part is left for the second piece.
  ASSERT_GT(hello.size(), 20u);
  ::send(client.fd, hello.data(), 10, 0);
  // The rest goes once the server has read the first piece on its own.
  EXPECT_TRUE(testsupport::WaitFor([] { return debugHas("Received 10 (handshake) bytes from client\n"); }, 10000));
  ::send(client.fd, hello.data() + 10, hello.size() - 10, 0);
  ASSERT_TRUE(client.receiveSome());
  EXPECT_TRUE(client.handshake());
  server.join();
  EXPECT_EQ(result, 1);
  EXPECT_EQ(connection.ContextValid, 1);
  const std::string debug = takeDebug();
  EXPECT_NE(debug.find("Initializing SSL Conversation\n"), std::string::npos);
  EXPECT_NE(debug.find("Received 10 (handshake) bytes from client\n"), std::string::npos);
  SSLConnection_Clear(&connection);
  ::close(socket);
}

TEST_F(TlsTest, AFailedHandshakeEndsWithTheNegotiationLine) {
  ASSERT_EQ(SSL_CreateCredentials(&credentials_, &library_), 1);
  // result starts at 1, so the 0 expected below must have come from the handshake.
  int socket = -1, result = 1;
  SSLConnection connection;
  std::thread server([&] { serveHandshake(socket, connection, result); });
  const int fd = connectClient();
  // A plain text command where a TLS record is expected.
  const std::string plain = "a001 CAPABILITY\r\n";
  ::send(fd, plain.data(), plain.size(), 0);
  server.join();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(connection.ContextValid, 0);
  char buffer[16];
  // Without a valid context, a receive must look like a closed connection and not hand out raw
  // bytes from the socket.
  EXPECT_EQ(SSL_Receive(&connection, socket, buffer, sizeof buffer), 0);
  EXPECT_NE(takeDebug().find("SSL_Handshake ->Negotiation Failed:: Could not connect\n"), std::string::npos);
  SSLConnection_Clear(&connection);
  ::close(socket);
  ::close(fd);
}

TEST_F(TlsTest, ALargeRecordIsHandedOutOverSeveralReceivesAndTheCloseAlertEndsThem) {
  ASSERT_EQ(SSL_CreateCredentials(&credentials_, &library_), 1);
  int socket = -1, result = 0;
  SSLConnection connection;
  std::thread server([&] { serveHandshake(socket, connection, result); });
  RawClient client(connectClient());
  ASSERT_TRUE(client.handshake());
  server.join();
  ASSERT_EQ(result, 1);

  std::string data(10000, '\0');
  // The repeating alphabet makes a lost or misplaced piece show up in the comparison.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('a' + i % 26);
  // 10,000 bytes fit into a single TLS record, whose limit is 16,384. The 1,000-byte buffer below
  // therefore needs at least 10 receives to empty it.
  ASSERT_EQ(SSL_write(client.ssl, data.data(), static_cast<int>(data.size())), 10000);
  SSL_shutdown(client.ssl);  // the close alert follows the data
  // Data and close alert are sent together, so the alert may already be buffered while decrypted
  // data still waits to be handed out. The data must come first.
  const std::string records = client.pending();
  ::send(client.fd, records.data(), records.size(), 0);

  std::string received;
  char buffer[1000];
  int n, calls = 0;
  while ((n = SSL_Receive(&connection, socket, buffer, sizeof buffer)) > 0) {
    EXPECT_LE(n, 1000);
    received.append(buffer, static_cast<size_t>(n));
    ++calls;
  }
  // The client's socket is still open, so this 0 comes from the close alert and not from the end
  // of the TCP stream.
  EXPECT_EQ(n, 0);
  EXPECT_EQ(received, data);
  EXPECT_GE(calls, 10);
  SSLConnection_Clear(&connection);
  ::close(socket);
}

TEST_F(TlsTest, ALargeSendBecomesSeveralRecordsWithinTheMaximumSize) {
  ASSERT_EQ(SSL_CreateCredentials(&credentials_, &library_), 1);
  int socket = -1, result = 0;
  SSLConnection connection;
  std::thread server([&] { serveHandshake(socket, connection, result); });
  RawClient client(connectClient());
  ASSERT_TRUE(client.handshake());
  server.join();
  ASSERT_EQ(result, 1);

  std::string data(40000, '\0');
  // 31 is odd, so the low byte takes all 256 values before the pattern repeats, and a misplaced
  // piece is likely to be noticed.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 31);
  // A TLS record carries at most 16,384 bytes of data, so 40,000 need at least three, for example
  // 16,384 + 16,384 + 7,232. The return value counts the caller's bytes, not those on the wire.
  // The client reads nothing until this returns, so the socket buffers have to hold it all.
  EXPECT_EQ(Session_Send(&connection, socket, data.data(), static_cast<int>(data.size()), 0), 40000);

  // Read the raw records until the plaintext is complete.
  std::string wire, plain;
  char buf[65536];
  while (plain.size() < data.size()) {
    const ssize_t n = ::recv(client.fd, buf, sizeof buf, 0);
    ASSERT_GT(n, 0);
    // The bytes are copied to wire and to the BIO before SSL_read reuses buf for the decrypted
    // data.
    wire.append(buf, static_cast<size_t>(n));
    BIO_write(client.in, buf, static_cast<int>(n));
    int r;
    while ((r = SSL_read(client.ssl, buf, sizeof buf)) > 0) plain.append(buf, static_cast<size_t>(r));
  }
  EXPECT_EQ(plain, data);
  int applicationRecords = 0;
  // Walks the record headers: byte 0 is the type and bytes 3 and 4 are the length, high byte
  // first. Length bytes 0x40 0x11 give 16,401, so the next record starts 16,406 bytes further on.
  for (size_t pos = 0; pos + 5 <= wire.size();) {
    const size_t length = (static_cast<unsigned char>(wire[pos + 3]) << 8) | static_cast<unsigned char>(wire[pos + 4]);
    // The extra 256 bytes leave room for what encryption adds to the data.
    EXPECT_LE(length, static_cast<size_t>(kTlsMaximumMessage + 256));
    // Type 23 is application data, but TLS 1.3 also sends encrypted handshake messages such as
    // session tickets under it. The size check keeps those small records out of the count.
    if (wire[pos] == 23 && length > 1000) ++applicationRecords;
    pos += 5 + length;
  }
  EXPECT_GE(applicationRecords, 3);
  SSLConnection_Clear(&connection);
  ::close(socket);
}

// A TLS 1.2 client that offers one suite only: forward secrecy and AEAD are
// required; TLS 1.3 is served as OpenSSL offers it.
TEST_F(TlsTest, OnlyForwardSecretAeadSuitesAreServedAtTls12) {
  // The subject selects a certificate whose key type fits the suite. With the wrong type the
  // handshake would fail for that reason, and a refused row would prove nothing about the suite.
  const struct {
    const char* subject;
    const char* suite;  // null: TLS 1.3 with the client's defaults
    bool served;
  } cases[] = {
      {kSubject, "ECDHE-ECDSA-AES128-GCM-SHA256", true},
      {kSubject, "ECDHE-ECDSA-AES256-GCM-SHA384", true},
      {kSubject, "ECDHE-ECDSA-CHACHA20-POLY1305", true},
      {kRsaSubject, "ECDHE-RSA-AES128-GCM-SHA256", true},
      {kRsaSubject, "DHE-RSA-AES256-GCM-SHA384", true},
      {kSubject, nullptr, true},
      {kSubject, "ECDHE-ECDSA-AES128-SHA256", false},  // CBC
      {kSubject, "ECDHE-ECDSA-AES256-SHA", false},     // CBC
      {kRsaSubject, "ECDHE-RSA-AES128-SHA", false},    // CBC
      {kRsaSubject, "DHE-RSA-AES128-SHA256", false},   // CBC
      {kRsaSubject, "AES128-GCM-SHA256", false},       // RSA key exchange
      {kRsaSubject, "AES256-SHA256", false},           // RSA key exchange, CBC
  };
  for (const auto& c : cases) {
    const std::string label = std::string(c.subject) + " " + (c.suite ? c.suite : "TLS 1.3");
    if (c.suite) {
      // A suite this OpenSSL build lacks (some leave out finite-field DHE)
      // can be neither offered nor served: nothing to try.
      SSL_CTX* probe = SSL_CTX_new(TLS_client_method());
      ASSERT_NE(probe, nullptr);
      const bool known = SSL_CTX_set_cipher_list(probe, (std::string(c.suite) + ":@SECLEVEL=0").c_str()) == 1;
      SSL_CTX_free(probe);
      // A failed cipher list leaves an entry in this thread's OpenSSL error queue, which could
      // confuse a later call's error check.
      ERR_clear_error();
      if (!known) {
        std::printf("%s: not in this OpenSSL build\n", label.c_str());
        continue;
      }
    }
    // Freed before the reset, because the assignment below overwrites the object and its pointer
    // to the old context.
    SSL_FreeCredentials(&credentials_);
    credentials_ = ServerCredentials{};
    // Set after the reset, which would clear it. This name takes the place of the registry
    // default, which stays at kSubject throughout the test.
    std::snprintf(credentials_.Subject, sizeof credentials_.Subject, "%s", c.subject);
    ASSERT_EQ(SSL_CreateCredentials(&credentials_, &library_), 1) << label;
    int socket = -1, result = -1;
    SSLConnection connection;
    std::thread server([&] { serveHandshake(socket, connection, result); });
    const int fd = connectClient();
    SSL_CTX* ctx = clientContext();
    if (c.suite) {
      // The cipher list does not govern TLS 1.3 suites. Without this cap both sides could agree on
      // TLS 1.3 and the suite in the row would not be tried.
      SSL_CTX_set_max_proto_version(ctx, TLS1_2_VERSION);
      // The client may offer what its own defaults would not.
      ASSERT_EQ(SSL_CTX_set_cipher_list(ctx, (std::string(c.suite) + ":@SECLEVEL=0").c_str()), 1) << label;
    }
    SSL* ssl = SSL_new(ctx);
    SSL_set_fd(ssl, fd);
    bool clientDone = false;
    // Connects on its own thread so that this one is free to wait for the server and, if the
    // server refuses, to release the client.
    std::thread client([&] { clientDone = SSL_connect(ssl) == 1; });
    // The server is joined first because its result decides whether the client has to be released.
    server.join();
    // A server that gave up leaves the client nothing more to wait for.
    if (result != 1) ::shutdown(socket, SHUT_RDWR);
    client.join();
    // Both ends must agree with the table; a handshake that one side alone believes complete is a
    // failure.
    EXPECT_EQ(result == 1, c.served) << label;
    EXPECT_EQ(clientDone, c.served) << label;
    if (clientDone && c.suite) {
      EXPECT_STREQ(SSL_get_cipher_name(ssl), c.suite) << label;
    }
    SSL_free(ssl);
    SSL_CTX_free(ctx);
    SSLConnection_Clear(&connection);
    ::close(socket);
    ::close(fd);
  }
  SSL_FreeCredentials(&credentials_);
  // TearDown frees credentials_ once more, so it is left as a new, empty object.
  credentials_ = ServerCredentials{};
}

// A client that starts a handshake and stops is cut off at the deadline,
// even though its socket stays open.
TEST_F(TlsTest, AHandshakeThatStallsEndsAtItsDeadline) {
  zv::reg::setDword(zv::reg::Hive::LocalMachine, kSecurityKey, "TLS Handshake Timeout", 1);
  ASSERT_EQ(SSL_CreateCredentials(&credentials_, &library_), 1);
  int socket = -1, result = 1;
  SSLConnection connection;
  // The byte is there before the server's clock starts: a client slow to
  // send it would look like one that stalled.
  RawClient client(connectClient());
  SSL_do_handshake(client.ssl);
  const std::string hello = client.pending();
  // More than one byte makes sure the message is still incomplete after the single byte sent
  // below.
  ASSERT_GT(hello.size(), 1u);
  ::send(client.fd, hello.data(), 1, 0);
  // Runs on the test's own thread: the connection is already queued at the listener, and the
  // client has nothing more to do.
  serveHandshake(socket, connection, result);
  // Removed as soon as the handshake has returned, since SetUp does not reset this value and later
  // tests would get the short limit.
  zv::reg::deleteValue(zv::reg::Hive::LocalMachine, kSecurityKey, "TLS Handshake Timeout");
  EXPECT_EQ(result, 0);
  const std::string debug = takeDebug();
  EXPECT_NE(debug.find("Received 1 (handshake) bytes from client\n"), std::string::npos);
  EXPECT_NE(debug.find("SSL handshake not completed in time: the connection is closed.\n"), std::string::npos);
  SSLConnection_Clear(&connection);
  ::close(socket);
}

TEST(SessionIo, PlainSocketsWithoutTls) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  struct Session {
    ::SSLConnection* SSLConnection;
  } session{nullptr};
  // With a null SSLConnection the session functions pass the bytes through unencrypted.
  EXPECT_EQ(Session_Send(&session, pair[0], "hello", 5, 0), 5);
  char buffer[16];
  // A receive returns the 5 bytes that are there and does not wait to fill the 16-byte buffer.
  EXPECT_EQ(Session_Recv(&session, pair[1], buffer, sizeof buffer, 0), 5);
  EXPECT_EQ(std::string(buffer, 5), "hello");
  ::close(pair[0]);
  // The other end is closed and its data already read, so the plain path reports the end as 0, as
  // the TLS path does for a close alert.
  EXPECT_EQ(Session_Recv(&session, pair[1], buffer, sizeof buffer, 0), 0);
  // A send to a closed peer is an error, not a SIGPIPE.
  EXPECT_EQ(Session_Send(&session, pair[1], "x", 1, 0), SOCKET_ERROR);
  ::close(pair[1]);
}

}  // namespace
