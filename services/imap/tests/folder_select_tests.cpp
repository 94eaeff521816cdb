// SELECT, EXAMINE, STATUS, NOOP, EXPUNGE and CLOSE against zvimaps over
// loopback, on folders with known message files: the untagged lines in
// their order, a UIDVALIDITY that outlives index saves, the files EXPUNGE
// removes, a read-only EXAMINE, names that try to leave the mailbox, and
// python3's imaplib selecting and asking for status as a real client.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "services/imap/tests/imap_test_support.h"
#include "store/api/mail_folder.h"

namespace imaptest {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Builds a whole message with CRLF line ends. Each line in extraHeaders must end in CRLF itself,
// since the blank line that closes the header follows straight after it. The fixed Date lets a
// test look for 01-Jan-2024 as the internal date.
std::string message(const std::string& subject, const std::string& extraHeaders = "") {
  return "From: sender@example.test\r\nTo: alice@example.test\r\nSubject: " + subject +
         "\r\nDate: Mon, 1 Jan 2024 10:00:00 +0000\r\n" + extraHeaders + "\r\nBody of " + subject + "\r\n";
}

// The exact line for a folder whose messages carry no keywords. Stored keywords are appended
// inside the parentheses, so a test with keyword files has to spell out its own line.
constexpr const char* kFlagsLine = "* FLAGS (\\Deleted \\Seen \\Answered \\Flagged \\Draft)\r\n";
// EXAMINE is expected to send this same line, although its session cannot change flags; the
// read-only state shows in the tagged reply instead.
constexpr const char* kPermanentLine = "* OK [PERMANENTFLAGS (\\Deleted \\Seen \\Answered \\Flagged \\Draft)] Flags permitted\r\n";

// Takes port, login name and password as arguments and prints one line for each answer. INBOX is
// selected for writing, then Trash read-only, so the close that follows must not remove the two
// messages marked deleted there.
constexpr const char* kImaplibScript = R"(import imaplib, sys
client = imaplib.IMAP4('127.0.0.1', int(sys.argv[1]))
client.login(sys.argv[2], sys.argv[3])
print(client.select('INBOX'))
print(client.status('INBOX', '(MESSAGES UNSEEN UIDNEXT)'))
print(client.select('Trash', readonly=True))
print(client.close()[0])
print(client.logout()[0])
)";

// One server process serves the whole suite, while each test gets a freshly built mailbox and its
// own logged-in connection. Tests may therefore change the mailbox files freely, but must leave
// the server listening on mainPort_ for the next test.
class ImapFolderSelectTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The configuration has to be in place before the server starts below. The chosen port is kept
    // in a static, because a test that restarts the server starts it again on the same port.
    ResetConfiguration(StandardLogins());
    mainPort_ = ListenOnFreePort();
    server_ = new ImapServer;
    ASSERT_TRUE(server_->start(mainPort_));
  }
  static void TearDownTestSuite() {
    StopSuiteServer(server_);
  }

  // Rebuilds the mailbox before the session logs in. No index file is written here, so a folder's
  // first SELECT or STATUS has to work from the message files alone, and UIDs start at 1 in every
  // test.
  void SetUp() override {
    ASSERT_TRUE(RemoveMailboxDirectory());
    fs::create_directories(MailboxDirectory() + "/Inbox");
    fs::create_directories(MailboxDirectory() + "/Trash");
    fs::create_directories(MailboxDirectory() + "/Sent Items");
    // Inbox: one read message and two new ones.
    testsupport::WriteBytes(inbox("1.MAI"), message("one", "X-Read: 1\r\n"));
    // A message without X-Read counts as unseen and recent. Inbox therefore starts with 3
    // messages, 2 unseen, 2 recent, and message 2 as the first unseen one; the expected numbers in
    // the tests below rest on this.
    testsupport::WriteBytes(inbox("2.MAI"), message("two"));
    testsupport::WriteBytes(inbox("3.MAI"), message("three"));
    // Trash: messages 2 and 3 marked deleted.
    testsupport::WriteBytes(trash("1.MAI"), message("t1", "X-Read: 1\r\n"));
    // Flags travel in the X-ZVTempFlags header, so these two messages are already deleted when the
    // folder is first opened. Every Trash message is read, which keeps its RECENT and UNSEEN
    // counts at 0.
    testsupport::WriteBytes(trash("2.MAI"), message("t2", "X-Read: 1\r\nX-ZVTempFlags: \\Deleted\r\n"));
    testsupport::WriteBytes(trash("3.MAI"), message("t3", "X-Read: 1\r\nX-ZVTempFlags: \\Deleted\r\n"));
    testsupport::WriteBytes(trash("4.MAI"), message("t4", "X-Read: 1\r\n"));
    ASSERT_FALSE(ConnectGreeted(connection_, mainPort_).empty());
    ASSERT_EQ(LastLine(connection_.command("a1", kAliceLogin)), "a1 OK LOGIN completed\r\n");
  }

  // A session's end leaves the registry after its reply: wait for it, so
  // that the next test's files are not raced.
  void TearDown() override {
    // The connection may not be open if SetUp stopped early, and then there is nothing to log out
    // of.
    if (connection_.connected()) {
      connection_.command("z9", "LOGOUT");
      EXPECT_TRUE(connection_.closedWithin(10000));
    }
  }

  static std::string inbox(const std::string& file) { return MailboxDirectory() + "/Inbox/" + file; }
  static std::string trash(const std::string& file) { return MailboxDirectory() + "/Trash/" + file; }

  // Sends one command under the fixed tag t1 and returns the untagged lines followed by the tagged
  // one. Reusing the tag is fine because a command's answer is read before the next is sent. A
  // longer lineWaitMs suits folders that take long to scan.
  Lines run(const std::string& text, int lineWaitMs = 5000) { return connection_.command("t1", text, lineWaitMs); }

  // The UIDVALIDITY line's number, checking the line's shape.
  static std::string uidValidityOf(const Lines& lines) {
    // The prefix is 18 characters long, so the number runs from offset 18 up to the closing
    // bracket: with 123 the bracket stands at 21 and substr takes 3 characters. Without such a
    // line the result is empty, which callers can tell from a real value.
    for (const std::string& line : lines)
      if (line.rfind("* OK [UIDVALIDITY ", 0) == 0) {
        EXPECT_TRUE(MatchesShape(line, "* OK [UIDVALIDITY +] UIDs valid\r\n")) << line;
        return line.substr(18, line.find(']') - 18);
      }
    return "";
  }

  // Static because the port and the server outlive the single test; only the connection belongs to
  // each test object.
  static int mainPort_;
  static ImapServer* server_;
  ImapConnection connection_;
};

int ImapFolderSelectTest::mainPort_ = 0;
ImapServer* ImapFolderSelectTest::server_ = nullptr;

TEST_F(ImapFolderSelectTest, SelectAnswersTheCountsInOrder) {
  const Lines lines = run("SELECT INBOX");
  // Eight lines: FLAGS, EXISTS, RECENT, PERMANENTFLAGS, UNSEEN, UIDNEXT, UIDVALIDITY and the
  // tagged reply. The UIDVALIDITY number is not known beforehand, so it is taken from this answer
  // and put back into the expected lines.
  ASSERT_EQ(lines.size(), 8u) << testing::PrintToString(lines);
  const std::string validity = uidValidityOf(lines);
  EXPECT_NE(validity, "0");
  EXPECT_EQ(lines, (Lines{kFlagsLine, "* 3 EXISTS\r\n", "* 2 RECENT\r\n", kPermanentLine,
                          "* OK [UNSEEN 2] Message 2 is the first unseen message\r\n", "* OK [UIDNEXT 4] Predicted next UID\r\n",
                          "* OK [UIDVALIDITY " + validity + "] UIDs valid\r\n",
                          "t1 OK [READ-WRITE] SELECT completed\r\n"}));
  // SetUp leaves neither of these files, so finding them shows that the first SELECT wrote them.
  EXPECT_TRUE(fs::exists(inbox("_index.xml")));
  EXPECT_EQ(fs::file_size(inbox("_FOLDER.DAT")), 48u);
  // NOOP repeats both counts even when nothing has changed, and the session still counts its 2
  // recent messages. CHECK answers with the tagged line alone.
  EXPECT_EQ(run("NOOP"), (Lines{"* 3 EXISTS\r\n", "* 2 RECENT\r\n", "t1 OK NOOP completed\r\n"}));
  EXPECT_EQ(run("CHECK"), Lines{"t1 OK CHECK Completed\r\n"});

  // An empty folder.
  const Lines empty = run("SELECT \"Sent Items\"");
  // With no unseen message the UNSEEN line is left out altogether, so this answer has seven lines,
  // and UIDNEXT starts at 1.
  EXPECT_EQ(empty, (Lines{kFlagsLine, "* 0 EXISTS\r\n", "* 0 RECENT\r\n", kPermanentLine, "* OK [UIDNEXT 1] Predicted next UID\r\n",
                          "* OK [UIDVALIDITY " + uidValidityOf(empty) + "] UIDs valid\r\n",
                          "t1 OK [READ-WRITE] SELECT completed\r\n"}));
}

