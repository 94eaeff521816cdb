// The owned descriptor and the one outbound TCP client, against listeners of
// the test's own on loopback.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>
#include <algorithm>

#include "platform/net/file_descriptor.h"
#include "platform/net/tcp_client.h"
#include "test_support.h"
#include "testsupport/name_server.h"
#include "testsupport/ports.h"

namespace {

using zv::net::ConnectFailure;
using zv::net::DeadlineAfter;
using zv::net::FileDescriptor;
using zv::net::TcpClient;
using namespace std::chrono_literals;

// This asks only whether the number is in use, not by what. A number that was closed and handed
// out again would look open, so check it before opening anything else.
bool isOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

TEST(FileDescriptor, TheLastHolderClosesOnceAndOnlyItsOwn) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  // The plain number is kept because the objects below give theirs up when moved from.
  const int readEnd = ends[0];
  {
    FileDescriptor first(readEnd);
    FileDescriptor second(std::move(first));
    EXPECT_FALSE(first.valid());
    EXPECT_EQ(second.get(), readEnd);
    second = std::move(second);  // a self-move keeps it
    EXPECT_TRUE(isOpen(readEnd));
    FileDescriptor third;
    third = std::move(second);
    EXPECT_TRUE(isOpen(readEnd));
  }
  // All three objects are gone by now, but only the third still held the descriptor; the two
  // moved-from ones had nothing to close.
  EXPECT_FALSE(isOpen(readEnd));

  FileDescriptor writeEnd(ends[1]);
  // release() gives the number up without closing it, so until the later reset(released) the test
  // itself has to keep track of it.
  const int released = writeEnd.release();
  writeEnd.reset();  // holds nothing: closes nothing
  EXPECT_TRUE(isOpen(released));
  int again[2];
  // The released descriptor is still open here, so the new pipe cannot be given its number and the
  // isOpen checks below stay meaningful.
  ASSERT_EQ(::pipe(again), 0);
  writeEnd.reset(released);
  writeEnd.reset(again[0]);  // the old one goes, the new one stays
  EXPECT_FALSE(isOpen(released));
  EXPECT_TRUE(isOpen(again[0]));
  writeEnd.reset();
  EXPECT_FALSE(isOpen(again[0]));
  ::close(again[1]);
}

// A listener on 127.0.0.1 with a port the kernel picks.
struct Listener {
  // If any step fails the socket is left invalid, so tests check it before they use the port.
  explicit Listener(int backlog = 8) {
    socket.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port stays 0 from the zeroed address, which asks the kernel to choose one; getsockname
    // then writes the chosen port back into the same address.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(socket.get(), backlog) != 0 ||
        ::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
      socket.reset();
    port = ntohs(address.sin_port);
  }
  // Blocks until a connection is there. The kernel completes handshakes for a listening socket by
  // itself, so one thread can connect first and accept afterwards.
  FileDescriptor accept() { return FileDescriptor(::accept4(socket.get(), nullptr, nullptr, SOCK_CLOEXEC)); }
  FileDescriptor socket;
  uint16_t port = 0;
};

// Reads n bytes from a blocking socket (fewer when it closes or a minute passes).
std::string readBytes(int fd, size_t n) {
  // The limit counts for each recv separately and starts afresh whenever bytes arrive.
  timeval limit{60, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  std::string got;
  char buffer[256];
  while (got.size() < n) {
    // TCP may deliver the bytes in pieces, hence the loop. Asking only for what is missing leaves
    // anything after the n bytes unread for the next call.
    const ssize_t r = ::recv(fd, buffer, std::min(sizeof buffer, n - got.size()), 0);
    if (r <= 0) break;
    got.append(buffer, static_cast<size_t>(r));
  }
  return got;
}

class Client : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* before = std::getenv("ZELVANE_RESOLV_CONF");
    if (before != nullptr) before_ = before;
    useConfig("");
  }
  void TearDown() override { ::setenv("ZELVANE_RESOLV_CONF", before_.c_str(), 1); }
  // The temporary stream is closed at the end of its statement, so the text is on file before the
  // variable points to it. A second call in a test replaces the first text.
  void useConfig(const std::string& text) {
    const std::string file = home.path("resolv.conf");
    std::ofstream(file) << text;
    ::setenv("ZELVANE_RESOLV_CONF", file.c_str(), 1);
  }
  zvtest::TempHome home;
  // The initializer calls home.path, so home must stay declared above this member.
  std::string before_ = home.path("resolv.conf");
};

