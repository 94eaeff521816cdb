// STORE, COPY, APPEND, SEARCH and their UID forms against zvimaps over
// loopback, on an inbox of known message files: exact transcripts, the
// flags in the index and the header lines written into the files, the
// files COPY and APPEND leave, and python's imaplib uploading a folder,
// changing flags and reading them back.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "services/imap/tests/imap_test_support.h"
#include "testsupport/dependencies.h"

namespace imaptest {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

std::string folderFile(const std::string& folder, const std::string& file) {
  return MailboxDirectory() + "/" + folder + "/" + file;
}

std::string joined(const Lines& lines) {
  std::string text;
  for (const std::string& line : lines) text += line;
  return text;
}

// The message files of a folder (names not starting with "_").
std::vector<std::string> messageFiles(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(MailboxDirectory() + "/" + folder)) {
    const std::string name = entry.path().filename().string();
    if (name[0] != '_') names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string header(const std::string& text) { return text.substr(0, text.find("\r\n\r\n") + 2); }

const std::string kMessage1 =
    "From: Alice <alice@example.test>\r\n"
    "To: bob@example.test\r\n"
    "Cc: carol@example.test\r\n"
    "Subject: Hello world\r\n"
    "Date: Tue, 2 Jan 2024 15:04:05 +0200\r\n"
    "\r\n"
    "first body with a needle\r\n";
const std::string kMessage2 =
    "From: Dave <dave@example.test>\r\n"
    "To: alice@example.test\r\n"
    "Bcc: eve@example.test\r\n"
    "Subject: Lunch\r\n"
    "Date: Fri, 5 Mar 2004 10:11:12 +0100\r\n"
    "X-Read: 1\r\n"
    "\r\n"
    "second body, somewhat longer than the first one\r\n";
const std::string kMessage3 =
    "From: Frank <frank@example.test>\r\n"
    "To: alice@example.test\r\n"
    "Subject: Report\r\n"
    "Date: Sun, 1 Dec 2024 08:00:00 +0000\r\n"
    "X-Priority: 1\r\n"
    "\r\n"
    "third\r\n";

class ImapMessageCommandsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ResetConfiguration();
    mainPort_ = ListenOnFreePort();
    server_ = new ImapServer;
    ASSERT_TRUE(server_->start(mainPort_));
  }
  static void TearDownTestSuite() { StopSuiteServer(server_); }

  void SetUp() override {
    ASSERT_TRUE(RemoveMailboxDirectory());
    fs::create_directories(MailboxDirectory() + "/Inbox");
    fs::create_directories(MailboxDirectory() + "/Trash");
    testsupport::WriteBytes(folderFile("Inbox", "1.MAI"), kMessage1);
    testsupport::WriteBytes(folderFile("Inbox", "2.MAI"), kMessage2);
    testsupport::WriteBytes(folderFile("Inbox", "3.MAI"), kMessage3);
    login(connection_);
  }

  void TearDown() override {
    if (connection_.connected()) {
      connection_.command("z9", "LOGOUT");
      EXPECT_TRUE(connection_.closedWithin(10000));
    }
  }

  void login(ImapConnection& connection) {
    ASSERT_FALSE(ConnectGreeted(connection, mainPort_).empty());
    ASSERT_EQ(LastLine(connection.command("a1", kAliceLogin)), "a1 OK LOGIN completed\r\n");
  }
  void select(ImapConnection& connection, const char* command = "SELECT INBOX") {
    ASSERT_EQ(LastLine(connection.command("s1", command)).substr(0, 5), "s1 OK");
  }
  std::string run(const std::string& text) { return joined(connection_.command("c1", text)); }

  static int mainPort_;
  static ImapServer* server_;
  ImapConnection connection_;
};

int ImapMessageCommandsTest::mainPort_ = 0;
ImapServer* ImapMessageCommandsTest::server_ = nullptr;

constexpr const char* kStored = "c1 OK STORE Command Completed\r\n";
constexpr const char* kUidDone = "c1 OK UID command completed\r\n";

struct Step {
  std::string command;
  std::string reply;
};