TEST_F(ImapFolderSelectTest, NewMailIsFoundThroughTheFlagFilesAndUidValidityOutlivesIndexSaves) {
  const std::string validity = uidValidityOf(run("SELECT INBOX"));
  ASSERT_FALSE(validity.empty());
  // A delivery leaves a new file, the change flag and the mailbox's counter;
  // the rescan saves the whole index anew.
  testsupport::WriteBytes(inbox("4.MAI"), message("four"));
  // The flag file's presence is what the test sets up here; the session is expected to pick the
  // new message up at its next NOOP without selecting the folder again.
  testsupport::WriteBytes(inbox("_CHANGE.DTY"), "x");
  testsupport::WriteBytes(MailboxDirectory() + "/_1.NEW", "");
  // The new message joins the 2 that this session already holds as recent, which makes 3. Both
  // flag files must be gone afterwards, so each later delivery has to leave its flag again.
  EXPECT_EQ(run("NOOP"), (Lines{"* 4 EXISTS\r\n", "* 3 RECENT\r\n", "t1 OK NOOP completed\r\n"}));
  EXPECT_FALSE(fs::exists(inbox("_CHANGE.DTY")));
  EXPECT_FALSE(fs::exists(MailboxDirectory() + "/_1.NEW"));
  // This delivery leaves the folder's change flag but no counter file in the mailbox: a SELECT
  // must find the message from the folder's flag alone.
  testsupport::WriteBytes(inbox("5.MAI"), message("five"));
  testsupport::WriteBytes(inbox("_CHANGE.DTY"), "x");
  // Messages 1 to 5 hold UIDs 1 to 5 by now, so UIDNEXT is 6. The validity must equal the one from
  // before both rescans, since a client that sees another value has to throw away every UID it
  // remembers.
  const Lines again = run("SELECT INBOX");
  EXPECT_EQ(again.at(1), "* 5 EXISTS\r\n");
  EXPECT_NE(std::find(again.begin(), again.end(), "* OK [UIDNEXT 6] Predicted next UID\r\n"), again.end()) << testing::PrintToString(again);
  EXPECT_EQ(uidValidityOf(again), validity);
  EXPECT_EQ(run("STATUS INBOX (UIDVALIDITY)"),
            (Lines{"* STATUS INBOX (UIDVALIDITY " + validity + ")\r\n", "t1 OK STATUS completed\r\n"}));
}

TEST_F(ImapFolderSelectTest, StatusItemsInTheirFixedOrder) {
  // Items come back in the order MESSAGES, UNSEEN, RECENT, UIDNEXT, however the client orders or
  // spells them. INBOX is answered in capitals and unquoted whatever the case or quoting asked
  // for, while other names are quoted. An empty list gives an empty list.
  const struct {
    std::string command;
    std::string line;
  } cases[] = {
      {"STATUS INBOX (UIDNEXT MESSAGES)", "* STATUS INBOX (MESSAGES 3 UIDNEXT 4)\r\n"},
      {"STATUS inbox (RECENT UNSEEN)", "* STATUS INBOX (UNSEEN 2 RECENT 2)\r\n"},
      {"STATUS \"INBOX\" (MESSAGES UNSEEN RECENT UIDNEXT)", "* STATUS INBOX (MESSAGES 3 UNSEEN 2 RECENT 2 UIDNEXT 4)\r\n"},
      {"STATUS INBOX ()", "* STATUS INBOX ()\r\n"},
      {"STATUS \"Sent Items\" (MESSAGES UIDNEXT)", "* STATUS \"Sent Items\" (MESSAGES 0 UIDNEXT 1)\r\n"},
      {"STATUS Trash (messages unseen)", "* STATUS \"Trash\" (MESSAGES 4 UNSEEN 0)\r\n"},
  };
  // The cases share one session and one mailbox. The third still reports 2 recent messages after
  // the second asked for them, so STATUS must not take \Recent away.
  for (const auto& c : cases) EXPECT_EQ(run(c.command), (Lines{c.line, "t1 OK STATUS completed\r\n"})) << c.command;
  // A missing folder gives a NO and no untagged STATUS line.
  EXPECT_EQ(run("STATUS Nothing (MESSAGES)"), Lines{"t1 NO STATUS folder does not exist\r\n"});
}

TEST_F(ImapFolderSelectTest, FolderNamesAsLiterals) {
  // The literal announces five bytes, the length of INBOX, and the rest of the command follows it
  // on the same line. The client has to read the server's "+ " line before it sends them, so this
  // test sends and reads line by line instead of using run().
  ASSERT_TRUE(connection_.send("t1 STATUS {5}\r\n"));
  EXPECT_EQ(connection_.readLine().rfind("+ ", 0), 0u);
  ASSERT_TRUE(connection_.send("INBOX (MESSAGES UIDNEXT)\r\n"));
  EXPECT_EQ(connection_.readLine(), "* STATUS INBOX (MESSAGES 3 UIDNEXT 4)\r\n");
  EXPECT_EQ(connection_.readLine(), "t1 OK STATUS completed\r\n");
  ASSERT_TRUE(connection_.send("t2 SELECT {5}\r\n"));
  EXPECT_EQ(connection_.readLine().rfind("+ ", 0), 0u);
  ASSERT_TRUE(connection_.send("Trash\r\n"));
  std::string line;
  // Skips the untagged lines up to the tagged reply. Trash answers with seven lines in all, as
  // nothing in it is unseen, so ten reads are enough, and the bound ends the loop if the reply
  // never comes.
  for (int i = 0; i < 10 && line.rfind("t2 ", 0) != 0; ++i) line = connection_.readLine();
  EXPECT_EQ(line, "t2 OK [READ-WRITE] SELECT completed\r\n");
  // Four messages and none recent are Trash's numbers, not Inbox's: the name in the literal is the
  // folder that was really selected.
  EXPECT_EQ(run("NOOP"), (Lines{"* 4 EXISTS\r\n", "* 0 RECENT\r\n", "t1 OK NOOP completed\r\n"}));
}

TEST_F(ImapFolderSelectTest, ExpungeRemovesTheDeletedMessagesAndTheirFiles) {
  ASSERT_EQ(LastLine(run("SELECT Trash")), "t1 OK [READ-WRITE] SELECT completed\r\n");
  // Each EXPUNGE line counts in the numbering left by the one before it. Once message 2 is gone,
  // the old message 3 has become number 2, so the same line comes twice; two messages remain.
  EXPECT_EQ(run("EXPUNGE"), (Lines{"* 2 EXPUNGE\r\n", "* 2 EXPUNGE\r\n", "* 2 EXISTS\r\n", "t1 OK EXPUNGE completed\r\n"}));
  // The files go after the reply, before the session's next command.
  EXPECT_EQ(LastLine(run("NOOP")), "t1 OK NOOP completed\r\n");
  EXPECT_TRUE(fs::exists(trash("1.MAI")));
  EXPECT_FALSE(fs::exists(trash("2.MAI")));
  EXPECT_FALSE(fs::exists(trash("3.MAI")));
  EXPECT_TRUE(fs::exists(trash("4.MAI")));
  // SetUp writes no such file, so it comes from what the session did to the folder.
  EXPECT_TRUE(fs::exists(trash("_NOTIFY.NFY")));
  // The index as the store reads it no longer names the expunged files.
  auto folder = zv::store::MailFolder::open(MailboxDirectory() + "/Trash");
  ASSERT_TRUE(folder);
  // Reads the folder through the store in the test's own process, independently of the session.
  // positionOf gives -1 for a name the index does not hold.
  const zv::store::FolderSnapshotPtr indexed = folder->snapshot();
  ASSERT_TRUE(indexed);
  EXPECT_EQ(indexed->positionOf("2.MAI"), -1);
  EXPECT_EQ(indexed->positionOf("3.MAI"), -1);
  EXPECT_NE(indexed->positionOf("4.MAI"), -1);
  // With nothing marked deleted any more, EXPUNGE still reports the count but sends no EXPUNGE
  // line.
  EXPECT_EQ(run("EXPUNGE"), (Lines{"* 2 EXISTS\r\n", "t1 OK EXPUNGE completed\r\n"}));
  // Only two messages are left, but UIDNEXT stays at 5: removed UIDs are not handed out again.
  EXPECT_EQ(run("STATUS Trash (MESSAGES UIDNEXT)"),
            (Lines{"* STATUS \"Trash\" (MESSAGES 2 UIDNEXT 5)\r\n", "t1 OK STATUS completed\r\n"}));
}

