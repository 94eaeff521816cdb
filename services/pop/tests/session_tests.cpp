// Transcripts against a running zvpops: the commands' replies, the message
// bytes on the wire, the files after QUIT, the states, the line assembly and
// the session's end.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <cstdint>
#include <cstdio>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/paths.h"
#include "services/pop/tests/pop_test_support.h"

namespace {

using namespace poptest;

// The lines still carry their CRLF, so the result is the reply byte for byte and one comparison
// also covers line ends and the terminator.
std::string joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& l : lines) all += l;
  return all;
}

// The message as RETR sends it: dot-stuffed, CRLF before the terminator only
// when the message lacks one.
std::string onTheWire(const std::string& bytes) {
  std::string out;
  // Starts as a line end so that a dot in the very first position is doubled too. Only the first
  // dot of a line follows '\n': "..two dots" becomes "...two dots", with one dot added and not
  // two.
  char previous = '\n';
  for (char c : bytes) {
    if (c == '.' && previous == '\n') out += '.';
    out += c;
    previous = c;
  }
  // The length test comes first because compare throws when size() - 2 wraps round on a shorter
  // text. An empty message gets the bare terminator, without a CRLF before it.
  const bool endsWithCrlf = bytes.size() >= 2 && bytes.compare(bytes.size() - 2, 2, "\r\n") == 0;
  return out + (bytes.empty() || endsWithCrlf ? ".\r\n" : "\r\n.\r\n");
}

// Counts the bytes of the files, not those on the wire: STAT, LIST and the octets of RETR leave
// out the stuffed dots. RETR 1 therefore sends two more bytes than it announces, plus the
// terminator.
int totalSize() {
  int total = 0;
  for (const Message& m : KnownMessages()) total += static_cast<int>(m.bytes.size());
  return total;
}

// Takes the index from 0, so size(0) belongs to message 1. It knows only the three known messages;
// another index is out of range.
std::string size(int index) { return std::to_string(KnownMessages()[static_cast<size_t>(index)].bytes.size()); }

class SessionTest : public ::testing::Test {
 protected:
  // The order matters: the reset would undo what configure() sets, and the server has to find
  // settings and files in place when it starts. When the assertion fails, the test body is skipped
  // but TearDown still runs.
  void SetUp() override {
    ResetConfiguration();
    configure();
    ASSERT_TRUE(server.start()) << server.output();
  }
  // The hook for derived fixtures, called with the default configuration complete and no server
  // running yet.
  virtual void configure() {}
  void TearDown() override { server.stop(); }

  PopServer server;
  PopClient client;
};