TEST_F(ImapMessageCommandsTest, StoreEditsFlagsAndReportsThem) {
  select(connection_);
  auto runSteps = [this](const std::vector<Step>& steps) {
    for (const Step& step : steps) EXPECT_EQ(run(step.command), step.reply) << step.command;
  };
  const std::string ok = kStored;
  runSteps({
      // Flags spelled as FETCH spells them; \Recent is the session's own.
      {"STORE 1 +FLAGS (\\Seen)", "* 1 FETCH (FLAGS (\\Seen \\Recent) UID 1)\r\n" + ok},
      // A new keyword is announced in FLAGS before it is used.
      {"STORE 1 +FLAGS (\\Deleted \\Flagged $Junk-Mail)",
       "* FLAGS (\\Deleted \\Seen \\Answered \\Flagged \\Draft $Junk-Mail)\r\n"
       "* 1 FETCH (FLAGS (\\Seen \\Deleted \\Flagged $Junk-Mail \\Recent) UID 1)\r\n" + ok},
      {"STORE 1 -FLAGS (\\deleted)", "* 1 FETCH (FLAGS (\\Seen \\Flagged $Junk-Mail \\Recent) UID 1)\r\n" + ok},
      {"UID STORE 3:9 +FLAGS (\\Seen)", "* 3 FETCH (FLAGS (\\Seen \\Recent) UID 3)\r\n" + std::string(kUidDone)},
      {"UID STORE 7 +FLAGS (\\Seen)", kUidDone},
      {"STORE 9 +FLAGS (\\Seen)", ok},
  });
  // The index holds the flags; the files stay as they came.
  EXPECT_NE(ReadFile(folderFile("Inbox", "_index.xml")).find("$Junk-Mail"), std::string::npos);
  EXPECT_EQ(ReadFile(folderFile("Inbox", "1.MAI")), kMessage1);
  EXPECT_EQ(ReadFile(folderFile("Inbox", "3.MAI")), kMessage3);
  // Message 2 came read (X-Read: 1): it counts as seen.
  EXPECT_EQ(ReadFile(folderFile("Inbox", "2.MAI")), kMessage2);
  EXPECT_EQ(run("STORE 2 +FLAGS (\\Answered)"), "* 2 FETCH (FLAGS (\\Seen \\Answered) UID 2)\r\n" + ok);

  runSteps({
      // Only the sign of the item decides the form; \Recent stays.
      {"STORE 1 FLAGS (\\Answered $Junk-Mail)", "* 1 FETCH (FLAGS (\\Answered $Junk-Mail \\Recent) UID 1)\r\n" + ok},
      {"STORE 1:* -FLAGS.SILENT (\\Recent \\Answered)", ok},
      {"STORE 2,3 FLAGS (\\Draft)",
       "* 2 FETCH (FLAGS (\\Draft) UID 2)\r\n* 3 FETCH (FLAGS (\\Draft \\Recent) UID 3)\r\n" + ok},
      // The client was told every change itself: nothing to repeat.
      {"NOOP", "* 3 EXISTS\r\n* 2 RECENT\r\nc1 OK NOOP completed\r\n"},
      {"FETCH 1:3 FLAGS", "* 1 FETCH (FLAGS ($Junk-Mail \\Recent))\r\n* 2 FETCH (FLAGS (\\Draft))\r\n"
                          "* 3 FETCH (FLAGS (\\Draft \\Recent))\r\nc1 OK FETCH command completed\r\n"},
      {"STORE 1 +FLAGS", "c1 BAD STORE invalid arguments\r\n"},
      {"STORE 1 +BOGUS (\\Seen)", "c1 BAD STORE invalid arguments\r\n"},
      {"STORE x +FLAGS (\\Seen)", "c1 BAD STORE invalid message set.\r\n"},
  });
  // Message 2 is unread now, though its file still says X-Read: 1: a new
  // session finds the flags the index holds.
  EXPECT_EQ(ReadFile(folderFile("Inbox", "1.MAI")), kMessage1);
  EXPECT_EQ(ReadFile(folderFile("Inbox", "2.MAI")), kMessage2);
  ImapConnection again;
  login(again);
  select(again, "EXAMINE INBOX");
  EXPECT_EQ(joined(again.command("f1", "FETCH 1:3 FLAGS")),
            "* 1 FETCH (FLAGS ($Junk-Mail))\r\n* 2 FETCH (FLAGS (\\Draft))\r\n* 3 FETCH (FLAGS (\\Draft))\r\n"
            "f1 OK FETCH command completed\r\n");
  again.command("z9", "LOGOUT");
}

TEST_F(ImapMessageCommandsTest, OtherSessionsLearnOfStoredFlagsAtTheirNextCheck) {
  select(connection_);
  ImapConnection other;
  login(other);
  select(other);
  EXPECT_EQ(run("STORE 2 +FLAGS.SILENT (\\Deleted)"), kStored);
  // The first session took the recent messages: none is recent here.
  EXPECT_EQ(joined(other.command("n1", "NOOP")),
            "* 3 EXISTS\r\n* 0 RECENT\r\n* 2 FETCH (FLAGS (\\Seen \\Deleted) UID 2)\r\nn1 OK NOOP completed\r\n");
  EXPECT_EQ(joined(other.command("n2", "NOOP")), "* 3 EXISTS\r\n* 0 RECENT\r\nn2 OK NOOP completed\r\n");
  EXPECT_EQ(joined(other.command("n3", "STATUS INBOX (RECENT)")), "* STATUS INBOX (RECENT 0)\r\nn3 OK STATUS completed\r\n");
  select(connection_, "EXAMINE INBOX");
  EXPECT_EQ(run("STORE 1 +FLAGS (\\Seen)"), "c1 NO STORE The folder is read-only\r\n");
  other.command("z9", "LOGOUT");
}

std::string literal(const std::string& text) { return "{" + std::to_string(text.size()) + "}"; }