TEST_F(ImapFolderSelectTest, ExpungesInALargerFolderKeepEveryOtherMessageUnderItsUid) {
  // Enough messages that an expunge of a few is saved as a change after
  // the index instead of a new file: two expunges one after the other (a
  // scattered set, then the last ones), and every message that stays keeps
  // its UID in the session, in a new session, and in the index read again
  // from its file.
  constexpr int kMessages = 300;
  // The fixture's three files go before the first SELECT, so the numbered files below receive UIDs
  // 1 to 300. The names are padded with zeros to make name order the same as number order;
  // unpadded, 10 would sort before 2.
  for (const char* name : {"1.MAI", "2.MAI", "3.MAI"}) fs::remove(inbox(name));
  for (int n = 1; n <= kMessages; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "%04d.MAI", n);
    testsupport::WriteBytes(inbox(name), message("m" + std::to_string(n)));
  }
  ASSERT_EQ(LastLine(run("SELECT INBOX")), "t1 OK [READ-WRITE] SELECT completed\r\n");
  std::vector<int> kept;  // message n has UID n
  for (int uid = 1; uid <= kMessages; ++uid) kept.push_back(uid);
  // Marks the given UIDs deleted and then works out what EXPUNGE has to answer by removing them
  // from kept one at a time. The UIDs in gone must be in ascending order, and must be the same
  // messages as uids names, since the expected numbers depend on both.
  auto expunge = [&](const std::string& uids, const std::vector<int>& gone) {
    ASSERT_EQ(LastLine(run("UID STORE " + uids + " +FLAGS.SILENT (\\Deleted)")), "t1 OK UID command completed\r\n");
    Lines expected;
    for (int uid : gone) {
      const auto at = std::find(kept.begin(), kept.end(), uid);
      ASSERT_NE(at, kept.end());
      // The number is the message's place among those still left. After UID 10 has gone as number
      // 10, UID 17 has 15 messages before it and is reported as number 16.
      expected.push_back("* " + std::to_string(at - kept.begin() + 1) + " EXPUNGE\r\n");
      kept.erase(at);
    }
    expected.push_back("* " + std::to_string(kept.size()) + " EXISTS\r\n");
    expected.push_back("t1 OK EXPUNGE completed\r\n");
    EXPECT_EQ(run("EXPUNGE"), expected) << uids;
  };
  std::vector<int> scattered;
  std::string set;
  // Gives the 35 UIDs 10, 17, 24 and so on up to 248, so that holes are spread over most of the
  // folder. They are joined with commas into a single UID set.
  for (int uid = 10; uid <= 250; uid += 7) {
    scattered.push_back(uid);
    set += (set.empty() ? "" : ",") + std::to_string(uid);
  }
  expunge(set, scattered);
  // 300 is the highest UID, so the range ends there and covers 11 messages. With 35 lower ones
  // already gone, UID 290 stands at number 255, and that line is expected eleven times; 254
  // messages stay.
  expunge("290:*", {290, 291, 292, 293, 294, 295, 296, 297, 298, 299, 300});
  Lines uids;
  // Pairs each new message number with the UID it must have kept: number 10 now belongs to UID 11,
  // because UID 10 was removed.
  for (size_t i = 0; i < kept.size(); ++i)
    uids.push_back("* " + std::to_string(i + 1) + " FETCH (UID " + std::to_string(kept[i]) + ")\r\n");
  Lines expected = uids;
  expected.push_back("t1 OK FETCH command completed\r\n");
  EXPECT_EQ(run("FETCH 1:* (UID)"), expected);
  // A second session opens the folder for itself and must arrive at the same pairs as the one that
  // did the expunging. It uses EXAMINE, whose tagged reply names SELECT as well.
  ImapConnection other;
  ASSERT_FALSE(ConnectGreeted(other, mainPort_).empty());
  ASSERT_EQ(LastLine(other.command("a1", kAliceLogin)), "a1 OK LOGIN completed\r\n");
  ASSERT_EQ(LastLine(other.command("s1", "EXAMINE INBOX")), "s1 OK [READ-ONLY] SELECT completed\r\n");
  expected = uids;
  expected.push_back("f1 OK FETCH command completed\r\n");
  EXPECT_EQ(other.command("f1", "FETCH 1:* (UID)"), expected);
  other.command("z9", "LOGOUT");
  // Drops what this process has already parsed, so that the open below has to take the index from
  // its file. Otherwise the comparison might not test what was saved.
  zv::store::ForgetParsedIndexes();
  auto folder = zv::store::MailFolder::open(MailboxDirectory() + "/Inbox");
  ASSERT_TRUE(folder);
  const zv::store::FolderSnapshotPtr indexed = folder->snapshot();
  ASSERT_TRUE(indexed);
  // kept holds int and uids() returns uint32_t values, so the list is converted first. Order
  // matters in this comparison as well as content.
  EXPECT_EQ(indexed->uids(), std::vector<uint32_t>(kept.begin(), kept.end()));
  // Samples of each kind: removed by the scattered set, kept beside it, removed by the final
  // range. The session has run a FETCH since its last EXPUNGE, so the removal of the files is
  // over.
  EXPECT_FALSE(fs::exists(inbox("0010.MAI")));
  EXPECT_TRUE(fs::exists(inbox("0011.MAI")));
  EXPECT_FALSE(fs::exists(inbox("0300.MAI")));
}