TEST_F(SessionTest, TranscriptOfAMailboxSession) {
  const std::vector<Message>& m = KnownMessages();
  // Size caches the deletion must remove.
  WriteFile(InboxPath() + "/_DIRSIZE.TMP", "1");
  WriteFile(MailboxPath() + "/_DIRSIZE.TMP", "1");

  ASSERT_TRUE(client.connect(server.port()));
  EXPECT_EQ(client.readLine(), "+OK Welcome to Zelvane POP3 Server\r\n");
  EXPECT_EQ(joined(client.multiLine("CAPA")), "+OK Capability list follows\r\nTOP\r\nUSER\r\nUIDL\r\n.\r\n");
  EXPECT_EQ(client.command(std::string("USER ") + kUser), "+OK\r\n");
  EXPECT_EQ(client.command(std::string("PASS ") + kPassword), "+OK\r\n");
  // After the login the list has one line more, IMPLEMENTATION, which the list before the login
  // must not show.
  EXPECT_EQ(joined(client.multiLine("CAPA")),
            "+OK Capability list follows\r\nTOP\r\nUSER\r\nUIDL\r\nIMPLEMENTATION Zelvane\r\n.\r\n");
  EXPECT_EQ(client.command("STAT"), "+OK 3 " + std::to_string(totalSize()) + "\r\n");
  EXPECT_EQ(joined(client.multiLine("UIDL")), "+OK\r\n1 " + UniqueId(m[0]) + "\r\n2 " + UniqueId(m[1]) + "\r\n3 " +
                                                  UniqueId(m[2]) + "\r\n.\r\n");
  EXPECT_EQ(joined(client.multiLine("LIST")), "+OK 3 " + std::to_string(totalSize()) + "\r\n1 " + size(0) + "\r\n2 " +
                                                  size(1) + "\r\n3 " + size(2) + "\r\n.\r\n");
  EXPECT_EQ(client.command("UIDL 2"), "+OK 2 " + UniqueId(m[1]) + "\r\n");
  EXPECT_EQ(client.command("LIST 3"), "+OK 3 " + size(2) + "\r\n");

  // A line that begins with a dot goes out with two; the terminator follows
  // the message's own last CRLF.
  EXPECT_EQ(joined(client.multiLine("RETR 1")), "+OK " + size(0) + " octets\r\n" + onTheWire(m[0].bytes));
  // The expected text above comes from onTheWire itself, so this literal makes sure that the
  // helper did double the dots and that the comparison covers the stuffing.
  EXPECT_NE(onTheWire(m[0].bytes).find("\r\n..A line that begins with a dot\r\n...two dots\r\n"), std::string::npos);
  EXPECT_EQ(joined(client.multiLine("RETR 3")), "+OK " + size(2) + " octets\r\nSubject: no line end\r\n\r\n"
                                                "The last line has no CRLF\r\n.\r\n");
  // The count is of body lines: 1 gives the header, the blank line and the first of the four
  // lines. 0 stops after the blank line, and a negative count sends the whole message, with a
  // plain "+OK" where RETR names the octets.
  EXPECT_EQ(joined(client.multiLine("TOP 2 1")),
            "+OK\r\nFrom: Carol <carol@example.test>\r\nSubject: lines\r\n\r\nbody 1\r\n.\r\n");
  EXPECT_EQ(joined(client.multiLine("TOP 1 0")),
            "+OK\r\nFrom: Bob <bob@example.test>\r\nSubject: dots\r\n\r\n.\r\n");
  EXPECT_EQ(joined(client.multiLine("TOP 1 -1")), "+OK\r\n" + onTheWire(m[0].bytes));

  EXPECT_EQ(client.command("DELE 2"), "+OK\r\n");
  EXPECT_EQ(client.command("DELE 2"), "-ERR No such message\r\n");
  EXPECT_EQ(client.command("STAT"),
            "+OK 2 " + std::to_string(totalSize() - static_cast<int>(m[1].bytes.size())) + "\r\n");
  // The numbers do not move up after a deletion: with message 2 marked, the list goes from 1 to 3,
  // and number 2 is refused until RSET.
  EXPECT_EQ(joined(client.multiLine("LIST")), "+OK 2 " + std::to_string(totalSize() - std::stoi(size(1))) + "\r\n1 " +
                                                  size(0) + "\r\n3 " + size(2) + "\r\n.\r\n");
  EXPECT_EQ(client.command("RETR 2"), "-ERR No such message\r\n");
  // RSET takes back the mark on message 2, so the DELE 1 that follows is the only deletion left
  // for QUIT to carry out.
  EXPECT_EQ(client.command("RSET"), "+OK\r\n");
  EXPECT_EQ(client.command("STAT"), "+OK 3 " + std::to_string(totalSize()) + "\r\n");
  EXPECT_EQ(client.command("NOOP"), "+OK\r\n");
  EXPECT_EQ(client.command("DELE 1"), "+OK\r\n");
  EXPECT_EQ(client.command("QUIT"), "+OK Goodbye\r\n");
  // The files are looked at only once the connection has ended, so that the checks below see what
  // the session left behind.
  EXPECT_TRUE(client.closedWithin(2000));

  // Message 1 is gone; message 2, marked and then reset, is still there.
  EXPECT_EQ(InboxFiles(), (std::vector<std::string>{m[1].name, m[2].name}));
  struct stat info {};
  EXPECT_NE(::stat((MailboxPath() + "/_DIRSIZE.TMP").c_str(), &info), 0);
  // "Indexing Enabled" is 0: no change flag.
  EXPECT_NE(::stat((InboxPath() + "/_CHANGE.DTY").c_str(), &info), 0);
}