TEST_F(ImapMessageCommandsTest, CopyMakesNewFilesCarryingTheFlags) {
  select(connection_);
  EXPECT_EQ(run("STORE 1 +FLAGS.SILENT (\\Flagged Custom)"),
            "* FLAGS (\\Deleted \\Seen \\Answered \\Flagged \\Draft Custom)\r\n" + std::string(kStored));
  // Each copy's UID beside its original's (shapes: "+" is a number, the
  // folder's UID validity).
  const std::vector<Step> copying = {
      {"COPY 1:3 Trash", "c1 OK [COPYUID + 1:3 1:3] COPY command completed\r\n"},
      {"COPY 2,5 Trash", "c1 OK [COPYUID + 2 4] COPY command completed\r\n"},
      {"UID COPY 3:* \"Trash\"", "c1 OK [COPYUID + 3 5] UID command completed\r\n"},
  };
  std::string validity;
  for (const Step& step : copying) {
    const std::string reply = run(step.command);
    EXPECT_TRUE(MatchesShape(reply, step.reply)) << step.command << ": " << reply;
    validity = reply.substr(0, reply.find(' ', std::strlen("c1 OK [COPYUID ")));
  }
  const std::vector<Step> steps = {
      {"COPY 1 Missing", "c1 NO [TRYCREATE] Destination folder Missing does not exist\r\n"},
      {"COPY 1 ../Inbox", "c1 NO [TRYCREATE] Destination folder ../Inbox does not exist\r\n"},
      {"COPY", "c1 BAD Invalid syntax for copy command. No Parameters were passed.\r\n"},
      {"COPY 1", "c1 BAD Invalid syntax for copy command. Not enough parameters.\r\n"},
      {"COPY 1 \"\"", "c1 BAD Invalid syntax for copy command\r\n"},
  };
  for (const Step& step : steps) EXPECT_EQ(run(step.command), step.reply) << step.command;
  // The sources stay; five copies with new names, each complete.
  EXPECT_EQ(messageFiles("Inbox"), (std::vector<std::string>{"1.MAI", "2.MAI", "3.MAI"}));
  const std::vector<std::string> copies = messageFiles("Trash");
  ASSERT_EQ(copies.size(), 5u);
  for (const std::string& name : copies) EXPECT_TRUE(MatchesShape(name, "*.MAI")) << name;
  // Message 1's copy keeps its flags, its text is the original's.
  int withFlags = 0;
  for (const std::string& name : copies) {
    const std::string text = ReadFile(folderFile("Trash", name));
    if (text.find("Hello world") == std::string::npos) continue;
    // A copy is recent in its new folder.
    EXPECT_EQ(text, header(kMessage1) + "X-ZVTempFlags: \\FLAGGED Custom \\RECENT\r\n\r\n" +
                        "first body with a needle\r\n");
    ++withFlags;
  }
  EXPECT_EQ(withFlags, 1);
  const std::string selected = joined(connection_.command("s1", "SELECT Trash"));
  EXPECT_NE(selected.find("[UIDVALIDITY " + validity.substr(std::strlen("c1 OK [COPYUID ")) + "]"), std::string::npos)
      << selected;
  EXPECT_EQ(run("UID SEARCH ALL"), "* SEARCH 1 2 3 4 5\r\nc1 OK SEARCH command completed\r\n");
  // The copies are numbered in the order of their new names.
  const std::string flaggedCopy = run("SEARCH FLAGGED");
  EXPECT_TRUE(MatchesShape(flaggedCopy, "* SEARCH #\r\nc1 OK SEARCH command completed\r\n")) << flaggedCopy;
  EXPECT_EQ(run("SEARCH SUBJECT hello KEYWORD custom"), flaggedCopy);
}