TEST_F(ImapFolderSelectTest, AnExpungeByAFreshProcessKeepsTheRestAndTheirUidsAcrossRestarts) {
  // The messages marked \Deleted by one process, expunged by the next,
  // which read the index from its file: the others keep their UIDs there,
  // in the file (appended to, not written again) and after another restart.
  constexpr int kMessages = 300;
  for (const char* name : {"1.MAI", "2.MAI", "3.MAI"}) fs::remove(inbox(name));
  for (int n = 1; n <= kMessages; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "%04d.MAI", n);
    testsupport::WriteBytes(inbox(name), message("m" + std::to_string(n)));
  }
  ASSERT_EQ(LastLine(run("SELECT INBOX")), "t1 OK [READ-WRITE] SELECT completed\r\n");
  // Marks 5 + 1 + 20 = 26 messages, which leaves 274. Nothing is expunged yet: the marks have to
  // survive the restart on their own.
  ASSERT_EQ(LastLine(run("UID STORE 5:9,100,281:* +FLAGS.SILENT (\\Deleted)")), "t1 OK UID command completed\r\n");
  std::vector<int> kept;
  for (int uid = 1; uid <= kMessages; ++uid)
    if (!(uid >= 5 && uid <= 9) && uid != 100 && uid <= 280) kept.push_back(uid);
  // The listing expected after the expunge, with its tagged line. It is used unchanged before and
  // after the second restart, so any UID that moved in between would show.
  Lines uids;
  for (size_t i = 0; i < kept.size(); ++i)
    uids.push_back("* " + std::to_string(i + 1) + " FETCH (UID " + std::to_string(kept[i]) + ")\r\n");
  uids.push_back("t1 OK FETCH command completed\r\n");

  // Ends the session, stops the server and opens INBOX again in a new process on the same port.
  // Waiting for the connection to close before the stop makes sure that the old session has ended
  // and is not cut off. The new process knows the folder only from what is on disk.
  auto restart = [&] {
    connection_.command("z9", "LOGOUT");
    ASSERT_TRUE(connection_.closedWithin(10000));
    ASSERT_EQ(server_->stop(), 0);
    ASSERT_TRUE(server_->start(mainPort_));
    ASSERT_FALSE(ConnectGreeted(connection_, mainPort_).empty());
    ASSERT_EQ(LastLine(connection_.command("a1", kAliceLogin)), "a1 OK LOGIN completed\r\n");
    ASSERT_EQ(LastLine(run("SELECT INBOX")), "t1 OK [READ-WRITE] SELECT completed\r\n");
  };
  restart();
  const std::string index = inbox("_index.xml");
  // Taken after the restart's SELECT, so that whatever this SELECT writes is already included and
  // the later comparison measures the EXPUNGE alone.
  struct stat before {};
  ASSERT_EQ(::stat(index.c_str(), &before), 0);
  Lines expected;
  // UIDs 5 to 9 each go as number 5. UID 100 then has 5 fewer before it and goes as 95. UID 281
  // has 6 fewer before it and goes as 275, and so do the 19 after it. That leaves 274.
  for (int n = 0; n < 5; ++n) expected.push_back("* 5 EXPUNGE\r\n");
  expected.push_back("* 95 EXPUNGE\r\n");
  for (int n = 0; n < 20; ++n) expected.push_back("* 275 EXPUNGE\r\n");
  expected.push_back("* 274 EXISTS\r\n");
  expected.push_back("t1 OK EXPUNGE completed\r\n");
  EXPECT_EQ(run("EXPUNGE"), expected);
  EXPECT_EQ(run("FETCH 1:* (UID)"), uids);
  struct stat after {};
  ASSERT_EQ(::stat(index.c_str(), &after), 0);
  // The same inode means the file was not replaced by a newly written one. The size limit allows
  // for a modest addition, far less than repeating 274 entries at length.
  EXPECT_EQ(after.st_ino, before.st_ino);  // appended to in place
  EXPECT_LT(after.st_size, before.st_size + 20000);
  EXPECT_FALSE(fs::exists(inbox("0005.MAI")));
  EXPECT_FALSE(fs::exists(inbox("0300.MAI")));
  EXPECT_TRUE(fs::exists(inbox("0280.MAI")));
  // This time the process has to read an index with the expunge appended to it, and must come to
  // the same list of messages.
  restart();
  EXPECT_EQ(run("FETCH 1:* (UID)"), uids);
  // The highest UID left is 280, yet UIDNEXT is 301: the next UID is remembered and not worked out
  // from the messages that remain.
  EXPECT_EQ(run("STATUS INBOX (MESSAGES UIDNEXT)"),
            (Lines{"* STATUS INBOX (MESSAGES 274 UIDNEXT 301)\r\n", "t1 OK STATUS completed\r\n"}));
}

TEST_F(ImapFolderSelectTest, ExpungeOfAMessageWhoseFileIsGoneStillDropsIt) {
  ASSERT_EQ(LastLine(run("SELECT Trash")), "t1 OK [READ-WRITE] SELECT completed\r\n");
  // Removed after the SELECT, so the session already knows the message and has to cope with a file
  // that vanished under it. The answer must be the same as when both files are present.
  fs::remove(trash("3.MAI"));
  EXPECT_EQ(run("EXPUNGE"), (Lines{"* 2 EXPUNGE\r\n", "* 2 EXPUNGE\r\n", "* 2 EXISTS\r\n", "t1 OK EXPUNGE completed\r\n"}));
  EXPECT_EQ(LastLine(run("NOOP")), "t1 OK NOOP completed\r\n");  // the files are gone by then
  EXPECT_FALSE(fs::exists(trash("2.MAI")));
}

TEST_F(ImapFolderSelectTest, CloseRemovesTheDeletedMessagesSilently) {
  ASSERT_EQ(LastLine(run("SELECT Trash")), "t1 OK [READ-WRITE] SELECT completed\r\n");
  // The tagged reply comes alone, with no EXPUNGE or EXISTS lines. The files are looked for
  // directly afterwards, with no NOOP in between, so here they have to be gone by the time the
  // reply arrives.
  EXPECT_EQ(run("CLOSE"), Lines{"t1 OK CLOSE completed\r\n"});
  EXPECT_FALSE(fs::exists(trash("2.MAI")));
  EXPECT_FALSE(fs::exists(trash("3.MAI")));
  EXPECT_TRUE(fs::exists(trash("4.MAI")));
  // Nothing is selected any more.
  EXPECT_EQ(run("EXPUNGE"), Lines{"t1 NO EXPUNGE No folder is selected\r\n"});
}

TEST_F(ImapFolderSelectTest, ExamineIsReadOnly) {
  const Lines lines = run("EXAMINE Trash");
  // No UNSEEN line, because every Trash message is read. The messages marked deleted still count
  // among the 4, and only the tagged line tells this answer from a SELECT's.
  EXPECT_EQ(lines, (Lines{kFlagsLine, "* 4 EXISTS\r\n", "* 0 RECENT\r\n", kPermanentLine, "* OK [UIDNEXT 5] Predicted next UID\r\n",
                          "* OK [UIDVALIDITY " + uidValidityOf(lines) + "] UIDs valid\r\n",
                          "t1 OK [READ-ONLY] SELECT completed\r\n"}));
  // A read-only session sees the recent messages and leaves them recent.
  EXPECT_EQ(run("EXAMINE INBOX").at(2), "* 2 RECENT\r\n");
  // A STATUS after the EXAMINE still finds both recent messages, so they are left for the first
  // session that really selects the folder.
  EXPECT_EQ(run("STATUS INBOX (RECENT)").at(0), "* STATUS INBOX (RECENT 2)\r\n");
  // Trash is opened again because INBOX was examined in between. The refusal and the CLOSE must
  // concern the folder that holds messages marked deleted, or the check of the files would prove
  // nothing.
  ASSERT_EQ(LastLine(run("EXAMINE Trash")), "t1 OK [READ-ONLY] SELECT completed\r\n");
  EXPECT_EQ(run("EXPUNGE"), Lines{"t1 NO EXPUNGE The folder is read-only\r\n"});
  EXPECT_EQ(run("CLOSE"), Lines{"t1 OK CLOSE completed\r\n"});
  for (const char* file : {"1.MAI", "2.MAI", "3.MAI", "4.MAI"}) EXPECT_TRUE(fs::exists(trash(file))) << file;
}

// The command table's rows say what a command needs selected; the
// dispatcher refuses it before the handler runs, in the handler's words.
TEST_F(ImapFolderSelectTest, CommandsThatNeedASelectedFolderAreRefusedByTheirRows) {
  // The incomplete "STORE 1" gets the same refusal as the full command, which shows that the state
  // is checked before the arguments. Under UID the refusal names UID, not the command after it.
  // COPY only reads its source, so it is allowed from a folder opened with EXAMINE.
  const struct {
    const char* opened;  // nullptr: nothing selected since the login
    const char* command;
    const char* reply;
  } cases[] = {
      {nullptr, "STORE 1 +FLAGS (\\Seen)", "t1 NO STORE No folder is selected\r\n"},
      {nullptr, "STORE 1", "t1 NO STORE No folder is selected\r\n"},
      {nullptr, "COPY 1 Trash", "t1 NO COPY No folder is selected\r\n"},
      {nullptr, "EXPUNGE", "t1 NO EXPUNGE No folder is selected\r\n"},
      {nullptr, "UID STORE 1 +FLAGS (\\Seen)", "t1 NO UID No folder is selected\r\n"},
      {nullptr, "UID COPY 1 Trash", "t1 NO UID No folder is selected\r\n"},
      {nullptr, "UID EXPUNGE 1", "t1 BAD UID no command processed\r\n"},
      // Rows that need no folder leave the answer to their handler.
      {nullptr, "FETCH 1 FLAGS", "t1 BAD FETCH command unable to open folder index.\r\n"},
      {nullptr, "UID FETCH 1 FLAGS", "t1 BAD UID FETCH command unable to open folder index.\r\n"},
      {"EXAMINE Trash", "STORE 1 +FLAGS (\\Seen)", "t1 NO STORE The folder is read-only\r\n"},
      {"EXAMINE Trash", "UID STORE 1 +FLAGS (\\Seen)", "t1 NO UID The folder is read-only\r\n"},
      {"EXAMINE Trash", "EXPUNGE", "t1 NO EXPUNGE The folder is read-only\r\n"},
      // A copy's reply names its UID beside the original's (shapes: "+" is a number).
      {"EXAMINE Trash", "COPY 1 Inbox", "t1 OK [COPYUID + 1 +] COPY command completed\r\n"},
      {"EXAMINE Trash", "UID COPY 1 Inbox", "t1 OK [COPYUID + 1 +] UID command completed\r\n"},
  };
  // All the rows without a folder come first, so their CLOSE runs while nothing is selected and
  // must answer OK even then.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    if (c.opened) {
      ASSERT_EQ(LastLine(run(c.opened)), "t1 OK [READ-ONLY] SELECT completed\r\n");
    } else {
      ASSERT_EQ(LastLine(run("CLOSE")), "t1 OK CLOSE completed\r\n");
    }
    // Only the tagged line is compared, as a shape, because the UIDVALIDITY and the new UID in
    // COPYUID differ from run to run.
    const std::string reply = LastLine(run(c.command));
    EXPECT_TRUE(MatchesShape(reply, c.reply)) << reply;
  }
  // Two of these are marked deleted, so a single EXPUNGE let through by mistake would show here as
  // missing files.
  for (const char* file : {"1.MAI", "2.MAI", "3.MAI", "4.MAI"}) EXPECT_TRUE(fs::exists(trash(file))) << file;
}