// LIST and UIDL as a fresh reading of the Inbox gives them.
std::string freshListing(const std::string& command) {
  // Nothing is sorted here: the numbers follow the order in which path::list returns the entries,
  // and the server's numbering has to agree with it. Folders and names that begin with a dot do
  // not count as messages.
  std::vector<zv::path::DirEntry> files = zv::path::list(InboxPath(), "*.MAI");
  std::erase_if(files, [](const zv::path::DirEntry& e) { return e.isDirectory || e.name[0] == '.'; });
  uint64_t total = 0;
  for (const auto& e : files) total += e.size;
  // Any command but "LIST" gets the UIDL form. An empty Inbox gives "+OK 0 0\r\n.\r\n" for LIST.
  std::string out = command == "LIST" ? "+OK " + std::to_string(files.size()) + " " + std::to_string(total) + "\r\n"
                                      : "+OK\r\n";
  for (size_t i = 0; i < files.size(); ++i)
    out += std::to_string(i + 1) + " " +
           (command == "LIST" ? std::to_string(files[i].size) : files[i].name.substr(0, files[i].name.find('.'))) +
           "\r\n";
  return out + ".\r\n";
}

// One server, a session after each change of the Inbox: the numbers, sizes
// and unique ids are those of a fresh reading, also after a deletion at QUIT.
TEST_F(SessionTest, EachLoginListsTheInboxAsItIsNow) {
  const std::string inbox = InboxPath();
  const std::string first = KnownMessages()[0].name;
  // The steps build on each other and cannot be reordered: the later ones rename and delete what
  // the earlier ones left. From three messages the Inbox goes to 3, 4, 4, 4, 3 and 2.
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"nothing", [] {}},
      {"added", [&] { WriteFile(inbox + "/0123456789ABCDEF0123456789ABCDEF.MAI", "Subject: new\r\n\r\nnew\r\n"); }},
      {"replaced whole, new size",
       [&] {
         // Written under a name that "*.MAI" does not match and then renamed over the message, so
         // the Inbox never shows it half written. The name stays and the size changes: a kept
         // listing that compared names only would report the old size.
         WriteFile(inbox + "/.replacement", "Subject: longer\r\n\r\na longer body than before\r\n");
         ASSERT_EQ(::rename((inbox + "/.replacement").c_str(), (inbox + "/" + first).c_str()), 0);
       }},
      {"renamed", [&] {
         // By name the message moves from second place to last, so the numbers of those in between
         // change along with its unique id, while the sizes stay the same.
         ASSERT_EQ(::rename((inbox + "/" + first).c_str(), (inbox + "/FFFF0000FFFF0000FFFF0000FFFF0000.MAI").c_str()), 0);
       }},
      {"deleted", [&] { ASSERT_EQ(::unlink((inbox + "/FFFF0000FFFF0000FFFF0000FFFF0000.MAI").c_str()), 0); }},
      {"deleted at QUIT", [&] {
         // A client of its own, gone when the step returns, so the deleting session has had its
         // QUIT before the loop logs in to compare.
         PopClient deleting;
         ASSERT_TRUE(deleting.connect(server.port()));
         deleting.readLine();
         ASSERT_EQ(deleting.command(std::string("USER ") + kUser), "+OK\r\n");
         ASSERT_EQ(deleting.command(std::string("PASS ") + kPassword), "+OK\r\n");
         ASSERT_EQ(deleting.command("DELE 1"), "+OK\r\n");
         deleting.command("QUIT");
       }},
  };
  for (const auto& [what, change] : changes) {
    SCOPED_TRACE(what);
    // An assertion that fails inside a step returns from that step only; the loop goes on and
    // still compares the listings.
    change();
    PopClient session;
    ASSERT_TRUE(session.connect(server.port()));
    session.readLine();
    ASSERT_EQ(session.command(std::string("USER ") + kUser), "+OK\r\n");
    ASSERT_EQ(session.command(std::string("PASS ") + kPassword), "+OK\r\n");
    // The expected text is read from the folder at this point, with the session still open, and
    // not kept from an earlier round.
    EXPECT_EQ(joined(session.multiLine("LIST")), freshListing("LIST"));
    EXPECT_EQ(joined(session.multiLine("UIDL")), freshListing("UIDL"));
    EXPECT_EQ(session.command("QUIT"), "+OK Goodbye\r\n");
  }
}

