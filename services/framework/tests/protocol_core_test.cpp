// The shared core of the protocol services: the listener (listening before
// it says so, one accept thread per socket, the stop), the live-session
// registry, the session host, the SASL pieces (user-name scrubbing, the NTLM
// exchange, the CRAM-MD5 check) and the field tables of the log lines.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "services/framework/line_reader.h"
#include "services/framework/provider_loading.h"
#include "services/framework/reply_record.h"
#include "services/framework/sasl.h"
#include "services/framework/service_listener.h"
#include "services/framework/session_host.h"
#include "services/runtime/service_logs.h"
#include "services/framework/session_registry.h"
#include "testsupport/encodings.h"
#include "testsupport/files.h"
#include "testsupport/line_client.h"

using namespace zv::runtime;
using namespace zv::svc;

namespace {

// A plain connect to the loopback port, without retrying.
bool connectsNow(int port) {
  // The connect succeeds once the kernel has queued the connection on a listening socket, so true
  // shows that the port listens, not that an accept thread has already taken the client.
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool connected = ::connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
  ::close(s);
  return connected;
}

// The starter fills this while the test thread reads it, so both sides hold the lock for each
// access to clients.
struct AcceptedLog {
  std::mutex lock;
  std::vector<AcceptedClient> clients;
};

TEST(ServiceListenerTest, ThePortAcceptsWhenItIsReportedBoundAndEachClientReachesTheStarter) {
  // Static because the listener keeps the starter below and outlives the test; a local log would
  // be gone while the starter could still run.
  static AcceptedLog accepted;
  ListenerOptions options;
  options.startSession = [](AcceptedClient* client) {
    {
      std::lock_guard<std::mutex> guard(accepted.lock);
      // The record is copied before it is deleted below, so the test can look at its fields later.
      accepted.clients.push_back(*client);
    }
    ::close(client->Socket);
    // A starter that returns true has taken the client over: here it has closed the socket and
    // frees the record itself.
    delete client;
    return true;
  };
  // Accept threads may outlive the test: the listener is never freed.
  static ServiceListener* listener = new ServiceListener(options);
  // A repeated run starts afresh.
  listener->reset();
  {
    std::lock_guard<std::mutex> guard(accepted.lock);
    accepted.clients.clear();
  }
  int boundPort = 0;
  bool acceptedWhenBound = false;
  std::vector<std::string> said;
  ListenerEvents events;
  events.binding = [&] { said.push_back("binding"); };
  // Runs inside listen(), which is why it may use the locals by reference and why the test can
  // check them right after the call. Its connect is the first client the starter gets.
  events.bound = [&] {
    said.push_back("bound");
    boundPort = listener->firstBoundPort();
    acceptedWhenBound = connectsNow(boundPort);
  };
  // Port 0 lets the system choose a free port; firstBoundPort() then tells which one it was.
  ASSERT_EQ(listener->listen("127.0.0.1", 0, nullptr, events), ListenResult::Listening);
  EXPECT_EQ(said, (std::vector<std::string>{"binding", "bound"}));
  ASSERT_NE(boundPort, 0);
  EXPECT_TRUE(acceptedWhenBound);

  ASSERT_TRUE(connectsNow(boundPort));
  // Two clients are due, one from the bound callback and one from the connect above. They are
  // taken on another thread, so their arrival has to be waited for.
  ASSERT_TRUE(testsupport::WaitFor(
      [] {
        std::lock_guard<std::mutex> guard(accepted.lock);
        return accepted.clients.size() >= 2;
      },
      5000));
  {
    std::lock_guard<std::mutex> guard(accepted.lock);
    EXPECT_STREQ(accepted.clients[0].ClientAddress, "127.0.0.1");
    EXPECT_EQ(accepted.clients[0].ServerPort, boundPort);
    // listen() got nullptr as its third argument, and the client is expected to carry neither
    // credentials nor a security object.
    EXPECT_EQ(accepted.clients[0].Credentials, nullptr);
    EXPECT_EQ(accepted.clients[0].Security, nullptr);
  }

  // A second socket on the same port fails in the bind and says nothing of being bound.
  int bindError = 0;
  bool reportedBound = false;
  ListenerEvents second;
  second.bindFailed = [&](int error) { bindError = error; };
  second.bound = [&] { reportedBound = true; };
  // The first socket still listens on boundPort, so this bind must fail with EADDRINUSE and hand
  // that error to bindFailed.
  EXPECT_EQ(listener->listen("127.0.0.1", static_cast<uint32_t>(boundPort), nullptr, second), ListenResult::BindFailed);
  EXPECT_EQ(bindError, EADDRINUSE);
  EXPECT_FALSE(reportedBound);
  // An address that is not a dotted IPv4 address is refused the same way.
  EXPECT_EQ(listener->listen("not-an-address", 0, nullptr, {}), ListenResult::BindFailed);

  listener->stop();
  EXPECT_TRUE(listener->stopping());
  // The stop does not promise that the port is shut when it returns, so the refusal is polled for.
  EXPECT_TRUE(testsupport::WaitFor([&] { return !connectsNow(boundPort); }, 5000));
  // Its accept threads end and let their sockets go: a later run's first
  // bound port is its own.
  EXPECT_TRUE(testsupport::WaitFor([] { return listener->listeningCount() == 0; }, 10000));
}

TEST(ServiceListenerTest, AClientTheStarterCannotTakeIsClosed) {
  // Atomic because the callback counts on a thread other than the one that reads it, and static
  // because the listener that keeps the callback is never freed.
  static std::atomic<int> failures{0};
  ListenerOptions options;
  // This starter refuses the client and leaves its socket open, so the close that the client sees
  // must come from the listener.
  options.startSession = [](AcceptedClient*) { return false; };
  options.sessionStartFailed = [] { ++failures; };
  static ServiceListener* listener = new ServiceListener(options);
  listener->reset();
  failures = 0;
  ASSERT_EQ(listener->listen("127.0.0.1", 0, nullptr), ListenResult::Listening);
  testsupport::LineClient client;
  ASSERT_TRUE(client.connect(listener->firstBoundPort()));
  EXPECT_TRUE(client.closedWithin(5000));
  // Read without waiting: the failure has to be reported before the client can see its connection
  // closed.
  EXPECT_EQ(failures.load(), 1);
  listener->stop();
  EXPECT_TRUE(testsupport::WaitFor([] { return listener->listeningCount() == 0; }, 10000));
}

// The session host: TCP_NODELAY on, the session counted from accept until
// its connection is gone, and a client accepted while the service stops
// closed without a word (the conversation never runs). The stop is made to
// come between the accept and the session's start.
struct HostedSessions {
  // Made on first use and never freed, as are sessions() and host(), since threads may still use
  // them after a test. The starter calls listener() and host() when a client arrives, not while
  // the listener is being built; a call during its own construction would enter the same static
  // initialization again.
  static ServiceListener& listener() {
    static ServiceListener* made = [] {
      ListenerOptions options;
      options.startSession = [](AcceptedClient* client) {
        // Stopping here puts the stop after the accept and before the host sees the client, an
        // order that a stop from the test thread could not guarantee.
        if (stopFirst.load()) listener().stop();
        // The host's answer becomes the starter's answer, so the listener learns from it whether
        // the client was taken.
        return host().start(client);
      };
      return new ServiceListener(options);
    }();
    return *made;
  }
  static SessionRegistry& sessions() {
    static auto* made = new SessionRegistry;
    return *made;
  }
  static SessionHost& host() {
    static SessionHost* made = [] {
      SessionHostOptions options;
      // The accessor functions themselves are handed over here, not the objects they return.
      options.Listener = listener;
      options.Sessions = sessions;
      options.Converse = [](SessionConnection& connection) {
        // Starts at 0, so a failed getsockopt shows in the greeting as nodelay=0 and fails the
        // test too.
        int noDelay = 0;
        socklen_t length = sizeof noDelay;
        ::getsockopt(connection.socket(), IPPROTO_TCP, TCP_NODELAY, &noDelay, &length);
        // The greeting carries both facts to the client, so one line read there checks the socket
        // option and the count as they were during the conversation.
        const std::string text = "hello nodelay=" + std::to_string(noDelay) +
                                 " counted=" + std::to_string(sessions().count()) + "\r\n";
        ::send(connection.socket(), text.data(), text.size(), MSG_NOSIGNAL);
        // Counted after the send, so a client can have the greeting before the number goes up; the
        // test reads it once the registry is empty.
        ++conversations;
      };
      return new SessionHost(std::move(options));
    }();
    return *made;
  }
  // Set by the test before it listens and read by the starter on another thread, hence atomic.
  static inline std::atomic<bool> stopFirst{false};
  static inline std::atomic<int> conversations{0};
};

TEST(SessionHostTest, ASessionIsCountedWithNoDelayAndAClientAcceptedWhileStoppingIsClosedUnserved) {
  // In the stopping case the client still connects but reads an empty line and the close, and the
  // conversation count stays 0.
  const struct {
    bool stopping;
    const char* greeting;
    int conversations;
  } cases[] = {
      {false, "hello nodelay=1 counted=1\r\n", 1},
      {true, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stopping);
    // Takes back the stop of the round before; the same listener serves both cases and repeated
    // runs.
    HostedSessions::listener().reset();
    // Both values are set before listen(), so no client of this round can meet those of the last
    // one.
    HostedSessions::stopFirst = c.stopping;
    HostedSessions::conversations = 0;
    ASSERT_EQ(HostedSessions::listener().listen("127.0.0.1", 0, nullptr), ListenResult::Listening);
    testsupport::LineClient client;
    ASSERT_TRUE(client.connect(HostedSessions::listener().firstBoundPort()));
    EXPECT_EQ(client.readLine(), c.greeting);
    EXPECT_TRUE(client.closedWithin(5000));
    // Once the client saw the close, the session is gone from the count.
    EXPECT_TRUE(HostedSessions::sessions().waitUntilEmpty(5000));
    EXPECT_EQ(HostedSessions::conversations.load(), c.conversations);
    HostedSessions::listener().stop();
    // The next case's port is the only one listening.
    ASSERT_TRUE(testsupport::WaitFor([] { return HostedSessions::listener().listeningCount() == 0; }, 10000));
  }
}

TEST(SessionRegistryTest, CountsSessionsAndShutsTheLiveOnesDown) {
  SessionRegistry registry;
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  {
    // The entry counts as a session from its construction to the end of this block, which is why
    // the count is checked again after the brace.
    SessionRegistry::Entry first(registry, pair[0]);
    EXPECT_EQ(registry.count(), 1);
    // A timeout of 0 asks for the present state without waiting.
    EXPECT_FALSE(registry.waitUntilEmpty(0));
    // The registry shuts the connection down but leaves the descriptor open: the recv below still
    // works on it and returns 0, and the test closes both ends itself.
    registry.shutdownAll();
    char byte;
    EXPECT_EQ(::recv(pair[0], &byte, 1, 0), 0);  // the session sees its connection gone
    // A forgotten socket still counts, but is no longer shut down.
    first.forgetSocket();
    EXPECT_EQ(registry.count(), 1);
  }
  EXPECT_EQ(registry.count(), 0);
  EXPECT_TRUE(registry.waitUntilEmpty(0));
  ::close(pair[0]);
  ::close(pair[1]);
}

TEST(SaslTest, UserNamesLoseTheirControlCharacters) {
  const struct {
    const char* name;
    const char* scrubbed;
  } cases[] = {
      {"alice", "alice"},
      {"evil\r\n* OK forged", "evil??* OK forged"},
      {"tab\there", "tab?here"},
      {"del\x7f", "del?"},
      {"caf\xc3\xa9", "caf\xc3\xa9"},  // 8-bit text stays
  };
  for (const auto& k : cases) {
    // ScrubUserName changes its argument in place and needs a writable copy; ScrubbedUserName
    // takes the name as it is and returns the result.
    char name[64];
    std::snprintf(name, sizeof name, "%s", k.name);
    ScrubUserName(name);
    EXPECT_STREQ(name, k.scrubbed);
    EXPECT_EQ(ScrubbedUserName(k.name), k.scrubbed);
  }
}

// A made-up NTLM library: Type 3 is "name:anything" in base64.
int fakeType1(const unsigned char*, NTLMExchange*) { return 1; }
// The text is fixed and ready to send, so the test can expect it unchanged between "+ " and the
// line end.
int fakeType2(NTLMExchange*, char* output, int size) {
  std::snprintf(output, static_cast<size_t>(size), "%s", "Q0hBTExFTkdF");
  return 1;
}
int fakeType3(const char* message, NTLMExchange* exchange) {
  const std::string decoded = SaslDecodeBase64(message);
  const size_t colon = decoded.find(':');
  if (colon == std::string::npos) return 0;
  std::snprintf(exchange->User, sizeof exchange->User, "%s", decoded.substr(0, colon).c_str());
  return 1;
}

// Plays the client's side of a SASL exchange from a list and keeps the lines sent to it. The
// functions in the channel hold this object's address, so it has to stay in place for as long as
// the channel is used.
struct ScriptedChannel {
  std::deque<std::string> answers;
  std::vector<std::string> sent;
  SaslChannel channel() {
    SaslChannel c;
    c.send = [this](const std::string& line) { sent.push_back(line); };
    c.receive = [this](std::string& line) {
      // A script that has run out stands for a lost connection; the NTLM exchange reports that as
      // Closed.
      if (answers.empty()) return false;
      line = answers.front();
      answers.pop_front();
      return true;
    };
    return c;
  }
};

TEST(SaslTest, TheNtlmExchangeHandsBackAScrubbedName) {
  NTLMLibrary library{};
  library.NTLM_UnPack_Type1 = fakeType1;
  library.NTLM_Generate_Type2 = fakeType2;
  library.NTLM_UnPack_Type3 = fakeType3;
  // linesSent tells how far an exchange got. A "*" cancels before the challenge goes out, so
  // nothing is sent; a script that ends after the first answer has already drawn the challenge, so
  // one line is. The third case leaves out the line ends, which must not matter.
  const struct {
    std::deque<std::string> answers;
    NtlmStep step;
    const char* userName;
    size_t linesSent;
  } cases[] = {
      {{"TlRMTVNTUAABAAAA\r\n", testsupport::Base64("alice@example.test:pw") + "\r\n"}, NtlmStep::Unpacked,
       "alice@example.test", 1},
      {{"TlRMTVNTUAABAAAA\r\n", testsupport::Base64("evil\r\n* OK forged:pw") + "\r\n"}, NtlmStep::Unpacked,
       "evil??* OK forged", 1},
      {{"TlRMTVNTUAABAAAA", testsupport::Base64("no colon")}, NtlmStep::Terminated, "", 1},
      {{"*\r\n"}, NtlmStep::Terminated, "", 0},
      {{}, NtlmStep::Closed, "", 0},
      {{"TlRMTVNTUAABAAAA\r\n"}, NtlmStep::Closed, "", 1},
  };
  for (const auto& k : cases) {
    ScriptedChannel script;
    script.answers = k.answers;
    // Zeroed for each case, so an exchange that ends early must show an empty user name.
    NTLMExchange exchange{};
    EXPECT_EQ(RunNtlmExchange(library, script.channel(), exchange), k.step);
    EXPECT_STREQ(exchange.User, k.userName);
    // Stops the test on a wrong count, because sent[0] is read next.
    ASSERT_EQ(script.sent.size(), k.linesSent);
    if (k.linesSent) {
      EXPECT_EQ(script.sent[0], "+ Q0hBTExFTkdF\r\n");
    }
  }
}

TEST(SaslTest, TheLoginExchangePromptsForNameAndPassword) {
  ScriptedChannel script;
  // The answers come with their line ends, as a client sends them; the exchange has to drop those
  // before it decodes.
  script.answers = {testsupport::Base64("alice") + "\r\n", testsupport::Base64("secret") + "\r\n"};
  std::string name;
  std::string password;
  RunLoginExchange(script.channel(), name, password);
  EXPECT_EQ(name, "alice");
  EXPECT_EQ(password, "secret");
  EXPECT_EQ(script.sent, (std::vector<std::string>{"+ VXNlciBOYW1lAA==\r\n", "+ UGFzc3dvcmQA\r\n"}));
}

TEST(SaslTest, ACramMd5DigestMatchesOnlyTheStoredPassword) {
  const std::string challenge = "<1.2@host>";
  const std::string digest = testsupport::HmacMd5Hex("pw", challenge);
  EXPECT_TRUE(CramMd5DigestMatches("pw", challenge, digest));
  EXPECT_FALSE(CramMd5DigestMatches("other", challenge, digest));
  // 31 of the 32 digits: a correct beginning is not a match.
  EXPECT_FALSE(CramMd5DigestMatches("pw", challenge, digest.substr(0, 31)));
  // Anybody could compute the digest of an empty password.
  EXPECT_FALSE(CramMd5DigestMatches("", challenge, testsupport::HmacMd5Hex("", challenge)));
}

TEST(LineReaderTest, HandsOnWholeLinesAndRefusesInputThatWouldFillIt) {
  char storage[16];
  int32_t length = 0;
  // The reader works on the caller's storage and length, so the checks on length below see its
  // state directly.
  LineReader reader(storage, length, sizeof storage);
  EXPECT_TRUE(reader.add("NOOP\r\nUS", 8));
  // The 6 counts "NOOP" with its CR LF, while takeLine hands out the text without them.
  EXPECT_EQ(reader.completeLine(), 6);
  std::string line;
  ASSERT_TRUE(reader.takeLine(line));
  EXPECT_EQ(line, "NOOP");
  EXPECT_FALSE(reader.takeLine(line));  // "US" waits for the rest
  EXPECT_EQ(length, 2);
  EXPECT_EQ(reader.lineToLineFeed(), 0);
  EXPECT_TRUE(reader.add("ER a\n", 5));
  // Pending is now "USER a\n", 7 bytes with the line feed.
  EXPECT_EQ(reader.lineToLineFeed(), 7);
  EXPECT_EQ(reader.completeLine(), 0);  // a bare LF ends no command line
  // 7 pending: 9 more would fill the 16 bytes.
  EXPECT_FALSE(reader.add("123456789", 9));
  // A refused add takes nothing in, not even the part that would have fitted. With 7 pending, 8
  // more make 15 and are accepted: one byte always stays free.
  EXPECT_EQ(length, 7);
  EXPECT_TRUE(reader.add("12345678", 8));
  reader.consume(7);
  // What is put back goes in front of the pending input: after "USER a\n" is consumed the buffer
  // reads "x\r\n12345678", so "x" is the next line.
  EXPECT_TRUE(reader.putBack("x\r\n", 3));
  ASSERT_TRUE(reader.takeLine(line));
  EXPECT_EQ(line, "x");
  EXPECT_EQ(reader.takeAll(), "12345678");
  EXPECT_EQ(length, 0);
}

TEST(ReplyRecordTest, TheLogsSeeTheReplyBeforeOrAfterItWentOutAsTheServiceAsks) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  for (bool before : {true, false}) {
    char field[16] = "";
    int32_t bytesSent = 0;
    // The recorder reads field and bytesSent by reference at the moment it is called, so the text
    // it stores shows whether the send had already been counted.
    std::vector<std::string> seen;  // what the recorder saw: the kept text and the count
    ReplyRecord record{field, sizeof field, true, sizeof field,
                       [&] { seen.push_back(std::string(field) + "/" + std::to_string(bytesSent)); }};
    // The first line takes 16 bytes with its CR LF and "1 3\r\n" takes 5, which makes 21. All of
    // it is sent, but the field keeps just the first line.
    EXPECT_EQ(ReplyAndRecord(nullptr, pair[0], bytesSent, record, "+OK 2 messages\r\n1 3\r\n", before), 21);
    EXPECT_EQ(bytesSent, 21);
    EXPECT_EQ(seen, (std::vector<std::string>{before ? "+OK 2 messages/0" : "+OK 2 messages/21"}));
    char received[64];
    // Also empties the socket, so the second round receives its own 21 bytes.
    EXPECT_EQ(::recv(pair[1], received, sizeof received, 0), 21);
  }
  ::close(pair[0]);
  ::close(pair[1]);