TEST_F(ImapFolderSelectTest, RefusedAndMissingNamesLeaveNoFolderSelected) {
  // A real neighbouring mailbox with a message in it: a name that did get out of alice's folder
  // would find something to open, and would not merely fail as missing.
  fs::create_directories(MailRoot() + "/" + kPostoffice + "/MAILROOT/bob/Inbox");
  testsupport::WriteBytes(MailRoot() + "/" + kPostoffice + "/MAILROOT/bob/Inbox/1.MAI", message("secret"));
  // A name with ".." in it is refused with BAD even where it would lead back inside the mailbox,
  // as in x/.., and with backslashes as well as slashes. "./Inbox" is refused with NO, and so is a
  // name that does not exist, with other words.
  const struct {
    std::string command;
    std::string reply;
  } cases[] = {
      {"SELECT", "t1 BAD [READ-WRITE] SELECT Invalid Paramters.\r\n"},
      {"SELECT ../bob/Inbox", "t1 BAD [READ-WRITE] SELECT Parent Paths are not allowed.\r\n"},
      {"SELECT \"Inbox\\..\\..\\bob\"", "t1 BAD [READ-WRITE] SELECT Parent Paths are not allowed.\r\n"},
      {"SELECT x/..", "t1 BAD [READ-WRITE] SELECT Parent Paths are not allowed.\r\n"},
      {"SELECT Public/..", "t1 BAD [READ-WRITE] SELECT Parent Paths are not allowed.\r\n"},
      {"EXAMINE ../bob/Inbox", "t1 BAD [READ-ONLY] EXAMINE Parent Paths are not allowed.\r\n"},
      {"STATUS ../bob/Inbox (MESSAGES)", "t1 BAD STATUS Parent Paths are not allowed.\r\n"},
      {"SELECT ./Inbox", "t1 NO SELECT folder name refused\r\n"},
      {"SELECT Nothing", "t1 NO SELECT folder does not exist\r\n"},
      {"EXAMINE Nothing", "t1 NO EXAMINE folder does not exist\r\n"},
  };
  // Compared again at the end, so that an index or flag file written into the neighbour's folders
  // would be noticed, not just a changed answer.
  const auto before = testsupport::ListBelow(MailRoot() + "/" + kPostoffice + "/MAILROOT/bob");
  for (const auto& c : cases) {
    // Trash is selected before every case, so the later "No folder is selected" shows that the
    // refused command dropped the selection. It also holds deleted messages: had the selection
    // survived, EXPUNGE would have removed 2.MAI.
    ASSERT_EQ(LastLine(run("SELECT Trash")), "t1 OK [READ-WRITE] SELECT completed\r\n");
    EXPECT_EQ(run(c.command), Lines{c.reply}) << c.command;
    // STATUS never changes what is selected.
    if (c.command.rfind("STATUS", 0) != 0) {
      EXPECT_EQ(run("EXPUNGE"), Lines{"t1 NO EXPUNGE No folder is selected\r\n"}) << c.command;
    }
  }
  EXPECT_EQ(testsupport::ListBelow(MailRoot() + "/" + kPostoffice + "/MAILROOT/bob"), before);
  EXPECT_TRUE(fs::exists(trash("2.MAI")));
}

// The registry line of this test's session: nine TAB-separated fields,
// no line break.
std::string activityFile() { return MailboxDirectory() + "/_activity.tab"; }

// No registry, rewrite or block file is left in the mailbox.
bool activityFilesGone() {
  // With an error code the iterator does not throw if the directory cannot be opened; the loop
  // then has no entries and the answer is true. Matching the start of the name covers the registry
  // and every file named after it.
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(MailboxDirectory(), error))
    if (entry.path().filename().string().rfind("_activity", 0) == 0) return false;
  return true;
}

// A session writes its registry line after its SELECT's answer, before it
// reads the next command: the answer to that command shows the line is there.
void settle(ImapConnection& session) { ASSERT_EQ(LastLine(session.command("n0", "NOOP")), "n0 OK NOOP completed\r\n"); }

void expectActivityLine(const std::string& text, const std::string& folder, const std::string& serverOutput) {
  EXPECT_TRUE(MatchesShape(text, "*\tIMAP\tCONNECTED\t127.0.0.1\t+\t+\t" + folder + "\t+\t*")) << text;
  const Lines fields = SplitText(text, '\t');
  // The count has to be right before fields are taken by index. The last field must be exactly 32
  // characters, so a line break at the end of the text would fail too, and it must be the instance
  // the server printed in its output.
  ASSERT_EQ(fields.size(), 9u) << text;
  EXPECT_EQ(fields[8].size(), 32u);
  EXPECT_NE(serverOutput.find("Server Instance: " + fields[8] + "\n"), std::string::npos) << fields[8];
}

TEST_F(ImapFolderSelectTest, SelectedSessionsStandInTheActivityRegistryUntilTheyLeave) {
  ASSERT_EQ(LastLine(run("SELECT INBOX")), "t1 OK [READ-WRITE] SELECT completed\r\n");
  settle(connection_);
  // settle() has to come before the read, since the SELECT's reply can arrive before the line is
  // written.
  const std::string first = ReadFile(activityFile());
  expectActivityLine(first, "INBOX", server_->output());

  // Another folder replaces the session's line; a second session adds its own.
  ASSERT_EQ(LastLine(run("EXAMINE Trash")), "t1 OK [READ-ONLY] SELECT completed\r\n");
  settle(connection_);
  const std::string second = ReadFile(activityFile());
  expectActivityLine(second, "Trash", server_->output());
  // Field 4 stays the same when the session changes folder: the line is replaced for the same
  // session, not made anew for another.
  EXPECT_EQ(SplitText(second, '\t')[4], SplitText(first, '\t')[4]);
  ImapConnection other;
  ASSERT_FALSE(ConnectGreeted(other, mainPort_).empty());
  ASSERT_EQ(LastLine(other.command("b1", kAliceLogin)), "b1 OK LOGIN completed\r\n");
  ASSERT_EQ(LastLine(other.command("b2", "SELECT INBOX")), "b2 OK [READ-WRITE] SELECT completed\r\n");
  settle(other);
  // Two lines joined by one break, with none at the end. The first must be byte for byte what it
  // was before the second session came, so adding a line leaves the others alone.
  const Lines both = SplitText(ReadFile(activityFile()), '\n');
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[0], second);
  expectActivityLine(both[1], "INBOX", server_->output());

  // CLOSE takes the first session's line away; LOGOUT the last, and the file with it.
  ASSERT_EQ(LastLine(run("CLOSE")), "t1 OK CLOSE completed\r\n");
  // Read straight after the reply, without settle(): CLOSE has to take the line away before it
  // answers. The remaining line must stand alone, with no empty line left over.
  EXPECT_EQ(ReadFile(activityFile()), both[1]);
  other.command("b3", "LOGOUT");
  ASSERT_TRUE(other.closedWithin(10000));
  EXPECT_TRUE(activityFilesGone());
}