// A folder large enough to be read on several threads, fresh when the
// service starts: its first session and the next one (from the kept
// listing) give the numbers, sizes and unique ids of a fresh reading.
class LargeInboxSessionTest : public SessionTest {
 protected:
  void configure() override {
    for (int i = 0; i < 2100; ++i) {
      char name[40];
      // The product wraps at 32 bits, which scatters the names: 1 gives 9E3779B1 and 2 gives
      // 3C6EF362, so file 2 sorts before file 1 and creation order is not listing order. The
      // multiplier is odd, so no two prefixes are equal. A name has 8 + 24 + 4 = 36 characters and
      // fits the buffer with its terminator.
      std::snprintf(name, sizeof name, "%08X%024d.MAI", static_cast<unsigned>(i * 2654435761u), i);
      // The body has 0 to 88 letters, starting over at every 89th file, so that neighbouring files
      // differ in size and a size listed with the wrong name shows up.
      WriteFile(InboxPath() + "/" + name, "Subject: " + std::to_string(i) + "\r\n\r\n" + std::string(i % 89, 'b') + "\r\n");
    }
  }
};

TEST_F(LargeInboxSessionTest, TheFirstSessionListsAFreshFolderAsAReadingOfItDoes) {
  // Read once before the first session; both rounds are held against it, as nothing changes the
  // folder in between.
  const std::string list = freshListing("LIST");
  // The first line of LIST is also the reply to STAT; the 2 added keeps its CRLF.
  const std::string stat = list.substr(0, list.find("\r\n") + 2);
  // Checks the setup before the server is judged: the 2100 files made here and the three known
  // messages.
  ASSERT_EQ(stat.rfind("+OK 2103 ", 0), 0u) << stat;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    PopClient session;
    ASSERT_TRUE(session.connect(server.port()));
    session.readLine();
    ASSERT_EQ(session.command(std::string("USER ") + kUser), "+OK\r\n");
    ASSERT_EQ(session.command(std::string("PASS ") + kPassword), "+OK\r\n");
    EXPECT_EQ(session.command("STAT"), stat);
    EXPECT_EQ(joined(session.multiLine("LIST")), list);
    EXPECT_EQ(joined(session.multiLine("UIDL")), freshListing("UIDL"));
    EXPECT_EQ(session.command("QUIT"), "+OK Goodbye\r\n");
  }
}