TEST_F(ImapMessageCommandsTest, AppendStoresTheLiteralWholeOrNotAtAll) {
  fs::create_directories(MailboxDirectory() + "/Sent Items");
  fs::create_directories(MailboxDirectory() + "/Drafts");
  select(connection_);
  const std::string sent = "From: alice@example.test\r\nX-UID: 77.3\r\nSubject: sent\r\n\r\nbody\r\n";
  ASSERT_TRUE(connection_.send("p1 APPEND \"Sent Items\" (\\Seen) \"05-Mar-2004 10:11:12 +0100\" " + literal(sent) + "\r\n"));
  EXPECT_EQ(connection_.readLine(), "+ go ahead\r\n");
  ASSERT_TRUE(connection_.send(sent + "\r\n"));
  EXPECT_EQ(connection_.readLine(), "p1 OK APPEND file copied\r\n");
  ASSERT_EQ(messageFiles("Sent Items").size(), 1u);
  // The client's octets (no line of ours before them), its flags in their
  // line; its date is the file's time, the internal date of a message
  // without a date of its own.
  const std::string sentFile = folderFile("Sent Items", messageFiles("Sent Items")[0]);
  EXPECT_EQ(ReadFile(sentFile), "From: alice@example.test\r\nSubject: sent\r\nX-ZVTempFlags: \\Seen\r\n\r\nbody\r\n");

  // A literal sent with the command line and a command right after it.
  const std::string draft = "Hello there!";
  ASSERT_TRUE(connection_.send("p2 APPEND Drafts " + literal(draft) + "\r\n"));
  EXPECT_EQ(connection_.readLine(), "+ go ahead\r\n");
  ASSERT_TRUE(connection_.send(draft + "\r\np3 NOOP\r\n"));
  EXPECT_EQ(connection_.readLine(), "p2 OK APPEND file copied\r\n");
  EXPECT_EQ(connection_.readUntil("p3 OK NOOP completed\r\n").substr(0, 1), "*");
  ASSERT_EQ(messageFiles("Drafts").size(), 1u);
  EXPECT_EQ(ReadFile(folderFile("Drafts", messageFiles("Drafts")[0])), draft);

  // A missing folder: the literal is swallowed, not taken for commands.
  const std::string hidden = "p9 LOGOUT\r\n";
  ASSERT_TRUE(connection_.send("p4 APPEND Nowhere " + literal(hidden) + "\r\n"));
  EXPECT_EQ(connection_.readLine(), "+ go ahead\r\n");
  ASSERT_TRUE(connection_.send(hidden + "\r\n"));
  EXPECT_EQ(connection_.readLine(), "p4 NO [TRYCREATE] Destination folder Nowhere does not exist\r\n");
  EXPECT_EQ(run("APPEND INBOX (\\Seen)"), "c1 BAD APPEND Invalid arguments\r\n");

  const std::string mail = "From: x@example.test\r\nSubject: appended\r\n\r\nnew\r\n";
  ASSERT_TRUE(connection_.send("p5 APPEND INBOX (\\Flagged $Label) " + literal(mail) + "\r\n"));
  EXPECT_EQ(connection_.readLine(), "+ go ahead\r\n");
  ASSERT_TRUE(connection_.send(mail + "\r\n"));
  // Into the selected folder: the client learns of it with the command.
  EXPECT_EQ(connection_.readLine(), "* FLAGS (\\Deleted \\Seen \\Answered \\Flagged \\Draft $Label)\r\n");
  EXPECT_EQ(connection_.readLine(), "* 4 EXISTS\r\n");
  // The new message's UID comes with the reply.
  const std::string appended = connection_.readLine();
  EXPECT_TRUE(MatchesShape(appended, "p5 OK [APPENDUID + 4] APPEND file copied\r\n")) << appended;
  EXPECT_EQ(run("NOOP").substr(0, 13), "* 4 EXISTS\r\n*");
  EXPECT_EQ(run("FETCH 4 (FLAGS BODY.PEEK[TEXT])"),
            "* 4 FETCH (FLAGS (\\Flagged $Label \\Recent) BODY[TEXT] {5}\r\nnew\r\n)\r\nc1 OK FETCH command completed\r\n");
  // Indexed with the command, no change flag left for a rescan; recent in
  // the appending session alone.
  EXPECT_FALSE(fs::exists(folderFile("Inbox", "_CHANGE.DTY")));
  EXPECT_EQ(ReadFile(folderFile("Inbox", "_index.xml")).find("RECENT"), std::string::npos);
  {
    ImapConnection other;
    login(other);
    select(other);
    EXPECT_EQ(joined(other.command("o1", "FETCH 4 (FLAGS)")),
              "* 4 FETCH (FLAGS (\\Flagged $Label))\r\no1 OK FETCH command completed\r\n");
  }

  // Cut off in the middle of the literal: nothing is left in the folder.
  ImapConnection cut;
  login(cut);
  ASSERT_TRUE(cut.send("q1 APPEND Trash {100}\r\n"));
  EXPECT_EQ(cut.readLine(), "+ go ahead\r\n");
  ASSERT_TRUE(cut.send("From: partial@example.test\r\n"));
  cut.close();
  EXPECT_TRUE(WaitFor([] { return fs::is_empty(MailboxDirectory() + "/Trash"); }, 10000));

  // A message without a date of its own has the time it arrived as its
  // internal date (never a fixed date).
  select(connection_, "EXAMINE Drafts");
  const std::time_t now = std::time(nullptr);
  struct tm today {};
  gmtime_r(&now, &today);
  const std::string arrived = run("FETCH 1 INTERNALDATE");
  EXPECT_NE(arrived.find("-" + std::to_string(today.tm_year + 1900) + " "), std::string::npos) << arrived;

  // The line end after the literal sent in a write of its own.
  const std::string apart = "From: y@example.test\r\nSubject: apart\r\n\r\nline end apart\r\n";
  ASSERT_TRUE(connection_.send("p6 APPEND Trash " + literal(apart) + "\r\n"));
  EXPECT_EQ(connection_.readLine(), "+ go ahead\r\n");
  ASSERT_TRUE(connection_.send(apart));
  ASSERT_TRUE(connection_.send("\r\n"));
  EXPECT_EQ(connection_.readLine(), "p6 OK APPEND file copied\r\n");
  ASSERT_EQ(messageFiles("Trash").size(), 1u);
  const std::string stored = ReadFile(folderFile("Trash", messageFiles("Trash")[0]));
  EXPECT_TRUE(stored.starts_with("From: y@example.test\r\nSubject: apart\r\n")) << stored;
  EXPECT_TRUE(stored.ends_with("\r\n\r\nline end apart\r\n")) << stored;
}

// APPENDs one after another into the selected folder (a folder of many
// messages gets each into its index with the command): each reply tells of
// its own message once, with the next sequence number and the UID the
// index gave it, and nothing of them is told again later.
TEST_F(ImapMessageCommandsTest, AppendsIntoTheSelectedFolderAreAnnouncedOnceEach) {
  select(connection_);
  std::vector<std::string> uids;
  for (int i = 0; i < 6; ++i) {
    const std::string tag = "p" + std::to_string(i);
    const std::string mail = "From: x@example.test\r\nSubject: appended " + std::to_string(i) + "\r\n\r\nnew\r\n";
    ASSERT_TRUE(connection_.send(tag + " APPEND INBOX (\\Seen) " + literal(mail) + "\r\n"));
    ASSERT_EQ(connection_.readLine(), "+ go ahead\r\n");
    ASSERT_TRUE(connection_.send(mail + "\r\n"));
    Lines reply;
    for (std::string line = connection_.readLine(); !line.empty(); line = connection_.readLine()) {
      reply.push_back(line);
      if (line.rfind(tag + " ", 0) == 0) break;
    }
    ASSERT_FALSE(reply.empty());
    const std::string exists = "* " + std::to_string(4 + i) + " EXISTS\r\n";
    EXPECT_EQ(std::count_if(reply.begin(), reply.end(),
                            [](const std::string& line) { return line.find(" EXISTS") != std::string::npos; }),
              1)
        << joined(reply);
    EXPECT_NE(std::find(reply.begin(), reply.end(), exists), reply.end()) << joined(reply);
    const std::string& done = reply.back();
    ASSERT_TRUE(MatchesShape(done, tag + " OK [APPENDUID + +] APPEND file copied\r\n")) << done;
    const size_t uidAt = done.find(' ', done.find("APPENDUID ") + 10) + 1;
    uids.push_back(done.substr(uidAt, done.find(']') - uidAt));
  }
  // The UIDs the replies gave are the messages' own, in order.
  std::string fetched = run("FETCH 4:9 (UID)");
  for (int i = 0; i < 6; ++i)
    EXPECT_NE(fetched.find("* " + std::to_string(4 + i) + " FETCH (UID " + uids[static_cast<size_t>(i)] + ")"),
              std::string::npos)
        << fetched;
  EXPECT_EQ(uids.front(), "4");
  // A check finds the folder as the replies told it.
  EXPECT_EQ(run("NOOP").rfind("* 9 EXISTS\r\n", 0), 0u);
  EXPECT_FALSE(fs::exists(folderFile("Inbox", "_CHANGE.DTY")));
  // Another session finds them all, with those UIDs.
  ImapConnection other;
  login(other);
  select(other);
  EXPECT_EQ(joined(other.command("o1", "FETCH 4:9 (UID)")), fetched.substr(0, fetched.rfind("c1 ")) +
                                                             "o1 OK FETCH command completed\r\n");
  other.command("z9", "LOGOUT");
}