  // The kept text is cut to the field and may come from the field itself.
  char field[8] = "abcdefg";
  // Source and target overlap here: from "cdefg" the limit of 3 leaves "cde", moved to the front
  // of the same array.
  KeepReplyText(field, sizeof field, field + 2, 5, 3);
  EXPECT_STREQ(field, "cde");
  // The limit of 512 does not bite, but the 8-byte field does: 7 characters and the terminator
  // fit.
  KeepReplyText(field, sizeof field, "0123456789", 10, 512);
  EXPECT_STREQ(field, "0123456");
  EXPECT_EQ(FirstReplyLine("+OK\r\nmore\r\n"), "+OK");
}

// firstLines counts the calls of the sc-bytes writer, which shows that a field writer may change
// the session it is given.
struct ToySession {
  std::string client = "10.0.0.1";
  int bytes = 12;
  int firstLines = 0;
};

TEST(ServiceLogTablesTest, LinesHoldTheEnabledFieldsInTableOrder) {
  // The table refers to this variable, so switching it off later changes the next line without a
  // new table.
  bool clientOn = true;
  const W3CFieldTable<ToySession> table = {
      {"c-ip", [&] { return clientOn; }, [](W3CLine& l, ToySession& s) { l.add(s.client); }},
      {"sc-bytes", [] { return true; },
       [](W3CLine& l, ToySession& s) {
         l.addNumber(s.bytes);
         ++s.firstLines;
       }},
  };
  ToySession session;
  EXPECT_EQ(W3CLineOf(table, session), "10.0.0.1 12");
  clientOn = false;
  EXPECT_EQ(W3CLineOf(table, session), "12");
  EXPECT_EQ(session.firstLines, 2);
  // The header lists disabled fields as well, marked as such, while a line leaves them out
  // altogether.
  const std::vector<W3CField> header = W3CHeaderFields(table);
  ASSERT_EQ(header.size(), 2u);
  EXPECT_EQ(header[0].Identifier, "c-ip");
  EXPECT_FALSE(header[0].Enabled);
  EXPECT_TRUE(header[1].Enabled);

  // Activity columns have no switch: each one follows the stamp after a tab, in the order given
  // here.
  const ActivityColumnTable<ToySession> columns = {
      [](ToySession& s) { return s.client; },
      [](ToySession& s) { return std::to_string(s.bytes); },
  };
  EXPECT_EQ(ActivityLineOf("stamp", columns, session), "stamp\t10.0.0.1\t12");
}

}  // namespace