TEST_F(Client, ANameIsResolvedThroughThePlatformResolver) {
  testsupport::LoopbackNameServer names("mail.zelvane.test", "127.0.0.1");
  // The configuration has to be in place before connect looks the name up.
  useConfig(names.configLine());
  Listener listener;
  ASSERT_TRUE(listener.socket);
  TcpClient client;
  ASSERT_TRUE(client.connect("mail.zelvane.test", listener.port, DeadlineAfter(60s)));
  // At least one query at the test's own server shows that the address came from there and not
  // from some other source.
  EXPECT_GE(names.queries(), 1);
  EXPECT_EQ(client.peerAddress(), "127.0.0.1");
  EXPECT_EQ(client.localAddress(), "127.0.0.1");
  FileDescriptor peer = listener.accept();
  ASSERT_TRUE(peer);

  ASSERT_TRUE(client.sendAll("HELO\r\n", DeadlineAfter(60s)));
  EXPECT_EQ(readBytes(peer.get(), 6), "HELO\r\n");
  ASSERT_EQ(::send(peer.get(), "250 ok\r\n", 8, MSG_NOSIGNAL), 8);
  char buffer[64];
  std::string got;
  // A reply of eight bytes may arrive in parts. A result of 0 or less fails the test at once, so
  // the loop cannot spin on a closed connection.
  while (got.size() < 8) {
    const ssize_t n = client.receive(buffer, sizeof buffer, DeadlineAfter(60s));
    ASSERT_GT(n, 0);
    got.append(buffer, static_cast<size_t>(n));
  }
  EXPECT_EQ(got, "250 ok\r\n");
  peer.reset();
  // The peer had read all that was sent to it, so its close is an orderly end, reported as 0; -1
  // is for failures and time-outs. Unread bytes at the close could turn it into a reset.
  EXPECT_EQ(client.receive(buffer, sizeof buffer, DeadlineAfter(60s)), 0);
}

TEST_F(Client, AFailedConnectSaysWhy) {
  const int closedPort = testsupport::FreePort();
  struct Case {
    const char* host;
    uint16_t port;
    ConnectFailure failure;
    // A host that cannot be found leaves no system error, so 0 is expected; errno values come from
    // the connect itself.
    int error;
  } cases[] = {
      {"no-such-host.zelvane.test", 25, ConnectFailure::HostNotFound, 0},
      {"", 25, ConnectFailure::HostNotFound, 0},
      {"127.0.0.1", static_cast<uint16_t>(closedPort), ConnectFailure::Refused, ECONNREFUSED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    TcpClient client;
    EXPECT_FALSE(client.connect(c.host, c.port, DeadlineAfter(60s)));
    EXPECT_EQ(client.failure(), c.failure);
    EXPECT_EQ(client.error(), c.error);
    EXPECT_FALSE(client.connected());
    // A failed connect must leave no descriptor behind.
    EXPECT_EQ(client.fd(), -1);
  }
}

TEST_F(Client, AConnectEndsAtItsDeadline) {
  // A listener whose queue is full drops further handshakes unanswered.
  Listener listener(0);
  ASSERT_TRUE(listener.socket);
  // The connected clients are kept so that their connections go on filling the listener's queue,
  // which nobody accepts from.
  std::vector<TcpClient> queued;
  bool timedOut = false;
  // Even with a backlog of 0 the kernel admits a connection or so, and how many is its own affair.
  // So the test tries until one attempt times out, at most 16 times.
  for (int attempt = 0; attempt < 16 && !timedOut; ++attempt) {
    TcpClient client;
    if (client.connect("127.0.0.1", listener.port, DeadlineAfter(300ms))) {
      queued.push_back(std::move(client));
      continue;
    }
    // A time-out comes under Refused as well, so failure() does not tell it from a closed port;
    // error() and timedOut() do.
    EXPECT_EQ(client.failure(), ConnectFailure::Refused);
    EXPECT_EQ(client.error(), ETIMEDOUT);
    EXPECT_TRUE(client.timedOut());
    timedOut = true;
  }
  EXPECT_TRUE(timedOut);
}

TEST_F(Client, SendAndReceiveEndAtTheirDeadlineAndTheConnectionStaysUsable) {
  Listener listener;
  ASSERT_TRUE(listener.socket);
  TcpClient client;
  ASSERT_TRUE(client.connect("127.0.0.1", listener.port, DeadlineAfter(60s)));
  FileDescriptor peer = listener.accept();
  ASSERT_TRUE(peer);

  char buffer[16];
  // Cleared first, so that the EAGAIN checked below must come from this receive and not from an
  // earlier call.
  errno = 0;
  EXPECT_EQ(client.receive(buffer, sizeof buffer, DeadlineAfter(50ms)), -1);
  EXPECT_TRUE(client.timedOut());
  EXPECT_EQ(errno, EAGAIN);
  ASSERT_EQ(::send(peer.get(), "x", 1, MSG_NOSIGNAL), 1);
  EXPECT_EQ(client.receive(buffer, sizeof buffer, DeadlineAfter(60s)), 1);
  // The flag tells of the latest operation: a receive that succeeds clears the time-out before it.
  EXPECT_FALSE(client.timedOut());

  // The peer reads nothing: the socket buffers fill and the send gives up.
  const std::string lots(64 << 20, 'a');
  // The text is 64 << 20 = 67,108,864 bytes, meant to be far more than the buffers of both sockets
  // hold, so the send cannot finish while the peer does not read.
  EXPECT_FALSE(client.sendAll(lots, DeadlineAfter(200ms)));
  EXPECT_EQ(client.error(), ETIMEDOUT);
  // A time-out does not close the connection, though part of the text may already be on its way.
  EXPECT_TRUE(client.connected());

  // Once the peer is gone, a send fails without a signal.
  peer.reset();
  // The deadline is a minute off, so the failure has to come from the closed connection; the check
  // that timedOut() is false tells the two apart.
  EXPECT_FALSE(client.sendAll(lots, DeadlineAfter(60s)));
  EXPECT_FALSE(client.timedOut());
}

}  // namespace