TEST_F(ImapFolderSelectTest, AFailedSelectOrALostConnectionLeavesNoRegistryLine) {
  struct Case {
    const char* leave;  // how the session leaves INBOX
    bool disconnect;
  };
  // A missing name, a refused name, and a connection dropped without a LOGOUT. The fixture's own
  // session is logged in but has selected nothing, so it adds no line, and the registry holds just
  // the session opened here.
  for (const Case& c : {Case{"SELECT Missing", false}, Case{"SELECT \"x/../..\"", false}, Case{"", true}}) {
    SCOPED_TRACE(c.leave);
    ImapConnection session;
    ASSERT_FALSE(ConnectGreeted(session, mainPort_).empty());
    ASSERT_EQ(LastLine(session.command("c1", kAliceLogin)), "c1 OK LOGIN completed\r\n");
    ASSERT_EQ(LastLine(session.command("c2", "SELECT INBOX")), "c2 OK [READ-WRITE] SELECT completed\r\n");
    settle(session);
    expectActivityLine(ReadFile(activityFile()), "INBOX", server_->output());
    if (c.disconnect) {
      // No command is answered here that could mark the moment, so the test polls for up to ten
      // seconds until the server has noticed the lost connection.
      session.close();
      // The server ends the session; the registry goes with it.
      EXPECT_TRUE(WaitFor(activityFilesGone, 10000));
    } else {
      // The exact refusal differs between the two names; what counts is that the tagged reply came
      // and was not an OK. The registry must be gone by then, before any LOGOUT.
      const std::string reply = LastLine(session.command("c3", c.leave));
      EXPECT_EQ(reply.rfind("c3 ", 0), 0u) << reply;
      EXPECT_EQ(reply.find(" OK "), std::string::npos) << reply;
      EXPECT_TRUE(activityFilesGone());
      session.command("c4", "LOGOUT");
      EXPECT_TRUE(session.closedWithin(10000));
    }
    EXPECT_TRUE(activityFilesGone());
  }
}

TEST_F(ImapFolderSelectTest, StoredKeywordsAreNamedOnceInTheFlagsLineOfEverySelect) {
  fs::create_directories(MailboxDirectory() + "/Labels");
  const std::string labels = MailboxDirectory() + "/Labels/";
  testsupport::WriteBytes(labels + "1.MAI", message("l1", "X-ZVTempFlags: $Work Urgent\r\n"));
  testsupport::WriteBytes(labels + "2.MAI", message("l2", "X-Read: 1\r\nX-ZVTempFlags: \\Seen urgent $Home\r\n"));
  testsupport::WriteBytes(labels + "3.MAI", message("l3", "X-ZVTempFlags: \\Flagged\r\n"));
  testsupport::WriteBytes(labels + "4.MAI", message("l4"));
  // Keywords are listed in the order in which the messages first bring them. "urgent" in message 2
  // differs from "Urgent" in message 1 only by case, so it is not listed again, and the first
  // spelling stays.
  const std::string flagsLine = "* FLAGS (\\Deleted \\Seen \\Answered \\Flagged \\Draft $Work Urgent $Home)\r\n";
  // The first look takes the new messages' \Recent; a second select, in
  // this session or another, names the same keywords in the same order.
  const Lines first = run("SELECT Labels");
  ASSERT_GE(first.size(), 3u) << testing::PrintToString(first);
  EXPECT_EQ(first[0], flagsLine);
  EXPECT_EQ(first[1], "* 4 EXISTS\r\n");
  // Message 2 is read, so 3 of the 4 are recent.
  EXPECT_EQ(first[2], "* 3 RECENT\r\n");
  const Lines again = run("SELECT Labels");
  ASSERT_GE(again.size(), 3u);
  EXPECT_EQ(again[0], flagsLine);
  EXPECT_EQ(again[2], "* 0 RECENT\r\n");
  ImapConnection other;
  ASSERT_FALSE(ConnectGreeted(other, mainPort_).empty());
  ASSERT_EQ(LastLine(other.command("b1", kAliceLogin)), "b1 OK LOGIN completed\r\n");
  const Lines examined = other.command("b2", "EXAMINE Labels");
  ASSERT_FALSE(examined.empty());
  EXPECT_EQ(examined[0], flagsLine);
  // A keyword stored since comes after those of the messages before it.
  ASSERT_EQ(LastLine(run("STORE 4 +FLAGS (Later)")), "t1 OK STORE Command Completed\r\n");
  // The other session had already examined the folder before the keyword was stored, so its new
  // EXAMINE has to pick up the change and not repeat what it saw first.
  const Lines after = other.command("b3", "EXAMINE Labels");
  ASSERT_FALSE(after.empty());
  EXPECT_EQ(after[0], "* FLAGS (\\Deleted \\Seen \\Answered \\Flagged \\Draft $Work Urgent $Home Later)\r\n");
  other.command("b4", "LOGOUT");
  EXPECT_TRUE(other.closedWithin(10000));
}

TEST_F(ImapFolderSelectTest, FilesDroppedInAnswerHeaderCommandsAfterTheFirstSelect) {
  // As delivery leaves them: files only, no index yet; one name in lower
  // case, one message with a long header.
  fs::create_directories(MailboxDirectory() + "/Dropped");
  const std::string dropped = MailboxDirectory() + "/Dropped/";
  // 300 lines of 74 to 76 bytes make a header of more than 22,000 bytes, so a reader that takes in
  // a fixed small piece of the file would not reach its end.
  std::string longHeader;
  for (int i = 0; i < 300; ++i) longHeader += "X-Filler-" + std::to_string(i) + ": " + std::string(60, 'f') + "\r\n";
  testsupport::WriteBytes(dropped + "A1.MAI", message("alpha report", "X-Priority: 1\r\n"));
  // The lower-case name must be found as well, and must come second: the expected order A1, b2, C3
  // ignores case, while plain byte order would put b2 last.
  testsupport::WriteBytes(dropped + "b2.mai", message("beta notes"));
  testsupport::WriteBytes(dropped + "C3.MAI", message("gamma plans", longHeader));
  const Lines selected = run("SELECT Dropped");
  ASSERT_GE(selected.size(), 3u) << testing::PrintToString(selected);
  EXPECT_EQ(selected[1], "* 3 EXISTS\r\n");
  EXPECT_EQ(selected[2], "* 3 RECENT\r\n");
  EXPECT_TRUE(fs::exists(dropped + "_index.xml"));
  const Lines envelopes = run("FETCH 1:3 (ENVELOPE)");
  ASSERT_EQ(envelopes.size(), 4u) << testing::PrintToString(envelopes);
  const char* subjects[] = {"\"alpha report\"", "\"beta notes\"", "\"gamma plans\""};
  // Each envelope must carry the subject of its own file and the sender taken from the From
  // header, so a mix-up between message numbers and files is caught.
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(envelopes[i].rfind("* " + std::to_string(i + 1) + " FETCH (ENVELOPE (", 0), 0u) << envelopes[i];
    EXPECT_NE(envelopes[i].find(subjects[i]), std::string::npos) << envelopes[i];
    EXPECT_NE(envelopes[i].find("((NIL NIL \"sender\" \"example.test\"))"), std::string::npos) << envelopes[i];
  }
  EXPECT_EQ(run("SEARCH HEADER Subject beta"), (Lines{"* SEARCH 2\r\n", "t1 OK SEARCH command completed\r\n"}));
  EXPECT_EQ(run("SEARCH SUBJECT plans"), (Lines{"* SEARCH 3\r\n", "t1 OK SEARCH command completed\r\n"}));
  EXPECT_EQ(run("UID SEARCH FROM sender"), (Lines{"* SEARCH 1 2 3\r\n", "t1 OK SEARCH command completed\r\n"}));
  const Lines internal = run("FETCH 2 (INTERNALDATE RFC822.SIZE)");
  ASSERT_EQ(internal.size(), 2u) << testing::PrintToString(internal);
  // The file was written during the test, so this date can only come from the message's Date
  // header. The size has to be that of the file on disk.
  EXPECT_NE(internal[0].find("01-Jan-2024"), std::string::npos) << internal[0];
  EXPECT_NE(internal[0].find("RFC822.SIZE " + std::to_string(fs::file_size(dropped + "b2.mai"))), std::string::npos)
      << internal[0];
}