// All lines go over one connection and the state carries over from each to the next, so their
// order is part of the test.
TEST_F(SessionTest, RepliesToBadArgumentsAndWrongStates) {
  ASSERT_TRUE(client.connect(server.port()));
  client.readLine();
  const struct {
    const char* line;
    const char* reply;
  } beforeLogin[] = {
      {"STAT", "-ERR Invalid state\r\n"},
      {"PASS x", "-ERR Invalid state\r\n"},
      {"USER", "-ERR Invalid username\r\n"},
      {"USER ", "-ERR Invalid username\r\n"},
      {"XYZZY", "-ERR Unknown command\r\n"},
      {"TOP", "-ERR Unknown command\r\n"},
      {"AUTH", "+OK Authentication list follows\r\n"},
      {"AUTH PLAIN", "-ERR Authentication method not supported\r\n"},
      {"APOP alice digest", "-ERR Authentication method not available\r\n"},
  };
  for (const auto& c : beforeLogin) {
    EXPECT_EQ(client.command(c.line), c.reply) << c.line;
    // AUTH is the one command in the table with more than one line of reply. The rest has to be
    // read here, or the replies to the entries after it would be off by two lines.
    if (std::string(c.line) == "AUTH") {
      EXPECT_EQ(client.readLine(), "CRAM-MD5\r\n");
      EXPECT_EQ(client.readLine(), ".\r\n");
    }
  }
  // 127 characters are the longest name accepted. After the "+OK" the session waits for PASS and
  // refuses CAPA and another USER for the state, whatever the length of the name. The failed PASS
  // leads back to the start, where the same 128 characters are refused as a username.
  EXPECT_EQ(client.command("USER " + std::string(127, 'u')), "+OK\r\n");
  EXPECT_EQ(client.command("CAPA"), "-ERR Invalid state\r\n");
  EXPECT_EQ(client.command("USER " + std::string(128, 'u')), "-ERR Invalid state\r\n");
  EXPECT_EQ(client.command("PASS wrong"), "-ERR Unable to log on\r\n");
  EXPECT_EQ(client.command("USER " + std::string(128, 'u')), "-ERR Invalid username\r\n");
  // A failed PASS uses up the USER before it: even the right password is then refused for the
  // state until USER is sent again. The lower-case pair that follows has to work just as well.
  EXPECT_EQ(client.command(std::string("USER ") + kUser), "+OK\r\n");
  EXPECT_EQ(client.command("PASS wrong"), "-ERR Unable to log on\r\n");
  EXPECT_EQ(client.command(std::string("PASS ") + kPassword), "-ERR Invalid state\r\n");
  EXPECT_EQ(client.command("user " + std::string(kUser)), "+OK\r\n");
  EXPECT_EQ(client.command(std::string("pass ") + kPassword), "+OK\r\n");

  // None of these lines changes the session, so each meets the same three messages. Zero and text
  // that is not a number are bad arguments, while -1 and 4 are numbers without a message. The last
  // entry is 4 + 1021 = 1025 characters long and is refused although NOOP alone succeeds.
  const struct {
    std::string line;
    std::string reply;
  } inTransaction[] = {
      {"LIST 0", "-ERR Bad argument\r\n"},
      {"LIST -1", "-ERR No such message\r\n"},
      {"LIST 99", "-ERR No such message\r\n"},
      {"list 1", "+OK 1 " + size(0) + "\r\n"},
      {"RETR", "-ERR Bad argument\r\n"},
      {"RETR 0", "-ERR Bad argument\r\n"},
      {"RETR 4", "-ERR No such message\r\n"},
      {"DELE", "-ERR Bad argument\r\n"},
      {"DELE x", "-ERR Bad argument\r\n"},
      {"TOP 0 1", "-ERR Bad syntax\r\n"},
      {"TOP 4 1", "-ERR No such message\r\n"},
      {"TOP1 1", "-ERR Unknown command\r\n"},
      {"USER bob", "-ERR Invalid state\r\n"},
      {"APOP a b", "-ERR Authentication method not available\r\n"},
      {"AUTH", "-ERR Wrong state\r\n"},
      {"AUTH CRAM-MD5", "-ERR Wrong state\r\n"},
      {"NOOP", "+OK\r\n"},
      {"NOOP" + std::string(1021, ' '), "-ERR Unknown command\r\n"},
  };
  for (const auto& c : inTransaction) EXPECT_EQ(client.command(c.line), c.reply) << c.line.substr(0, 20);
  // Asking for more lines than the body has gives the whole message, and the missing CRLF is added
  // before the terminator as with RETR.
  EXPECT_EQ(joined(client.multiLine("TOP 3 5")), "+OK\r\nSubject: no line end\r\n\r\nThe last line has no CRLF\r\n.\r\n");
}