TEST_F(ImapMessageCommandsTest, SearchKeysSelectTheRightMessages) {
  select(connection_);
  EXPECT_EQ(run("STORE 1 +FLAGS.SILENT (\\Seen \\Flagged)"), kStored);
  EXPECT_EQ(run("STORE 3 +FLAGS.SILENT (\\Deleted $Work)"),
            "* FLAGS (\\Deleted \\Seen \\Answered \\Flagged \\Draft $Work)\r\n" + std::string(kStored));
  // 1: seen, flagged, recent; 2: read on arrival; 3: deleted, $Work, recent.
  const std::string smallest = std::to_string(kMessage3.size());
  // Sizes are those clients see: without the file's read line.
  const std::string largest = std::to_string(kMessage2.size() - std::string("X-Read: 1\r\n").size());
  const struct {
    std::string criteria;
    std::string numbers;
  } cases[] = {
      {"ALL", " 1 2 3"},
      {"SEEN", " 1 2"},
      {"UNSEEN", " 3"},
      {"NOT DELETED UNSEEN", ""},
      {"NOT DELETED", " 1 2"},
      {"OR FLAGGED DELETED UNSEEN", " 3"},
      {"OR SEEN DELETED", " 1 2 3"},
      {"FLAGGED", " 1"},
      {"UNFLAGGED", " 2 3"},
      {"ANSWERED", ""},
      {"UNANSWERED DRAFT", ""},
      {"UNDRAFT", " 1 2 3"},
      {"RECENT", " 1 3"},
      {"NEW", " 3"},
      {"OLD", " 2"},
      {"KEYWORD $Work", " 3"},
      {"UNKEYWORD $work", " 1 2"},
      {"SUBJECT hello", " 1"},
      {"SUBJECT \"hello world\"", " 1"},
      {"SUBJECT \"\"", ""},
      {"FROM dave", " 2"},
      {"TO bob", " 1"},
      {"CC carol", " 1"},
      {"CC eve", ""},
      {"BCC eve", " 2"},
      {"BODY needle", " 1"},
      {"BODY hello", ""},
      {"BODY SOMEWHAT", " 2"},
      {"TEXT hello", " 1"},
      {"TEXT needle", " 1"},
      {"HEADER X-Priority 1", " 3"},
      {"HEADER subject LUNCH", " 2"},
      {"BEFORE 1-Jan-2024", " 2"},
      {"SINCE 1-Jan-2024", " 1 3"},
      {"ON 2-Jan-2024", " 1"},
      {"SENTBEFORE 3-Jan-2024", " 1 2"},
      {"SENTON 5-Mar-2004", " 2"},
      {"SENTSINCE 1-Dec-2024", " 3"},
      {"LARGER " + smallest, " 1 2"},
      {"SMALLER " + largest, " 1 3"},
      {"UID 2:*", " 2 3"},
      {"2:* DELETED", " 3"},
      {"1,3", " 1 3"},
      {"*", " 3"},
      {"(SEEN FLAGGED)", " 1"},
      {"NOT (SEEN)", " 3"},
      {"NOT NOT SEEN", " 1 2"},
      {"OR RECENT ANSWERED", " 1 3"},
      {"NOT (OR SEEN DELETED)", ""},
      {"DELETED RECENT UNSEEN", " 3"},
      {"UNDELETED UNFLAGGED", " 2"},
      {"ALL UNSEEN", " 3"},
      {"1:* UNSEEN", " 3"},
      {"NOT ALL", ""},
      {"OR NEW FLAGGED", " 1 3"},
      {"(UNSEEN", ""},
      {"CHARSET US-ASCII SUBJECT lunch", " 2"},
      {"BOGUS SEEN", " 1 2"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(run("SEARCH " + c.criteria), "* SEARCH" + c.numbers + "\r\nc1 OK SEARCH command completed\r\n")
        << c.criteria;
  EXPECT_EQ(run("SEARCH CHARSET UTF-8 SUBJECT x"), "c1 NO SEARCH does not support CHARSET qualifier.\r\n");

  // Once messages are gone, UIDs and sequence numbers part.
  EXPECT_EQ(LastLine(connection_.command("c2", "EXPUNGE")), "c2 OK EXPUNGE completed\r\n");
  EXPECT_EQ(run("STORE 1 +FLAGS.SILENT (\\Deleted)"), kStored);
  EXPECT_EQ(LastLine(connection_.command("c3", "EXPUNGE")), "c3 OK EXPUNGE completed\r\n");
  const struct {
    std::string command;
    std::string numbers;
  } afterExpunge[] = {
      {"SEARCH ALL", " 1"}, {"UID SEARCH ALL", " 2"}, {"SEARCH UID 2", " 1"}, {"UID SEARCH 1", " 2"},
      {"UID SEARCH UID 1:2", " 2"}, {"UID SEARCH SEEN", " 2"}, {"SEARCH UNSEEN", ""},
  };
  for (const auto& c : afterExpunge)
    EXPECT_EQ(run(c.command), "* SEARCH" + c.numbers + "\r\nc1 OK SEARCH command completed\r\n") << c.command;
  EXPECT_EQ(run("UID FROB 1"), "c1 BAD UID no command processed\r\n");
}

constexpr const char* kRoundTripScript = R"(import imaplib, sys
client = imaplib.IMAP4('127.0.0.1', int(sys.argv[1]))
client.login(sys.argv[2], sys.argv[3])
assert client.create('Uploads')[0] == 'OK'
messages = [b'From: a%d@example.test\r\nSubject: upload %d\r\n\r\nbody of message %d\r\n' % (i, i, i) for i in range(1, 6)]
for i, raw in enumerate(messages):
    typ, data = client.append('Uploads', '(\\Seen)' if i % 2 else None, None, raw)
    assert typ == 'OK', (typ, data)
typ, data = client.select('Uploads')
assert typ == 'OK' and int(data[0]) == 5, data
typ, data = client.search(None, 'SEEN')
assert data == [b'2 4'], data
typ, data = client.store('1:3', '+FLAGS', '(\\Flagged)')
assert typ == 'OK' and len(data) == 3, data
typ, data = client.store('2', '-FLAGS', '(\\Seen)')
typ, data = client.uid('STORE', '5', '+FLAGS', '(\\Deleted)')
assert typ == 'OK', data
typ, data = client.uid('SEARCH', None, 'FLAGGED UNSEEN')
assert data == [b'1 2 3'], data
typ, data = client.copy('4:5', 'INBOX')
assert typ == 'OK', data
typ, data = client.fetch('1:5', '(FLAGS BODY.PEEK[])')
for number in range(5):
    # The header gains the lines that carry the read and flagged state.
    got, sent = data[2 * number][1], messages[number]
    head, body = sent.split(b'\r\n\r\n', 1)
    assert got.startswith(head + b'\r\n') and got.endswith(b'\r\n\r\n' + body), (number, got)
flags = [imaplib.ParseFlags(data[2 * n][0]) for n in range(5)]
print(' '.join(b'/'.join(sorted(f)).decode() for f in flags))
client.expunge()
typ, data = client.select('INBOX')
typ, data = client.search(None, 'SUBJECT', '"upload 4"', 'SEEN')
assert len(data[0].split()) == 1, data
client.logout()
)";

// The line "* SEARCH ..." of a reply.
std::string searchLine(const std::string& reply) {
  const size_t at = reply.find("* SEARCH");
  return at == std::string::npos ? reply : reply.substr(at, reply.find("\r\n", at) + 2 - at);
}

// What a search takes from the index is kept while the folder is unchanged;
// another session's changes and the session's own are searched at once.
TEST_F(ImapMessageCommandsTest, SearchesSeeEveryChangeSinceTheLastOne) {
  select(connection_);
  ImapConnection other;
  login(other);
  select(other);
  EXPECT_EQ(searchLine(run("SEARCH SUBJECT lunch")), "* SEARCH 2\r\n");
  EXPECT_EQ(searchLine(run("SEARCH FLAGGED")), "* SEARCH\r\n");
  EXPECT_EQ(LastLine(other.command("o1", "STORE 3 +FLAGS (\\Flagged)")), "o1 OK STORE Command Completed\r\n");
  const std::string again = "From: dave@example.test\r\nSubject: Lunch again\r\n\r\nbody\r\n";
  ASSERT_TRUE(other.send("o2 APPEND INBOX " + literal(again) + "\r\n"));
  EXPECT_EQ(other.readLine(), "+ go ahead\r\n");
  ASSERT_TRUE(other.send(again + "\r\n"));
  // An APPEND to the selected folder announces the new message (changes of
  // flags the session has not heard of yet may be reported with it).
  std::vector<std::string> appendReply;
  for (std::string line = other.readLine(); !line.empty(); line = other.readLine()) {
    appendReply.push_back(line);
    if (line.rfind("o2 ", 0) == 0) break;
  }
  ASSERT_FALSE(appendReply.empty());
  EXPECT_TRUE(MatchesShape(appendReply.back(), "o2 OK [APPENDUID + 4] APPEND file copied\r\n")) << appendReply.back();
  EXPECT_NE(std::find(appendReply.begin(), appendReply.end(), "* 4 EXISTS\r\n"), appendReply.end());
  EXPECT_EQ(searchLine(run("SEARCH SUBJECT lunch")), "* SEARCH 2 4\r\n");
  EXPECT_EQ(searchLine(run("SEARCH FLAGGED")), "* SEARCH 3\r\n");
  EXPECT_EQ(run("STORE 1 +FLAGS.SILENT (\\Flagged)"), kStored);
  EXPECT_EQ(searchLine(run("UID SEARCH FLAGGED")), "* SEARCH 1 3\r\n");
  EXPECT_EQ(LastLine(other.command("o3", "STORE 2 +FLAGS.SILENT (\\Deleted)")), "o3 OK STORE Command Completed\r\n");
  EXPECT_EQ(LastLine(other.command("o4", "EXPUNGE")), "o4 OK EXPUNGE completed\r\n");
  // No EXPUNGE during SEARCH: the numbers stay the client's until a NOOP.
  const std::string after = run("SEARCH SUBJECT lunch");
  EXPECT_EQ(after.find("EXPUNGE"), std::string::npos) << after;
  EXPECT_EQ(searchLine(after), "* SEARCH 4\r\n");
  const std::string noop = run("NOOP");
  EXPECT_EQ(noop.rfind("* 2 EXPUNGE\r\n", 0), 0u) << noop;
  EXPECT_EQ(searchLine(run("SEARCH SUBJECT lunch")), "* SEARCH 3\r\n");
  other.command("z9", "LOGOUT");
}

// SEARCH UNSEEN, UID SEARCH UNSEEN and the STATUS count of unseen messages
// agree with the flags FETCH gives after every change: flags set and
// cleared by this session and by another one, new messages, expunges.
TEST_F(ImapMessageCommandsTest, SearchUnseenAgreesWithTheFlagsAfterEveryChange) {
  select(connection_);
  ImapConnection other;
  login(other);
  select(other);
  const std::string added = "From: erin@example.test\r\nSubject: more\r\n\r\nbody\r\n";
  const std::vector<std::pair<bool, std::string>> steps = {
      {true, "STORE 1 +FLAGS (\\Seen)"},
      {false, "STORE 2 +FLAGS (\\Seen \\Flagged)"},
      {true, "STORE 1 -FLAGS (\\Seen)"},
      {false, "APPEND INBOX " + literal(added)},
      {true, "APPEND INBOX (\\Seen) " + literal(added)},
      {false, "STORE 1:* +FLAGS (\\Seen)"},
      {true, "STORE 4 -FLAGS (\\Seen)"},
      {false, "STORE 1,4 +FLAGS (\\Deleted)"},
      {false, "EXPUNGE"},
      {true, "UID STORE 1:* -FLAGS (\\Seen)"},
  };
  // The numbers (or UIDs) of the messages without \Seen and without also.
  auto unseenByFetch = [this](bool uids, const char* also = "\\Seen") {
    std::string numbers;
    for (const std::string& line : connection_.command("f1", uids ? "FETCH 1:* (UID FLAGS)" : "FETCH 1:* (FLAGS)")) {
      if (line.rfind("* ", 0) != 0 || line.find(" FETCH ") == std::string::npos) continue;
      if (line.find("\\Seen") != std::string::npos || line.find(also) != std::string::npos) continue;
      const size_t uid = line.find("UID ");
      numbers += " " + (uids ? std::to_string(std::stoul(line.substr(uid + 4)))
                             : std::to_string(std::stoul(line.substr(2))));
    }
    return numbers;
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    const auto& [own, command] = steps[i];
    SCOPED_TRACE(command);
    ImapConnection& session = own ? connection_ : other;
    const size_t literalAt = command.find('{');
    if (literalAt == std::string::npos) {
      EXPECT_NE(LastLine(session.command("t1", command)).find("t1 OK"), std::string::npos);
    } else {
      ASSERT_TRUE(session.send("t1 " + command + "\r\n"));
      EXPECT_EQ(session.readLine(), "+ go ahead\r\n");
      ASSERT_TRUE(session.send(added + "\r\n"));
      std::string line;
      do line = session.readLine();
      while (!line.empty() && line.rfind("t1 ", 0) != 0);
      EXPECT_EQ(line.rfind("t1 OK", 0), 0u) << line;
    }
    run("NOOP");
    const std::string unseen = unseenByFetch(false);
    EXPECT_EQ(searchLine(run("SEARCH UNSEEN")), "* SEARCH" + unseen + "\r\n");
    EXPECT_EQ(searchLine(run("UID SEARCH UNSEEN")), "* SEARCH" + unseenByFetch(true) + "\r\n");
    EXPECT_EQ(searchLine(run("SEARCH UNFLAGGED UNSEEN")), "* SEARCH" + unseenByFetch(false, "\\Flagged") + "\r\n");
    const size_t count = static_cast<size_t>(std::count(unseen.begin(), unseen.end(), ' '));
    const std::string status = joined(other.command("t2", "STATUS INBOX (UNSEEN)"));
    EXPECT_NE(status.find("(UNSEEN " + std::to_string(count) + ")"), std::string::npos) << status;
  }
  other.command("z9", "LOGOUT");
}

// Sessions of one folder appending, storing flags and expunging at the same
// time: every message appended and not expunged is there afterwards, once,
// with every flag each session stored, and the files are what the index
// lists.
TEST_F(ImapMessageCommandsTest, SessionsChangingOneFolderAtOnceLoseNothing) {
  constexpr int kClients = 4;
  constexpr int kRounds = 6;
  std::vector<std::thread> clients;
  std::vector<std::string> failures(kClients);
  for (int k = 0; k < kClients; ++k)
    clients.emplace_back([&, k] {
      ImapConnection c;
      std::string& failed = failures[k];
      auto expect = [&](const Lines& reply, const std::string& tagged) {
        if (failed.empty() && LastLine(reply) != tagged) failed = joined(reply);
      };
      if (ConnectGreeted(c, mainPort_).empty()) {
        failed = "not greeted";
        return;
      }
      expect(c.command("a1", kAliceLogin), "a1 OK LOGIN completed\r\n");
      expect(c.command("s1", "SELECT INBOX"), "s1 OK [READ-WRITE] SELECT completed\r\n");
      const std::string keyword = "$c" + std::to_string(k);
      for (int round = 0; round < kRounds && failed.empty(); ++round) {
        const std::string text = "From: c@example.test\r\nSubject: " + keyword + "-" + std::to_string(round) +
                                 "\r\n\r\nbody\r\n";
        if (!c.send("p1 APPEND INBOX (" + keyword + ") " + literal(text) + "\r\n") ||
            c.readLine() != "+ go ahead\r\n" || !c.send(text + "\r\n")) {
          failed = "APPEND";
          break;
        }
        if (c.readUntil(" APPEND file copied\r\n").empty()) failed = "APPEND reply";
        expect(c.command("f1", "STORE 1:3 +FLAGS.SILENT (" + keyword + ")"), "f1 OK STORE Command Completed\r\n");
        if (round + 1 == kRounds) break;
        // This client's own appended messages go again, all but the last.
        const Lines found = c.command("q1", "UID SEARCH UID 4:* KEYWORD " + keyword);
        expect(found, "q1 OK SEARCH command completed\r\n");
        std::string set;
        for (const std::string& line : found)
          if (line.rfind("* SEARCH ", 0) == 0) set = line.substr(9, line.size() - 11);
        for (char& ch : set)
          if (ch == ' ') ch = ',';
        if (set.empty()) {
          if (failed.empty()) failed = "own message not found: " + joined(found);
          break;
        }
        expect(c.command("d1", "UID STORE " + set + " +FLAGS.SILENT (\\Deleted)"), "d1 OK UID command completed\r\n");
        expect(c.command("e1", "EXPUNGE"), "e1 OK EXPUNGE completed\r\n");
      }
      expect(c.command("n1", "NOOP"), "n1 OK NOOP completed\r\n");
      c.command("z9", "LOGOUT");
    });
  for (std::thread& client : clients) client.join();
  for (int k = 0; k < kClients; ++k) EXPECT_EQ(failures[k], "") << "client " << k;
  select(connection_);
  for (int k = 0; k < kClients; ++k) {
    SCOPED_TRACE(k);
    const std::string keyword = "$c" + std::to_string(k);
    // The three first messages carry every session's keyword; of its own,
    // the last one is left.
    EXPECT_EQ(searchLine(run("SEARCH 1:3 KEYWORD " + keyword)), "* SEARCH 1 2 3\r\n");
    EXPECT_EQ(SplitText(searchLine(run("SEARCH KEYWORD " + keyword)), ' ').size(), 6u);
    EXPECT_EQ(SplitText(searchLine(run("SEARCH SUBJECT " + keyword + "-" + std::to_string(kRounds - 1))), ' ').size(),
              3u);
  }
  const std::string all = searchLine(run("UID SEARCH ALL"));
  std::vector<std::string> uids = SplitText(all.substr(0, all.size() - 2), ' ');
  ASSERT_GE(uids.size(), 2u);
  uids.erase(uids.begin(), uids.begin() + 2);  // "*", "SEARCH"
  EXPECT_EQ(uids.size(), 3u + kClients) << all;
  std::vector<std::string> unique = uids;
  std::sort(unique.begin(), unique.end());
  EXPECT_EQ(std::unique(unique.begin(), unique.end()), unique.end()) << all;
  EXPECT_EQ(messageFiles("Inbox").size(), uids.size());
}

TEST_F(ImapMessageCommandsTest, ImaplibUploadsAFolderChangesFlagsAndReadsThemBack) {
  const std::string script = HomePath("imaplib_round_trip.py");
  testsupport::WriteBytes(script, kRoundTripScript);
  const ProgramResult r = RunProgram({"/usr/bin/python3", script, std::to_string(mainPort_),
                                      std::string(kMailbox) + "@" + kPostoffice, kPassword});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(r.output, "\\Flagged/\\Recent \\Flagged/\\Recent \\Flagged/\\Recent \\Recent/\\Seen "
                      "\\Deleted/\\Recent\n");
  EXPECT_EQ(messageFiles("Uploads").size(), 4u);
}

TEST_F(ImapMessageCommandsTest, MbsyncSendsFlagsChangedOnItsSideBack) {
  ZV_REQUIRE_DEPENDENCY(access("/usr/bin/mbsync", X_OK) == 0, "mbsync (package isync)");
  const std::string work = HomePath("mbsync-flags");
  const std::string config =
      WriteMbsyncConfig(work, mainPort_,
                        "Channel sync\nFar :remote:\nNear :local:\nPatterns INBOX\nSync All\nCreate Near\n"
                        "Expunge None\nSyncState *\n");
  ProgramResult r = RunProgram({"/usr/bin/mbsync", "-c", config, "sync"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  // On the client: message "Hello world" flagged and replied, "Lunch" unread.
  int renamed = 0;
  std::vector<fs::path> pulled;
  for (const char* sub : {"/local/INBOX/new", "/local/INBOX/cur"})
    for (const auto& entry : fs::directory_iterator(work + sub)) pulled.push_back(entry.path());
  for (const fs::path& path : pulled) {
      const std::string text = ReadFile(path);
      const std::string name = path.filename().string();
      const std::string base = name.substr(0, name.find(':'));
      std::string flags;
      if (text.find("Subject: Hello world") != std::string::npos) flags = "FR";
      else if (text.find("Subject: Lunch") != std::string::npos) flags = "";
      else continue;
      fs::rename(path, work + "/local/INBOX/cur/" + base + ":2," + flags);
      ++renamed;
  }
  ASSERT_EQ(renamed, 2);
  r = RunProgram({"/usr/bin/mbsync", "-c", config, "sync"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  select(connection_);
  EXPECT_EQ(run("SEARCH FLAGGED ANSWERED"), "* SEARCH 1\r\nc1 OK SEARCH command completed\r\n");
  EXPECT_EQ(run("SEARCH UNSEEN"), "* SEARCH 1 2 3\r\nc1 OK SEARCH command completed\r\n");
}

}  // namespace
}  // namespace imaptest