TEST_F(ImapFolderSelectTest, SelectingTheSameFolderAgainSeesWhatOtherSessionsChanged) {
  ASSERT_EQ(LastLine(run("SELECT INBOX")), "t1 OK [READ-WRITE] SELECT completed\r\n");
  // Makes this session read the flags before the other one changes them, so that remembered flags,
  // if used later, would give the wrong answer.
  ASSERT_EQ(run("FETCH 1:3 (FLAGS)").size(), 4u);
  ImapConnection other;
  ASSERT_FALSE(ConnectGreeted(other, mainPort_).empty());
  ASSERT_EQ(LastLine(other.command("b1", kAliceLogin)), "b1 OK LOGIN completed\r\n");
  ASSERT_EQ(LastLine(other.command("b2", "SELECT INBOX")), "b2 OK [READ-WRITE] SELECT completed\r\n");
  ASSERT_EQ(LastLine(other.command("b3", "STORE 2 +FLAGS (\\Flagged)")), "b3 OK STORE Command Completed\r\n");
  ASSERT_EQ(LastLine(other.command("b4", "STORE 3 +FLAGS (\\Deleted)")), "b4 OK STORE Command Completed\r\n");
  ASSERT_EQ(LastLine(other.command("b5", "EXPUNGE")), "b5 OK EXPUNGE completed\r\n");
  other.command("b6", "LOGOUT");
  EXPECT_TRUE(other.closedWithin(10000));
  // After a refused name and after another folder, as well as directly.
  for (const char* between : {"", "SELECT ../Other", "EXAMINE Trash"}) {
    // An empty string means that INBOX is selected again directly, with no command in between.
    if (*between) run(between);
    const Lines again = run("SELECT INBOX");
    ASSERT_GE(again.size(), 2u) << between;
    EXPECT_EQ(again[1], "* 2 EXISTS\r\n") << between;
    // Message 3 has been expunged and message 2 shows the flag set by the other session. No
    // \Recent appears, because this session's first SELECT had already taken it.
    EXPECT_EQ(run("FETCH 1:* (FLAGS)"), (Lines{"* 1 FETCH (FLAGS (\\Seen))\r\n", "* 2 FETCH (FLAGS (\\Flagged))\r\n",
                                               "t1 OK FETCH command completed\r\n"}))
        << between;
  }
}

// A folder of many new files (enough for the scan to read their headers on
// threads) selects as a few files of the same kinds do: file i of Dropped
// is file i % 8 of Few again, read, flagged, with UID lines.
TEST_F(ImapFolderSelectTest, AFolderOfManyDroppedFilesSelectsAsAFewFilesOfTheSameKindsDo) {
  // Kinds 0, 2, 3, 5 and 6 lack X-Read and are therefore unread. Three kinds bring an X-UID header
  // of their own, which must not influence the UID a file is given.
  const char* kinds[] = {"",
                         "X-Read: 1\r\n",
                         "X-ZVTempFlags: \\Flagged \\Answered\r\n",
                         "X-UID: 12345.7\r\n",
                         "X-UID: 1.5\r\nX-Read: 1\r\nX-ZVTempFlags: \\Seen $Work\r\n",
                         "X-ZVTempFlags: \\Deleted\r\nX-UID: 3.3\r\n",
                         "Content-Type: multipart/mixed; boundary=b\r\n",
                         "X-Read: 1\r\nX-ZVTempFlags: \\Draft\r\n"};
  constexpr unsigned kinds_ = 8, copies = 40;
  for (const char* folder : {"Few", "Dropped"}) fs::create_directories(MailboxDirectory() + "/" + folder);
  // Padded to eight digits, so that name order is number order and file i becomes message i + 1.
  auto name = [](unsigned i) {
    char text[32];
    snprintf(text, sizeof text, "%08u.MAI", i);
    return std::string(text);
  };
  for (unsigned i = 0; i < kinds_; ++i)
    testsupport::WriteBytes(MailboxDirectory() + "/Few/" + name(i), message("m" + std::to_string(i), kinds[i]));
  for (unsigned i = 0; i < kinds_ * copies; ++i)
    testsupport::WriteBytes(MailboxDirectory() + "/Dropped/" + name(i),
                            message("m" + std::to_string(i % kinds_), kinds[i % kinds_]));
  // "* n FETCH (UID u FLAGS (...))" lines by message number.
  auto fetched = [&](const char* folder, size_t count, Lines* selected) {
    // Reading hundreds of new files can take a while on a loaded machine.
    *selected = run(std::string("SELECT ") + folder, 60000);
    EXPECT_EQ(LastLine(*selected), "t1 OK [READ-WRITE] SELECT completed\r\n");
    Lines lines = run("FETCH 1:* (UID FLAGS)", 60000);
    // Drops the tagged line, so that element i is message i + 1 and the size is the number of
    // messages.
    lines.pop_back();
    EXPECT_EQ(lines.size(), count);
    return lines;
  };
  auto lineStarting = [](const Lines& lines, const std::string& start) {
    for (const std::string& line : lines)
      if (line.rfind(start, 0) == 0) return line;
    return std::string();
  };
  Lines fewSelect, droppedSelect;
  const Lines few = fetched("Few", kinds_, &fewSelect);
  const Lines dropped = fetched("Dropped", kinds_ * copies, &droppedSelect);
  ASSERT_EQ(dropped.size(), kinds_ * copies);
  for (unsigned i = 0; i < dropped.size(); ++i) {
    // The same flags as the file of its kind, UIDs in listing order.
    const std::string& kind = few[i % kinds_];
    // Cuts from " FLAGS " to the end of the line, closing brackets and CRLF included, so that the
    // whole line can be compared. For i = 9 the kind is 1, and the line must give message 10 with
    // UID 10 and the flags of message 2 in Few.
    const std::string flags = kind.substr(kind.find(" FLAGS "));
    EXPECT_EQ(dropped[i], "* " + std::to_string(i + 1) + " FETCH (UID " + std::to_string(i + 1) + flags) << i;
  }
  EXPECT_EQ(lineStarting(droppedSelect, "* FLAGS "), lineStarting(fewSelect, "* FLAGS "));
  // The space after the number belongs to the prefix, so that only a count of exactly 8 matches.
  EXPECT_EQ(lineStarting(fewSelect, "* 8 "), "* 8 EXISTS\r\n");
  EXPECT_EQ(lineStarting(droppedSelect, "* 320 "), "* 320 EXISTS\r\n");
  // The unread files of each kind come in \Recent.
  // The unread files come in \Recent.
  EXPECT_EQ(lineStarting(fewSelect, "* 5 R"), "* 5 RECENT\r\n");
  // Five unread kinds in 40 copies make 200 recent messages.
  EXPECT_EQ(lineStarting(droppedSelect, "* 200 R"), "* 200 RECENT\r\n");
  EXPECT_EQ(lineStarting(droppedSelect, "* OK [UNSEEN "), lineStarting(fewSelect, "* OK [UNSEEN "));
  // 320 files give UIDs 1 to 320, so the next is 321, although some files carry an X-UID with a
  // larger number.
  EXPECT_EQ(lineStarting(droppedSelect, "* OK [UIDNEXT "), "* OK [UIDNEXT 321] Predicted next UID\r\n");
}