TEST_F(SessionTest, AssemblesLinesFromAnyPiecesOfTheStream) {
  ASSERT_TRUE(client.connect(server.port()));
  client.readLine();
  // Two commands and half of a third in one segment.
  ASSERT_TRUE(client.send(std::string("USER ") + kUser + "\r\nPASS " + kPassword + "\r\nST"));
  EXPECT_EQ(client.readLine(), "+OK\r\n");
  EXPECT_EQ(client.readLine(), "+OK\r\n");
  // "ST" has no line end yet, so nothing may be answered; the empty string is the read giving up
  // after 500 ms.
  EXPECT_EQ(client.readLine(500), "");
  // Completes STAT and leaves "NO" pending, which the next piece turns into NOOP.
  ASSERT_TRUE(client.send("AT\r\nNO"));
  EXPECT_EQ(client.readLine(), "+OK 3 " + std::to_string(totalSize()) + "\r\n");
  ASSERT_TRUE(client.send("OP\r\n"));
  EXPECT_EQ(client.readLine(), "+OK\r\n");
}

TEST_F(SessionTest, EndsASessionWhosePendingInputOverflows) {
  ASSERT_TRUE(client.connect(server.port()));
  client.readLine();
  // Without a line end no command can be completed, so all of it stays pending. The one error line
  // has to be everything the client gets.
  ASSERT_TRUE(client.send(std::string(16384, 'x')));
  EXPECT_EQ(client.readAll(3000), "-ERR Command buffer was exceeded. Terminating Session\r\n");
}

TEST_F(SessionTest, LeavingWithoutQuitDeletesNothingAndFreesTheMailbox) {
  ASSERT_TRUE(LogIn(client, server.port()));
  EXPECT_EQ(client.command("DELE 1"), "+OK\r\n");
  EXPECT_EQ(client.command("DELE 3"), "+OK\r\n");
  client.close();
  PopClient next;
  // The server may need a moment to notice that the first client has gone and to let go of the
  // mailbox, so the login is retried. Each try closes first, because a failed LogIn leaves its
  // connection open.
  ASSERT_TRUE(WaitFor(
      [&] {
        next.close();
        return LogIn(next, server.port());
      },
      3000));
  // The marks on 1 and 3 went with the session: only QUIT turns them into deletions.
  EXPECT_EQ(next.command("STAT"), "+OK 3 " + std::to_string(totalSize()) + "\r\n");
  EXPECT_EQ(InboxFiles().size(), 3u);
}

TEST_F(SessionTest, QuitBeforeLoginTouchesNoMailbox) {
  ASSERT_TRUE(client.connect(server.port()));
  client.readLine();
  EXPECT_EQ(client.command(std::string("USER ") + kUser), "+OK\r\n");
  EXPECT_EQ(client.command("QUIT"), "+OK Goodbye\r\n");
  EXPECT_TRUE(client.closedWithin(2000));
  struct stat info {};
  // USER alone must not open the mailbox, so no lock file may be left in the Inbox.
  EXPECT_NE(::stat((InboxPath() + "/TempLock").c_str(), &info), 0);
  EXPECT_EQ(InboxFiles().size(), 3u);
}

class IndexingSessionTest : public SessionTest {
  void configure() override {
    SetPopDword("Indexing Enabled", 1);
    SetPopDword("Sort Messages", 2);
  }
};

TEST_F(IndexingSessionTest, QuitAfterDeletionFlagsTheFolderChanged) {
  // The first session deletes nothing and must leave no flag; without it, a flag written at every
  // QUIT would pass the test.
  ASSERT_TRUE(LogIn(client, server.port()));
  EXPECT_EQ(client.command("QUIT"), "+OK Goodbye\r\n");
  ASSERT_TRUE(client.closedWithin(2000));
  struct stat info {};
  EXPECT_NE(::stat((InboxPath() + "/_CHANGE.DTY").c_str(), &info), 0) << "nothing was deleted";

  // The same client connects again, which is why the end of the first session was awaited above.
  ASSERT_TRUE(LogIn(client, server.port()));
  EXPECT_EQ(client.command("DELE 1"), "+OK\r\n");
  EXPECT_EQ(client.command("QUIT"), "+OK Goodbye\r\n");
  ASSERT_TRUE(client.closedWithin(2000));
  EXPECT_EQ(ReadFile(InboxPath() + "/_CHANGE.DTY"),
            "This file is a flag file that denotes that this folder has been changed");
  EXPECT_EQ(InboxFiles().size(), 2u);
}

class TimeoutSessionTest : public SessionTest {
  void configure() override { SetPopDword("Client Timeout", 1); }
};

TEST_F(TimeoutSessionTest, ASilentClientIsDisconnectedWithoutAReply) {
  ASSERT_TRUE(client.connect(server.port()));
  // Takes the greeting off the stream before the silence begins; the client sends nothing at all.
  client.readLine();
  EXPECT_TRUE(client.closedWithin(4000));
  // The log line may be written after the connection has closed, so the file is read again until
  // it appears.
  EXPECT_TRUE(WaitFor(
      [] {
        return ReadFile(LogFile("POP-Debug-")).find("disconnection from host 127.0.0.1 before any command received") !=
               std::string::npos;
      },
      2000));
}

// Sparse files: the sizes pass 2 GiB and 4 GiB without the disk space.
TEST_F(SessionTest, SizesOfAMailboxOverFourGigabytesAreExact) {
  // 3221225479 bytes, too many for a signed 32-bit number. Two of them make 6442450958, which cut
  // to 32 bits would read 2147483662, so a narrow total shows up in STAT and LIST.
  const int64_t large = (int64_t{3} << 30) + 7;  // one message past 2 GiB
  // The names sort after the known messages, which makes these two numbers 4 and 5.
  const std::vector<std::string> names = {"ZZZZ0001.MAI", "ZZZZ0002.MAI"};
  // The destructor removes the files on every way out of the test, also when an assertion returns
  // early. It holds a reference, so the names have to be declared before it.
  struct Removed {
    const std::vector<std::string>& names;
    ~Removed() {
      for (const std::string& name : names) ::unlink((InboxPath() + "/" + name).c_str());
    }
  } removed{names};
  for (const std::string& name : names) {
    const int fd = ::open((InboxPath() + "/" + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    // Extends the empty file without writing data, so the size is there but the blocks are not.
    ASSERT_EQ(::ftruncate(fd, large), 0);
    ::close(fd);
  }
  const int64_t total = totalSize() + 2 * large;
  ASSERT_TRUE(LogIn(client, server.port()));
  EXPECT_EQ(client.command("STAT"), "+OK 5 " + std::to_string(total) + "\r\n");
  EXPECT_EQ(joined(client.multiLine("LIST")), "+OK 5 " + std::to_string(total) + "\r\n1 " + size(0) + "\r\n2 " +
                                                  size(1) + "\r\n3 " + size(2) + "\r\n4 " + std::to_string(large) +
                                                  "\r\n5 " + std::to_string(large) + "\r\n.\r\n");
  EXPECT_EQ(client.command("LIST 5"), "+OK 5 " + std::to_string(large) + "\r\n");
  EXPECT_EQ(client.command("DELE 4"), "+OK\r\n");
  EXPECT_EQ(client.command("STAT"), "+OK 4 " + std::to_string(total - large) + "\r\n");
  // Takes back the mark on message 4 before QUIT; the files are removed by the guard above and not
  // by the server.
  EXPECT_EQ(client.command("RSET"), "+OK\r\n");
  EXPECT_EQ(client.command("STAT"), "+OK 5 " + std::to_string(total) + "\r\n");
  client.command("QUIT");
}

}  // namespace