// The first select after new files came takes their \Recent in its rescan:
// the index it leaves is the one a select after an EXAMINE's rescan leaves
// (the handover then a change of its own), and it shows the same.
TEST_F(ImapFolderSelectTest, TheRescanOfASelectTakesRecentAsTheSessionsOwnChangeWould) {
  // Kinds 3 and 5 have \Recent stored in their own header, in different spellings. $RecentX is an
  // ordinary keyword that merely contains the word, and must be left alone.
  const char* kinds[] = {"",
                         "X-Read: 1\r\n",
                         "X-ZVTempFlags: \\Flagged \\Answered\r\n",
                         "X-ZVTempFlags: \\Recent  \\Flagged\r\n",
                         "X-ZVTempFlags: $RecentX\r\n",
                         "X-Read: 1\r\nX-ZVTempFlags: \\Seen \\RECENT $Work\r\n",
                         "X-UID: 1.5\r\nX-ZVTempFlags: \\Deleted\r\n"};
  const unsigned files = 7 * 12;
  for (const char* folder : {"Taken", "Examined"}) {
    fs::create_directories(MailboxDirectory() + "/" + folder);
    for (unsigned i = 0; i < files; ++i) {
      char file[32];
      snprintf(file, sizeof file, "/%08u.MAI", i);
      testsupport::WriteBytes(MailboxDirectory() + "/" + folder + file, message("m" + std::to_string(i), kinds[i % 7]));
    }
  }
  // The stamps of rewritten files are those of their rewrite.
  auto indexOf = [](const char* folder) {
    const std::string text = ReadFile(MailboxDirectory() + "/" + folder + "/_index.xml");
    // Both folders hold the same messages under the same names, so with the stamps masked the two
    // index files can be compared as whole texts.
    return std::regex_replace(text, std::regex("<MODIFIEDDATE>-?[0-9]+</MODIFIEDDATE>"), "<M/>");
  };
  // EXAMINE scans the new files but leaves them recent, so the SELECT after it finds an index
  // already there and has only \Recent to take. Folder Taken gets both done in a single SELECT.
  const Lines examined = run("EXAMINE Examined");
  ASSERT_EQ(LastLine(examined), "t1 OK [READ-ONLY] SELECT completed\r\n");
  const Lines changed = run("SELECT Examined");
  const Lines changedFlags = run("FETCH 1:* (UID FLAGS)");
  const std::string changedIndex = indexOf("Examined");
  const Lines taken = run("SELECT Taken");
  const Lines takenFlags = run("FETCH 1:* (UID FLAGS)");
  EXPECT_EQ(indexOf("Taken"), changedIndex);
  // Neither spelling of the flag may stay in the index once a session has taken it, while the
  // keyword that looks like it is kept.
  EXPECT_EQ(changedIndex.find("\\RECENT"), std::string::npos);
  EXPECT_EQ(changedIndex.find("\\Recent"), std::string::npos);
  EXPECT_NE(changedIndex.find("$RecentX"), std::string::npos);
  // Both show every unread file \Recent once; the shapes of the two selects
  // are the same but for the UIDVALIDITY.
  ASSERT_EQ(taken.size(), changed.size());
  for (size_t i = 0; i < taken.size(); ++i) {
    // The UIDVALIDITY is each folder's own number, so it is the one line that may differ.
    if (taken[i].rfind("* OK [UIDVALIDITY ", 0) != 0) {
      EXPECT_EQ(taken[i], changed[i]);
    }
  }
  // Five of the seven kinds are unread, which gives 60 of the 84 files. Kind 5 is read but has
  // \RECENT stored, which adds 12 and makes 72. A second SELECT then finds none.
  EXPECT_NE(std::find(taken.begin(), taken.end(), "* 72 RECENT\r\n"), taken.end());
  EXPECT_EQ(takenFlags, changedFlags);
  const Lines again = run("SELECT Taken");
  EXPECT_NE(std::find(again.begin(), again.end(), "* 0 RECENT\r\n"), again.end());
}

TEST_F(ImapFolderSelectTest, FolderCommandsNeedALogin) {
  // Uses a new connection that never logs in, as the fixture's own is logged in already. Each
  // command is refused with the same words, whichever folder it names.
  ImapConnection other;
  ASSERT_FALSE(ConnectGreeted(other, mainPort_).empty());
  for (const char* command : {"SELECT INBOX", "EXAMINE INBOX", "STATUS INBOX (MESSAGES)", "EXPUNGE", "CHECK"})
    EXPECT_EQ(other.command("t2", command),
              Lines{"t2 BAD This command cannot be processed in the current state.\r\n"})
        << command;
}

// Files dropped into a folder a session holds open, with the change flag:
// the next session's SELECT and the open session's NOOP keep every known
// UID and flag, give the new files increasing UIDs and drop the removed
// ones, again and again.
constexpr const char* kDroppedFilesScript = R"(import imaplib, os, re, sys
port, login, password, folder = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
def connect():
    client = imaplib.IMAP4('127.0.0.1', port)
    client.login(login, password)
    return client
def listing(client):
    typ, data = client.fetch('1:*', '(UID FLAGS BODY.PEEK[HEADER.FIELDS (SUBJECT)])')
    assert typ == 'OK', data
    out = []
    for item in data:
        if isinstance(item, tuple):
            uid = re.search(rb'UID (\d+)', item[0]).group(1).decode()
            flagged = b'\\Flagged' in item[0]
            subject = item[1].decode().strip().split(': ', 1)[1]
            out.append('%s=%s%s' % (uid, subject, '*' if flagged else ''))
    return ' '.join(out)
def drop(name, subject):
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(b'From: s@example.test\r\nSubject: %s\r\n\r\nbody\r\n' % subject.encode())
def flag():
    with open(os.path.join(folder, '_CHANGE.DTY'), 'w') as f:
        f.write('changed')
held = connect()
typ, data = held.select('INBOX')
validity = held.response('UIDVALIDITY')[1][0]
assert held.store('3', '+FLAGS', '(\\Flagged)')[0] == 'OK'
print(listing(held))
os.unlink(os.path.join(folder, '2.MAI'))
drop('0.MAI', 'zero')
drop('25.MAI', 'twenty-five')
drop('9.MAI', 'nine')
flag()
other = connect()
typ, data = other.select('INBOX')
print(data[0].decode(), other.response('UIDVALIDITY')[1][0] == validity)
print(listing(other))
typ, data = held.noop()
print(' '.join(sorted(set(r.decode() for r in held.response('EXPUNGE')[1] or []))), held.response('EXISTS')[1][-1].decode())
print(listing(held))
drop('4.MAI', 'four')
flag()
typ, data = held.noop()
print(listing(held))
print(held.select('INBOX')[1][0].decode(), held.response('UIDVALIDITY')[1][0] == validity)
os.unlink(os.path.join(folder, '25.MAI'))
drop('12.MAI', 'twelve')
flag()
third = connect()
typ, data = third.select('INBOX')
print(data[0].decode(), third.response('UIDVALIDITY')[1][0] == validity)
print(listing(third))
third.logout()
other.logout()
held.logout()
)";

TEST_F(ImapFolderSelectTest, FilesDroppedIntoAnOpenFolderKeepEveryUid) {
  const std::string script = HomePath("imaplib_dropped.py");
  testsupport::WriteBytes(script, kDroppedFilesScript);
  // The script reads its arguments in this order: port, login name, password and the Inbox
  // directory, into which it drops files itself. Any exception or failed assert in it ends Python
  // with a non-zero exit code.
  const ProgramResult r = RunProgram({"/usr/bin/python3", script, std::to_string(mainPort_),
                                      std::string(kMailbox) + "@" + kPostoffice, kPassword, MailboxDirectory() + "/Inbox"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  // 0, 25 and 9 get UIDs 4, 5 and 6 in name order, though 0 sorts before every known file; UID 2
  // goes, leaving 5 messages. The held session's NOOP reports the expunge of number 2 and the same
  // count. Then 4.MAI becomes UID 7, and with UID 5 removed 12.MAI becomes UID 8, so the count
  // stays at 6.
  EXPECT_EQ(r.output,
            "1=one 2=two 3=three*\n"
            "5 True\n"
            "1=one 3=three* 4=zero 5=twenty-five 6=nine\n"
            "2 5\n"
            "1=one 3=three* 4=zero 5=twenty-five 6=nine\n"
            "1=one 3=three* 4=zero 5=twenty-five 6=nine 7=four\n"
            "6 True\n"
            "6 True\n"
            "1=one 3=three* 4=zero 6=nine 7=four 8=twelve\n");
}

TEST_F(ImapFolderSelectTest, PythonImaplibSelectsAndAsksForStatus) {
  const std::string script = HomePath("imaplib_select.py");
  testsupport::WriteBytes(script, kImaplibScript);
  const ProgramResult r = RunProgram({"/usr/bin/python3", script, std::to_string(mainPort_),
                                      std::string(kMailbox) + "@" + kPostoffice, kPassword});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  // imaplib returns the EXISTS count as the data of select() and strips the word STATUS from the
  // status line. The last line is BYE, not OK, because its logout() hands back the server's
  // untagged BYE.
  EXPECT_EQ(r.output,
            "('OK', [b'3'])\n"
            "('OK', [b'INBOX (MESSAGES 3 UNSEEN 2 UIDNEXT 4)'])\n"
            "('OK', [b'4'])\n"
            "OK\n"
            "BYE\n");
}

}  // namespace
}  // namespace imaptest
