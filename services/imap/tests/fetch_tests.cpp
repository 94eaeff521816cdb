// FETCH and UID FETCH against zvimaps over loopback, on an inbox of known
// message files (a single part, multipart/alternative, and multipart/mixed
// with a nested alternative, an attachment, a message/rfc822 part and an
// empty part): every item kind in exact transcripts, body structures
// compared whole, sections and partial ranges at their edges, the seen
// marking of BODY[] and its absence for BODY.PEEK[] and in a read-only
// folder, and python's imaplib and mbsync reading every message, the bytes
// compared with the files.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "services/imap/tests/imap_test_support.h"
#include "testsupport/dependencies.h"

namespace imaptest {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Builds the path only; the callers write, rename or remove the file. Names starting with an
// underscore, such as _1.MAI, serve below as temporary names before a rename.
std::string inbox(const std::string& file) { return MailboxDirectory() + "/Inbox/" + file; }

// Ends with the blank line, so header plus body is the exact file and BODY[HEADER] must equal this
// string. The Subject is folded over two lines and the quoted name "Carol, C." holds a comma,
// which must not split the address list; the ENVELOPE case depends on both.
const std::string kSingleHeader =
    "From: \"Alice Example\" <alice@example.test>\r\n"
    "To: bob@example.test, \"Carol, C.\" <carol@example.test>\r\n"
    "Cc: dave@example.test\r\n"
    "Reply-To: replies@example.test\r\n"
    "Subject: Hello\r\n"
    " world\r\n"
    "Date: Tue, 2 Jan 2024 15:04:05 +0200\r\n"
    "Message-ID: <m1@example.test>\r\n"
    "Content-Type: text/plain; charset=\"utf-8\"\r\n"
    "\r\n";
// Two lines of 8 characters plus CRLF make 20 octets and 2 lines, the "20 2" in the expected
// structures. Changing this text means changing those numbers too.
const std::string kSingleBody = "line one\r\nline two\r\n";

// The CRLF in front of a boundary line belongs to the boundary, not to the part. So the parts are
// "plain text" with 10 octets and "<p>html</p>" with 11, each counted as 1 line though it has no
// line end of its own. The preamble belongs to no part.
const std::string kAlternative =
    "From: sender@example.test\r\n"
    "To: alice@example.test\r\n"
    "Subject: alt\r\n"
    "MIME-Version: 1.0\r\n"
    "Content-Type: multipart/alternative; boundary=\"b1\"\r\n"
    "\r\n"
    "preamble\r\n"
    "--b1\r\n"
    "Content-Type: text/plain; charset=us-ascii\r\n"
    "\r\n"
    "plain text\r\n"
    "--b1\r\n"
    "Content-Type: text/html; charset=us-ascii\r\n"
    "Content-Transfer-Encoding: quoted-printable\r\n"
    "\r\n"
    "<p>html</p>\r\n"
    "--b1--\r\n";

// Kept apart from the text below so that the HEADER and TEXT sections can each be compared with
// one constant. The constants here are built from one another, so each must stay below those it
// uses: they are initialized in the order they are written.
const std::string kMixedHeader =
    "From: sender@example.test\r\n"
    "To: alice@example.test\r\n"
    "Subject: mixed\r\n"
    "Content-Type: multipart/mixed; boundary=outer\r\n"
    "\r\n";
// The nested multipart exactly as section 1 must return it, boundary lines included. It ends with
// its own CRLF; kMixedText adds a second one, which belongs to the next outer boundary. Its parts
// hold 5 and 12 octets.
const std::string kAlternativePart =
    "--inner\r\n"
    "Content-Type: text/plain\r\n"
    "\r\n"
    "hello\r\n"
    "--inner\r\n"
    "Content-Type: text/html\r\n"
    "\r\n"
    "<b>hello</b>\r\n"
    "--inner--\r\n";
// The part's MIME header with its blank line, which is what section 2.MIME returns. The content
// stays encoded: "AAECAw==" is counted as 8 octets, not as the bytes it decodes to.
const std::string kAttachmentHeader =
    "Content-Type: application/octet-stream; name=\"report.bin\"\r\n"
    "Content-Transfer-Encoding: base64\r\n"
    "Content-Disposition: attachment; filename=\"report.bin\"\r\n"
    "\r\n";
const std::string kInnerHeader =
    "From: inner@example.test\r\n"
    "Subject: inner\r\n"
    "Date: Wed, 3 Jan 2024 08:00:00 -0500\r\n"
    "\r\n";
// The message has no line end after its 10 octet body. With three header lines and the blank line,
// that makes the 5 lines given for the message/rfc822 part in kMixedStructure.
const std::string kInnerMessage = kInnerHeader + "inner body";
// Four parts in order: the nested alternative, the attachment, the embedded message and an empty
// text part. In the last one the first blank line ends the part's header and the next CRLF belongs
// to the closing boundary, which leaves 0 octets and 0 lines.
const std::string kMixedText = "--outer\r\n"
                               "Content-Type: multipart/alternative; boundary=\"inner\"\r\n"
                               "\r\n" +
                               kAlternativePart + "\r\n" +
                               "--outer\r\n" + kAttachmentHeader + "AAECAw==\r\n" +
                               "--outer\r\n"
                               "Content-Type: message/rfc822\r\n"
                               "\r\n" +
                               kInnerMessage + "\r\n" +
                               "--outer\r\n"
                               "Content-Type: text/plain\r\n"
                               "\r\n"
                               "\r\n"
                               "--outer--\r\n";
const std::string kMixed = kMixedHeader + kMixedText;

// Writes text as an IMAP literal, with the count in bytes: literal("\n") is "{1}", CRLF, then the
// one line feed. Nothing is added after the text, so the caller supplies the space or parenthesis
// that follows.
std::string literal(const std::string& text) { return "{" + std::to_string(text.size()) + "}\r\n" + text; }

// The lines keep their own line ends, so joining them without a separator gives the reply as it
// was sent and a test can compare it as one string.
std::string joined(const Lines& lines) {
  std::string text;
  for (const std::string& line : lines) text += line;
  return text;
}

// The file names no transfer encoding, so the default "7BIT" is expected. The numbers are octets
// and lines; the three last NILs are the extension fields MD5, disposition and language, which the
// plain BODY item leaves out.
const std::string kSingleStructure =
    "(\"text\" \"plain\" (\"charset\" \"utf-8\") NIL NIL \"7BIT\" 20 2 NIL NIL NIL)";
// The encoding appears as the file writes it, "quoted-printable", beside the default "7BIT" of the
// first part. The sizes are those of the encoded text.
const std::string kAlternativeStructure =
    "((\"text\" \"plain\" (\"charset\" \"us-ascii\") NIL NIL \"7BIT\" 10 1 NIL NIL NIL)"
    "(\"text\" \"html\" (\"charset\" \"us-ascii\") NIL NIL \"quoted-printable\" 11 1 NIL NIL NIL)"
    " \"alternative\" (\"boundary\" \"b1\") NIL NIL)";
// The inner message has only a From address, so sender and reply-to repeat it, as IMAP requires.
// The five NILs are to, cc, bcc, in-reply-to and message-id.
const std::string kInnerEnvelope =
    "(\"Wed, 3 Jan 2024 08:00:00 -0500\" \"inner\" ((NIL NIL \"inner\" \"example.test\")) "
    "((NIL NIL \"inner\" \"example.test\")) ((NIL NIL \"inner\" \"example.test\")) NIL NIL NIL NIL NIL)";
// The nested lists follow the nesting of the parts. Only the text parts and the message part have
// a line count, so the attachment goes from its size 8 straight to the extension fields. The inner
// message names no type and gets the default "TEXT" "PLAIN" with US-ASCII in capitals, while types
// read from the file keep their spelling.
const std::string kMixedStructure =
    "(((\"text\" \"plain\" NIL NIL NIL \"7BIT\" 5 1 NIL NIL NIL)"
    "(\"text\" \"html\" NIL NIL NIL \"7BIT\" 12 1 NIL NIL NIL)"
    " \"alternative\" (\"boundary\" \"inner\") NIL NIL)"
    "(\"application\" \"octet-stream\" (\"name\" \"report.bin\") NIL NIL \"base64\" 8 NIL"
    " (\"attachment\" (\"filename\" \"report.bin\")) NIL)"
    "(\"message\" \"rfc822\" NIL NIL NIL \"7BIT\" " +
    std::to_string(kInnerMessage.size()) + " " + kInnerEnvelope +
    " (\"TEXT\" \"PLAIN\" (\"CHARSET\" \"US-ASCII\") NIL NIL \"7BIT\" 10 1 NIL NIL NIL) 5 NIL NIL NIL)"
    "(\"text\" \"plain\" NIL NIL NIL \"7BIT\" 0 0 NIL NIL NIL)"
    " \"mixed\" (\"boundary\" \"outer\") NIL NIL)";

// One server runs for the whole suite, while the mailbox folder is rebuilt and a new session
// logged in for each test. Tests may therefore change files and flags freely, but must not rely on
// anything an earlier test left behind.
class ImapFetchTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ResetConfiguration();
    mainPort_ = ListenOnFreePort();
    tlsPort_ = FreePort();
    // The alternate port gives the same server a TLS listener beside the plain main port. The
    // settings are written before the server is started below.
    SetImapDword("Alternate Port Enabled", 1);
    SetImapDword("Alternate Port", static_cast<unsigned>(tlsPort_));
    SetImapDword("Alternate Port SSL Enabled", 1);
    server_ = new ImapServer;
    ASSERT_TRUE(server_->start(mainPort_));
    // The server is ready for the tests only when the second listener accepts a TLS connection
    // too, so this keeps trying for up to five seconds and prints the server's output on failure.
    ASSERT_TRUE(WaitFor([] { ImapConnection c; return c.connect(tlsPort_, true); }, 5000)) << server_->output();
  }
  static void TearDownTestSuite() { StopSuiteServer(server_); }

  // The old folder goes first, so no index, flag or extra message of the previous test remains.
  // The three files are in place before any SELECT, which gives them sequence numbers and UIDs 1
  // to 3. The session is logged in but no folder is selected: tests add their own files first and
  // then call select().
  void SetUp() override {
    ASSERT_TRUE(RemoveMailboxDirectory());
    fs::create_directories(MailboxDirectory() + "/Inbox");
    testsupport::WriteBytes(inbox("1.MAI"), kSingleHeader + kSingleBody);
    testsupport::WriteBytes(inbox("2.MAI"), kAlternative);
    testsupport::WriteBytes(inbox("3.MAI"), kMixed);
    ASSERT_FALSE(ConnectGreeted(connection_, mainPort_).empty());
    ASSERT_EQ(LastLine(connection_.command("a1", kAliceLogin)), "a1 OK LOGIN completed\r\n");
  }

  void TearDown() override {
    // A test may have ended without a live connection, for instance when the setup failed; then
    // there is nothing to log out from. Otherwise the server must close the connection itself
    // within ten seconds of LOGOUT.
    if (connection_.connected()) {
      connection_.command("z9", "LOGOUT");
      EXPECT_TRUE(connection_.closedWithin(10000));
    }
  }

  // A large folder's first SELECT reads (and may rewrite) every file: on a
  // loaded machine that can take far longer than a usual reply.
  static constexpr int kLongWaitMs = 120000;
  // Only the start of the tagged line is compared, so the replies to SELECT and EXAMINE both pass.
  // A failed ASSERT here ends this helper and records the failure; it does not return from the
  // calling test.
  void select(const char* command = "SELECT INBOX", int lineWaitMs = 60000) {
    ASSERT_EQ(LastLine(connection_.command("s1", command, lineWaitMs)).substr(0, 5), "s1 OK");
  }
  // The tag is fixed as f1 and appears in kDone and in every expected refusal. Commands sent under
  // another tag need their own closing line.
  std::string fetch(const std::string& text, int lineWaitMs = 60000) {
    return joined(connection_.command("f1", text, lineWaitMs));
  }

  static int mainPort_;
  static int tlsPort_;
  static ImapServer* server_;
  ImapConnection connection_;
};

int ImapFetchTest::mainPort_ = 0;
int ImapFetchTest::tlsPort_ = 0;
ImapServer* ImapFetchTest::server_ = nullptr;

// A plain character pointer: adding it to a string literal does not compile, which is why some
// expectations below wrap one of the two in std::string.
constexpr const char* kDone = "f1 OK FETCH command completed\r\n";

// All cases run in one session on the same message and none of them marks it as seen, so the last
// case can still expect FLAGS (\Recent). An item that sets \Seen would change the answers of the
// cases after it.
TEST_F(ImapFetchTest, EveryItemKindOfASinglePartMessage) {
  select();
  const std::string message = kSingleHeader + kSingleBody;
  // The folded subject comes out as one line, "Hello world". There is no Sender field, so From is
  // repeated in its place, while Reply-To has its own address. The two NILs before the message id
  // are bcc and in-reply-to.
  const std::string envelope =
      "(\"Tue, 2 Jan 2024 15:04:05 +0200\" \"Hello world\" ((\"Alice Example\" NIL \"alice\" \"example.test\")) "
      "((\"Alice Example\" NIL \"alice\" \"example.test\")) ((NIL NIL \"replies\" \"example.test\")) "
      "((NIL NIL \"bob\" \"example.test\")(\"Carol, C.\" NIL \"carol\" \"example.test\")) "
      "((NIL NIL \"dave\" \"example.test\")) NIL NIL \"<m1@example.test>\")";
  // Each response is the text between the outer parentheses of the reply. Named header fields come
  // in the message's order, not the request's: SUBJECT FROM returns From first. A section that
  // does not exist gives an empty literal. A range past the end is cut: <9.100> of the 20 octet
  // body returns 11 octets, and a start at the very end returns {0}. The reply names only the
  // start of the range.
  const struct {
    std::string items;
    std::string response;
  } cases[] = {
      {"(FLAGS UID)", "FLAGS (\\Recent) UID 1"},
      {"RFC822.SIZE", "RFC822.SIZE " + std::to_string(message.size())},
      {"ENVELOPE", "ENVELOPE " + envelope},
      {"BODYSTRUCTURE", "BODYSTRUCTURE " + kSingleStructure},
      {"BODY", "BODY (\"text\" \"plain\" (\"charset\" \"utf-8\") NIL NIL \"7BIT\" 20 2)"},
      {"RFC822.HEADER", "RFC822.HEADER " + literal(kSingleHeader)},
      {"BODY.PEEK[]", "BODY[] " + literal(message)},
      {"BODY.PEEK[HEADER]", "BODY[HEADER] " + literal(kSingleHeader)},
      {"BODY.PEEK[TEXT]", "BODY[TEXT] " + literal(kSingleBody)},
      {"BODY.PEEK[1]", "BODY[1] " + literal(kSingleBody)},
      {"BODY.PEEK[2]", "BODY[2] {0}\r\n"},
      {"BODY.PEEK[HEADER.FIELDS (SUBJECT FROM)]",
       "BODY[HEADER.FIELDS (SUBJECT FROM)] " +
           literal("From: \"Alice Example\" <alice@example.test>\r\nSubject: Hello\r\n world\r\n\r\n")},
      {"BODY.PEEK[HEADER.FIELDS.NOT (From To Cc Reply-To Subject Date Content-Type)]",
       "BODY[HEADER.FIELDS.NOT (From To Cc Reply-To Subject Date Content-Type)] " +
           literal("Message-ID: <m1@example.test>\r\n\r\n")},
      {"(BODY.PEEK[]<0.4> BODY.PEEK[TEXT]<9.100>)",
       "BODY[]<0> " + literal(message.substr(0, 4)) + " BODY[TEXT]<9> " + literal(kSingleBody.substr(9))},
      {"BODY.PEEK[]<" + std::to_string(message.size() - 1) + ".10>",
       "BODY[]<" + std::to_string(message.size() - 1) + "> " + literal("\n")},
      {"BODY.PEEK[]<" + std::to_string(message.size()) + ".10>",
       "BODY[]<" + std::to_string(message.size()) + "> {0}\r\n"},
      // The arrival time of a message without Received lines is its Date, in UTC.
      {"FAST", "FLAGS (\\Recent) INTERNALDATE \"02-Jan-2024 13:04:05 +0000\" RFC822.SIZE " +
                   std::to_string(message.size())},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fetch("FETCH 1 " + c.items), "* 1 FETCH (" + c.response + ")\r\n" + kDone) << c.items;
  }
}

TEST_F(ImapFetchTest, BodyStructuresAndSectionsOfMultipartMessages) {
  select();
  // Both structures come from one command, so a part tree left over from message 2 would show in
  // the answer for message 3.
  EXPECT_EQ(fetch("FETCH 2:3 BODYSTRUCTURE"), "* 2 FETCH (BODYSTRUCTURE " + kAlternativeStructure +
                                                  ")\r\n* 3 FETCH (BODYSTRUCTURE " + kMixedStructure + ")\r\n" +
                                                  kDone);
  const std::string alternativeBody = kAlternativePart;
  // For the message/rfc822 part, 3 is the whole inner message, and 3.TEXT and 3.1 are both its
  // body, since the inner message has a single part. Section 4 exists and is empty, 5 and 1.3 do
  // not exist; all three are answered with an empty literal.
  const struct {
    std::string section;
    std::string text;
  } cases[] = {
      {"1", alternativeBody},
      {"1.1", "hello"},
      {"1.2", "<b>hello</b>"},
      {"1.2.MIME", "Content-Type: text/html\r\n\r\n"},
      {"2", "AAECAw=="},
      {"2.MIME", kAttachmentHeader},
      {"3", kInnerMessage},
      {"3.HEADER", kInnerHeader},
      {"3.TEXT", "inner body"},
      {"3.1", "inner body"},
      {"3.HEADER.FIELDS (SUBJECT)", "Subject: inner\r\n\r\n"},
      {"4", ""},
      {"5", ""},
      {"1.3", ""},
      {"HEADER", kMixedHeader},
      {"TEXT", kMixedText},
  };
  // PEEK keeps the message unseen, so no reply gains a FLAGS item and every case fits the same
  // frame.
  for (const auto& c : cases)
    EXPECT_EQ(fetch("FETCH 3 (BODY.PEEK[" + c.section + "])"),
              "* 3 FETCH (BODY[" + c.section + "] " + literal(c.text) + ")\r\n" + kDone)
        << c.section;
  // Partial ranges of a part, at its edges.
  EXPECT_EQ(fetch("FETCH 3 (BODY.PEEK[1.2]<4.100> BODY.PEEK[1.2]<0.3> BODY.PEEK[1.2]<12.1>)"),
            "* 3 FETCH (BODY[1.2]<4> " + literal("ello</b>") + " BODY[1.2]<0> " + literal("<b>") +
                " BODY[1.2]<12> {0}\r\n)\r\n" + kDone);
}

TEST_F(ImapFetchTest, SetsComeOutInIndexOrderAndUidFetchNamesUids) {
  select();
  // The set is answered in ascending order, and a message named twice is sent twice.
  EXPECT_EQ(fetch("FETCH 3,1,1 (UID)"),
            std::string("* 1 FETCH (UID 1)\r\n* 1 FETCH (UID 1)\r\n* 3 FETCH (UID 3)\r\n") + kDone);
  EXPECT_EQ(fetch("FETCH 2:* UID"), std::string("* 2 FETCH (UID 2)\r\n* 3 FETCH (UID 3)\r\n") + kDone);
  // Numbers beyond the folder's three messages are no error: the command completes without any
  // untagged line. The same holds below for unknown UIDs.
  EXPECT_EQ(fetch("FETCH 7 UID"), kDone);
  // The UID is added to the reply although only FLAGS was asked for, as UID FETCH requires. The
  // range 2:9 covers just the two messages that exist.
  EXPECT_EQ(fetch("UID FETCH 2:9 (FLAGS)"), "* 2 FETCH (UID 2 FLAGS (\\Recent))\r\n* 3 FETCH (UID 3 FLAGS (\\Recent))\r\n"
                                            "f1 OK UID FETCH command completed\r\n");
  EXPECT_EQ(fetch("UID FETCH 5 (FLAGS)"), "f1 OK UID FETCH command completed\r\n");
  // The refusals name the command as it was given, FETCH or UID FETCH, and tell a bad item list
  // from a bad message set. A partial range needs both a start and a length, so <1> alone is
  // refused.
  const struct {
    std::string command;
    std::string reply;
  } refused[] = {
      {"FETCH 1", "f1 BAD FETCH command arguments not understood.\r\n"},
      {"FETCH 1 (FLAGS NONSENSE)", "f1 BAD FETCH command arguments not understood.\r\n"},
      {"FETCH 1 (BODY[HEADER)", "f1 BAD FETCH command arguments not understood.\r\n"},
      {"FETCH x:y FLAGS", "f1 BAD FETCH command invalid message set.\r\n"},
      {"UID FETCH 1 (BODY.PEEK[]<1>)", "f1 BAD UID FETCH command arguments not understood.\r\n"},
  };
  for (const auto& c : refused) EXPECT_EQ(fetch(c.command), c.reply) << c.command;
}

TEST_F(ImapFetchTest, BodyMarksSeenAndPeekOrAReadOnlyFolderDoesNot) {
  // No folder selected: no index to read.
  EXPECT_EQ(fetch("FETCH 1 FLAGS"), "f1 BAD FETCH command unable to open folder index.\r\n");
  select();
  // Neither item may set \Seen; the next FETCH proves it by still finding only \Recent.
  EXPECT_EQ(fetch("FETCH 1 (BODY.PEEK[TEXT] RFC822.HEADER)"),
            "* 1 FETCH (BODY[TEXT] " + literal(kSingleBody) + " RFC822.HEADER " + literal(kSingleHeader) + ")\r\n" +
                kDone);
  EXPECT_EQ(fetch("FETCH 1 FLAGS"), std::string("* 1 FETCH (FLAGS (\\Recent))\r\n") + kDone);
  // BODY[] marks the message and tells the client its new flags.
  EXPECT_EQ(fetch("FETCH 1 BODY[TEXT]"),
            "* 1 FETCH (BODY[TEXT] " + literal(kSingleBody) + " FLAGS (\\Seen \\Recent))\r\n" + kDone);
  // The flag must outlast the command that set it: here it is read back in the session, and next
  // it is looked for in the folder's index file.
  EXPECT_EQ(fetch("FETCH 1 FLAGS"), std::string("* 1 FETCH (FLAGS (\\Seen \\Recent))\r\n") + kDone);
  EXPECT_NE(ReadFile(inbox("_index.xml")).find("\\SEEN"), std::string::npos);
  // The message file itself is left as it was.
  EXPECT_EQ(ReadFile(inbox("1.MAI")), kSingleHeader + kSingleBody);

  // The first SELECT took the messages' \Recent: later sessions never see it.
  select("EXAMINE INBOX");
  // BODY[1] without PEEK would set \Seen in a folder opened for writing. After EXAMINE the reply
  // carries no new flags, and the empty list after the next SELECT shows that nothing was stored
  // either.
  EXPECT_EQ(fetch("FETCH 2 (FLAGS BODY[1])"), "* 2 FETCH (FLAGS () BODY[1] " + literal("plain text") + ")\r\n" + kDone);
  select();
  EXPECT_EQ(fetch("FETCH 2 FLAGS"), std::string("* 2 FETCH (FLAGS ())\r\n") + kDone);
  // RFC822 returns the whole message and marks it like BODY[]. The new flags have no \Recent,
  // because an earlier SELECT already took it.
  EXPECT_EQ(fetch("FETCH 2 RFC822"), "* 2 FETCH (RFC822 " + literal(kAlternative) + " FLAGS (\\Seen))\r\n" + kDone);
}

TEST_F(ImapFetchTest, FilesThatChangeUnderTheSessionAreReadAfresh) {
  select();
  EXPECT_EQ(fetch("FETCH 1 BODY.PEEK[1]"), "* 1 FETCH (BODY[1] " + literal(kSingleBody) + ")\r\n" + kDone);
  // A header rewrite replaces the file whole; the next FETCH sees the new one.
  const std::string rewritten = kSingleHeader + "changed body\r\n";
  // Written under another name and then renamed over the message, so the server finds either the
  // old file or the complete new one, never half of one.
  testsupport::WriteBytes(inbox("_1.MAI"), rewritten);
  fs::rename(inbox("_1.MAI"), inbox("1.MAI"));
  EXPECT_EQ(fetch("FETCH 1 BODY.PEEK[1]"), "* 1 FETCH (BODY[1] " + literal("changed body\r\n") + ")\r\n" + kDone);
  // The same size and a new subject: the envelope read before does not count.
  const std::string envelopeBefore = fetch("FETCH 1 ENVELOPE");
  std::string renamed = rewritten;
  // Both strings have 14 characters, so the file keeps its size exactly. A server that judged its
  // remembered envelope by file size alone would still answer "Hello world".
  renamed.replace(renamed.find("Subject: Hello"), 14, "Subject: Jello");
  testsupport::WriteBytes(inbox("_1.MAI"), renamed);
  fs::rename(inbox("_1.MAI"), inbox("1.MAI"));
  const std::string envelopeAfter = fetch("FETCH 1 ENVELOPE");
  EXPECT_NE(envelopeBefore.find("\"Hello world\""), std::string::npos) << envelopeBefore;
  EXPECT_NE(envelopeAfter.find("\"Jello world\""), std::string::npos) << envelopeAfter;
  // A message whose file is gone is not sent as an empty one.
  fs::remove(inbox("2.MAI"));
  // Both items need the file, so no untagged line comes at all, only the tagged NO.
  EXPECT_EQ(fetch("FETCH 2 (RFC822.SIZE BODY.PEEK[])"),
            "f1 NO [EXPUNGEISSUED] Some of the requested messages no longer exist\r\n");
}

TEST_F(ImapFetchTest, FlagChangesLeaveTheMessageAsClientsSeeIt) {
  // The file's header holds the read and flagged lines of earlier changes;
  // clients see the message without them, before and after the flags
  // change (which leaves the file as it is: the index holds the flags).
  const std::string header =
      "From: sender@example.test\r\nX-Read: 0\r\nSubject: flags\r\nX-ZV-Flagged: 0\r\n"
      "Content-Type: multipart/mixed; boundary=b\r\n\r\n";
  const std::string text = "--b\r\nContent-Type: text/plain\r\n\r\npart one\r\n--b--\r\n";
  testsupport::WriteBytes(inbox("4.MAI"), header + text);
  // The view clients must get: the two flag lines, 11 and 17 octets long, are gone, so the message
  // is 28 octets shorter than its file. Every size and offset below counts in this view.
  const std::string seenHeader = "From: sender@example.test\r\nSubject: flags\r\n"
                                 "Content-Type: multipart/mixed; boundary=b\r\n\r\n";
  const std::string message = seenHeader + text;
  select();
  const std::string single = kSingleHeader + kSingleBody;
  // The range <30.40> starts inside the Subject line of the view, while octet 30 of the file lies
  // in the X-Read line. Offsets taken from the file would therefore return other bytes. Asking for
  // the hidden fields by name gives just the blank line that ends a header.
  const struct {
    std::string items;
    std::string response;
  } cases[] = {
      {"4 RFC822.SIZE", "* 4 FETCH (RFC822.SIZE " + std::to_string(message.size()) + ")\r\n"},
      {"4 BODY.PEEK[]", "* 4 FETCH (BODY[] " + literal(message) + ")\r\n"},
      {"4 BODY.PEEK[HEADER]", "* 4 FETCH (BODY[HEADER] " + literal(seenHeader) + ")\r\n"},
      {"4 BODY.PEEK[TEXT]<2.8>", "* 4 FETCH (BODY[TEXT]<2> " + literal(text.substr(2, 8)) + ")\r\n"},
      {"4 BODY.PEEK[]<30.40>", "* 4 FETCH (BODY[]<30> " + literal(message.substr(30, 40)) + ")\r\n"},
      {"4 BODY.PEEK[HEADER.FIELDS.NOT (From Content-Type)]",
       "* 4 FETCH (BODY[HEADER.FIELDS.NOT (From Content-Type)] " + literal("Subject: flags\r\n\r\n") + ")\r\n"},
      {"4 BODY.PEEK[HEADER.FIELDS (X-Read X-ZV-Flagged)]",
       "* 4 FETCH (BODY[HEADER.FIELDS (X-Read X-ZV-Flagged)] " + literal("\r\n") + ")\r\n"},
      {"4 BODY.PEEK[1]", "* 4 FETCH (BODY[1] " + literal("part one") + ")\r\n"},
      {"4 BODYSTRUCTURE",
       "* 4 FETCH (BODYSTRUCTURE ((\"text\" \"plain\" NIL NIL NIL \"7BIT\" 8 1 NIL NIL NIL)"
       " \"mixed\" (\"boundary\" \"b\") NIL NIL))\r\n"},
      {"1 (RFC822.SIZE BODY.PEEK[])",
       "* 1 FETCH (RFC822.SIZE " + std::to_string(single.size()) + " BODY[] " + literal(single) + ")\r\n"},
      // Again, now that the server has read the file: the size it knows.
      {"4 (RFC822.SIZE UID)", "* 4 FETCH (RFC822.SIZE " + std::to_string(message.size()) + " UID 4)\r\n"},
  };
  // SEARCH must use the same view as FETCH. LARGER is strict, so the message's own size finds
  // nothing, although the file on disk is 28 octets larger.
  const struct {
    std::string criteria;
    std::string found;
  } searches[] = {
      {"UID 4 LARGER " + std::to_string(message.size() - 1), "* SEARCH 4\r\n"},
      {"UID 4 SMALLER " + std::to_string(message.size() + 1), "* SEARCH 4\r\n"},
      {"UID 4 LARGER " + std::to_string(message.size()), "* SEARCH\r\n"},
      {"HEADER X-Read \"\"", "* SEARCH\r\n"},
      {"TEXT X-ZV-Flagged", "* SEARCH\r\n"},
      {"HEADER Subject flags", "* SEARCH 4\r\n"},
  };
  // Runs every fetch and search again and expects the same answers each time; the label says in a
  // failure after which step they differed. It may be repeated because none of its commands sets a
  // flag.
  auto check = [&](const char* when) {
    for (const auto& c : cases) EXPECT_EQ(fetch("FETCH " + c.items), c.response + kDone) << when << c.items;
    for (const auto& c : searches)
      EXPECT_EQ(joined(connection_.command("q1", "SEARCH " + c.criteria)), c.found + "q1 OK SEARCH command completed\r\n")
          << when << c.criteria;
  };
  check("before: ");
  const std::string first = ReadFile(inbox("1.MAI"));
  // The flags are first set, then removed. Message 1 has no flag lines, so a line added to its
  // header would show; message 4 has both, so a changed value would show. Each file must keep its
  // bytes, and all answers must stay the same after each step.
  for (const char* store : {"UID STORE 1,4 +FLAGS (\\Seen \\Flagged)", "UID STORE 1,4 -FLAGS (\\Seen \\Flagged)"}) {
    ASSERT_EQ(LastLine(connection_.command("t1", store)).substr(0, 5), "t1 OK") << store;
    EXPECT_EQ(ReadFile(inbox("4.MAI")), header + text) << store;
    EXPECT_EQ(ReadFile(inbox("1.MAI")), first) << store;
    check(store);
  }
}

TEST_F(ImapFetchTest, AMessageWhoseFileWentIsLeftOutAndTheReplySaysSo) {
  // The session still lists message 2 when its file goes (another
  // session's expunge): items that need the file leave it out, with the
  // reply that says messages went, instead of an empty message; the others
  // come as before.
  select();
  // Read while all three files exist, so the session has message 2 in its list before the file is
  // removed.
  ASSERT_NE(fetch("FETCH 1:3 (UID)").find("f1 OK"), std::string::npos);
  fs::remove(inbox("2.MAI"));
  const std::string gone = "f1 NO [EXPUNGEISSUED] Some of the requested messages no longer exist\r\n";
  // The messages that can still be read are sent in full before the tagged NO, so the client loses
  // only message 2.
  EXPECT_EQ(fetch("FETCH 1:3 (UID BODYSTRUCTURE)"),
            "* 1 FETCH (UID 1 BODYSTRUCTURE " + kSingleStructure + ")\r\n* 3 FETCH (UID 3 BODYSTRUCTURE " +
                kMixedStructure + ")\r\n" + gone);
  // The size and the envelope also need the file. The UID alone would be known, but no partial
  // line with just the UID is sent.
  for (const char* items : {"BODY.PEEK[]", "ENVELOPE", "RFC822.SIZE", "BODY.PEEK[HEADER]"})
    EXPECT_EQ(fetch(std::string("FETCH 2 (UID ") + items + ")"), gone) << items;
  // UID and flags come from the index, so they are answered with an ordinary OK even though the
  // file is gone.
  EXPECT_EQ(fetch("FETCH 2 (UID FLAGS)"), "* 2 FETCH (UID 2 FLAGS (\\Recent))\r\n" + std::string(kDone));
}

TEST_F(ImapFetchTest, TheSizesOfAWholeLargeFolderComeOutAsEachFileShowsIt) {
  // Enough messages that their headers are read on several threads: each
  // size is its own file's, without its flag lines, in every response,
  // read first from the files and then from what the server kept; a
  // sequence set with gaps and UID FETCH map their numbers the same way.
  // Every message has a size of its own, so a size given to another
  // message shows.
  constexpr int kMessages = 1500;
  // The usual fixtures are removed before the first SELECT, so the folder holds just the generated
  // messages, numbered from 1 to kMessages.
  for (const char* name : {"1.MAI", "2.MAI", "3.MAI"}) fs::remove(inbox(name));
  // Indexed by the number in the message's subject, starting at 1; element 0 stays unused.
  std::vector<size_t> sizes(kMessages + 1);
  for (int n = 1; n <= kMessages; ++n) {
    // The divisors mix the flag lines: most files have none, 15 has two of them and 105 all three.
    // The lines stand at the top of the file and must not be counted.
    std::string hidden;
    if (n % 3 == 0) hidden += "X-Read: 1\r\n";
    if (n % 5 == 0) hidden += "X-ZV-Flagged: 1\r\n";
    if (n % 7 == 0) hidden += "X-ZVTempFlags: \\Seen \\Answered\r\n";
    const std::string shown = "From: s@example.test\r\nSubject: message " + std::to_string(n) + "\r\n";
    const std::string body = "\r\n" + std::string(static_cast<size_t>(n), 'x') + "\r\n";
    testsupport::WriteBytes(inbox("size" + std::to_string(n) + ".MAI"), hidden + shown + body);
    // The view's size, without the hidden lines. Message 3 counts 42 octets of header fields and 7
    // of blank line and body, 49 in all, while its file has 11 more for X-Read. The sizes grow
    // with n, so no two are equal.
    sizes[n] = shown.size() + body.size();
  }
  select("SELECT INBOX", kLongWaitMs);
  const std::string first = fetch("FETCH 1:* (UID RFC822.SIZE)", kLongWaitMs);
  // The same command again: the answers must not depend on whether the sizes were just read from
  // the files or already known.
  const std::string again = fetch("FETCH 1:* (UID RFC822.SIZE)", kLongWaitMs);
  // Which message each sequence number is (one at a time: not sizes alone).
  const std::string subjects = fetch("FETCH 1:* (UID BODY.PEEK[HEADER.FIELDS (Subject)])", kLongWaitMs);
  // Captures the sequence number, the UID and the number in the subject. The folder's order need
  // not be the order of n, since "size10" sorts before "size2" by name, so the test reads the
  // mapping from the server and assumes none.
  const std::regex named(R"(\* (\d+) FETCH \(UID (\d+) BODY\[HEADER\.FIELDS \(Subject\)\] \{\d+\}\r\nSubject: message (\d+)\r\n)");
  std::vector<int> messageAt(kMessages + 1, 0);
  std::vector<int> uidAt(kMessages + 1, 0);
  int found = 0;
  for (std::sregex_iterator it(subjects.begin(), subjects.end(), named), end; it != end; ++it, ++found) {
    const int number = std::stoi((*it)[1]);
    // Checked before the number is used as an index into the two vectors.
    ASSERT_TRUE(number >= 1 && number <= kMessages);
    uidAt[number] = std::stoi((*it)[2]);
    messageAt[number] = std::stoi((*it)[3]);
  }
  ASSERT_EQ(found, kMessages);
  // Builds the expected lines in sequence order for the numbers the given condition accepts,
  // taking each size through messageAt. A size that belongs to a neighbouring message therefore
  // fails the comparison.
  auto expected = [&](auto wanted) {
    std::string text;
    for (int n = 1; n <= kMessages; ++n)
      if (wanted(n))
        text += "* " + std::to_string(n) + " FETCH (UID " + std::to_string(uidAt[n]) + " RFC822.SIZE " +
                std::to_string(sizes[messageAt[n]]) + ")\r\n";
    return text;
  };
  const auto all = [](int) { return true; };
  EXPECT_EQ(first, expected(all) + kDone);
  EXPECT_EQ(again, expected(all) + kDone);
  // The set selects 599, 101 and 1 messages, 701 lines in all. The gaps show whether a result's
  // position in the set is mistaken for its sequence number.
  EXPECT_EQ(fetch("FETCH 2:600,900:1000,1200 (UID RFC822.SIZE)", kLongWaitMs),
            expected([](int n) { return (n >= 2 && n <= 600) || (n >= 900 && n <= 1000) || n == 1200; }) + kDone);
  // The UID is asked for and also implied by UID FETCH, yet each line has it only once, so the
  // expected text is the same as for FETCH.
  EXPECT_EQ(joined(connection_.command("u1", "UID FETCH 1:* (UID RFC822.SIZE)", kLongWaitMs)),
            expected(all) + "u1 OK UID FETCH command completed\r\n");
}

TEST_F(ImapFetchTest, ALargeMessageComesWholeOverPlainAndTlsConnections) {
  std::string large = "From: big@example.test\r\nSubject: big\r\n\r\n";
  // Each line has its own number, so a piece that is lost, repeated or swapped on the way changes
  // the text even where the length stays right.
  for (int i = 0; large.size() < 2 * 1024 * 1024; ++i) large += "line " + std::to_string(i) + " of a large message\r\n";
  testsupport::WriteBytes(inbox("4.MAI"), large);
  for (bool tls : {false, true}) {
    // Each transport has a connection of its own; the fixture's plain session stays logged in
    // beside it without a folder.
    ImapConnection connection;
    ASSERT_FALSE(ConnectGreeted(connection, tls ? tlsPort_ : mainPort_, tls).empty());
    ASSERT_EQ(LastLine(connection.command("a1", kAliceLogin)), "a1 OK LOGIN completed\r\n");
    ASSERT_EQ(LastLine(connection.command("s1", "EXAMINE INBOX")), "s1 OK [READ-ONLY] SELECT completed\r\n");
    // The second literal and the UID follow more than 2 MiB in the same reply, so a wrong count in
    // the first would shift everything after it. The partial range counts from the first octet
    // after the header's blank line.
    EXPECT_EQ(joined(connection.command("f1", "FETCH 4 (BODY.PEEK[] BODY.PEEK[TEXT]<100.20> UID)")),
              "* 4 FETCH (BODY[] " + literal(large) + " BODY[TEXT]<100> " +
                  literal(large.substr(large.find("\r\n\r\n") + 4 + 100, 20)) + " UID 4)\r\n" + kDone)
        << (tls ? "TLS" : "plain");
    connection.command("z9", "LOGOUT");
  }
}

TEST_F(ImapFetchTest, LargeLiteralsAreExactAtTheEdgesOfTheirPieces) {
  // A header with flag lines the view leaves out (one continued), and a
  // body of several hundred kilobytes with bare LF line ends that ends
  // without a line end: every range around the 64 KiB steps of the output
  // comes byte for byte, whole messages of either size after one another
  // in one command too, over plain and TLS connections.
  const std::string shownHeader = "From: big@example.test\r\nSubject: edges\r\nTo: alice@example.test\r\n\r\n";
  // The hidden lines take 40 octets here: 11 for X-Read, 17 for X-ZV-Flagged and 12 for its
  // continuation, which must go with it. After the header, an octet of the view therefore lies 40
  // further on in the file.
  const std::string fileHeader = "From: big@example.test\r\nX-Read: 1\r\nSubject: edges\r\nX-ZV-Flagged: 1\r\n"
                                 " continued\r\nTo: alice@example.test\r\n\r\n";
  std::string body;
  for (int i = 0; body.size() < 300000; ++i)
    body += "line " + std::to_string(i) + (i % 3 == 0 ? " bare\n" : " of the body\r\n");
  body += "no line end";
  testsupport::WriteBytes(inbox("4.MAI"), fileHeader + body);
  const std::string view = shownHeader + body;
  const uint64_t size = view.size();
  // Starts on, just before and just after multiples of 65536, and at the end of the message. From
  // size - 65537, a length of 65536 stops one octet short of the end, 65537 meets it exactly and
  // 200000 runs past it.
  const uint64_t edges[] = {0, 1, 65535, 65536, 65537, 131071, 131072, 262144, size - 65537, size - 1, size};
  const uint64_t lengths[] = {1, 65535, 65536, 65537, 200000};
  for (bool tls : {false, true}) {
    ImapConnection connection;
    ASSERT_FALSE(ConnectGreeted(connection, tls ? tlsPort_ : mainPort_, tls).empty());
    ASSERT_EQ(LastLine(connection.command("a1", kAliceLogin)), "a1 OK LOGIN completed\r\n");
    ASSERT_EQ(LastLine(connection.command("s1", "EXAMINE INBOX")), "s1 OK [READ-ONLY] SELECT completed\r\n");
    const char* transport = tls ? "TLS" : "plain";
    for (uint64_t at : edges)
      for (uint64_t length : lengths) {
        const std::string range = std::to_string(at) + "." + std::to_string(length);
        const std::string part = at < size ? view.substr(at, length) : std::string();
        EXPECT_EQ(joined(connection.command("f1", "FETCH 4 BODY.PEEK[]<" + range + ">")),
                  "* 4 FETCH (BODY[]<" + std::to_string(at) + "> " + literal(part) + ")\r\n" + kDone)
            << transport << " " << range;
        // The edges are taken from the whole view, and the body is 66 octets shorter, so the last
        // two starts lie beyond its end. There substr would throw, and the expected answer is an
        // empty literal.
        const std::string text = at < body.size() ? body.substr(at, length) : std::string();
        EXPECT_EQ(joined(connection.command("f1", "FETCH 4 BODY.PEEK[TEXT]<" + range + ">")),
                  "* 4 FETCH (BODY[TEXT]<" + std::to_string(at) + "> " + literal(text) + ")\r\n" + kDone)
            << transport << " TEXT " << range;
      }
    // The small message first and the large one right after it: a reply that fits in one piece is
    // followed by one that needs several. Each size must also agree with its literal.
    EXPECT_EQ(joined(connection.command("f1", "FETCH 3:4 (RFC822.SIZE BODY.PEEK[])")),
              "* 3 FETCH (RFC822.SIZE " + std::to_string(kMixed.size()) + " BODY[] " + literal(kMixed) +
                  ")\r\n* 4 FETCH (RFC822.SIZE " + std::to_string(size) + " BODY[] " + literal(view) + ")\r\n" +
                  kDone)
        << transport;
    // Asked for as 4,1 but answered in index order. The header is requested after the whole
    // message, so it must be read from the start again and still leave out the flag lines.
    EXPECT_EQ(joined(connection.command("f1", "FETCH 4,1 (BODY.PEEK[] BODY.PEEK[HEADER])")),
              "* 1 FETCH (BODY[] " + literal(kSingleHeader + kSingleBody) + " BODY[HEADER] " +
                  literal(kSingleHeader) + ")\r\n* 4 FETCH (BODY[] " + literal(view) + " BODY[HEADER] " +
                  literal(shownHeader) + ")\r\n" + kDone)
        << transport;
    connection.command("z9", "LOGOUT");
  }
}

// Arguments are the port, login name, password and inbox directory. imaplib returns each literal
// as a pair of the text before it and its bytes, hence data[0][1] and data[1][1]. File names are
// sorted and numbered from 1, which matches the server's numbers for 1.MAI to 4.MAI; the UIDs are
// the same in a new folder. A failed assert ends the script with a nonzero exit code.
constexpr const char* kImaplibScript = R"(import imaplib, sys, os
client = imaplib.IMAP4('127.0.0.1', int(sys.argv[1]))
client.login(sys.argv[2], sys.argv[3])
typ, data = client.select('INBOX', readonly=True)
count = int(data[0])
folder = sys.argv[4]
names = sorted(n for n in os.listdir(folder) if n.upper().endswith('.MAI'))
for number, name in enumerate(names, 1):
    raw = open(os.path.join(folder, name), 'rb').read()
    typ, data = client.fetch(str(number), '(RFC822.SIZE BODY.PEEK[] BODY.PEEK[HEADER])')
    assert typ == 'OK', typ
    whole, header = data[0][1], data[1][1]
    assert whole == raw, (name, len(whole), len(raw))
    assert header == raw[:raw.index(b'\r\n\r\n') + 4], name
    assert b'RFC822.SIZE %d ' % len(raw) in data[0][0], data[0][0]
    typ, data = client.uid('FETCH', str(number), '(BODYSTRUCTURE ENVELOPE)')
    assert typ == 'OK' and b'BODYSTRUCTURE (' in data[0], data
print('read', count)
client.logout()
)";

TEST_F(ImapFetchTest, PythonImaplibReadsEveryMessageByteForByte) {
  // A large message beside the fixtures: streamed in many pieces.
  std::string large = "From: big@example.test\r\nSubject: big\r\n\r\n";
  for (int i = 0; large.size() < 3 * 1024 * 1024; ++i) large += "line " + std::to_string(i) + " of a large message\r\n";
  // None of the four files has flag lines, so the script may compare what it receives with the raw
  // file. A fixture with such a line would fail here although the server is right.
  testsupport::WriteBytes(inbox("4.MAI"), large);
  const std::string script = HomePath("imaplib_fetch.py");
  testsupport::WriteBytes(script, kImaplibScript);
  const ProgramResult r = RunProgram({"/usr/bin/python3", script, std::to_string(mainPort_),
                                      std::string(kMailbox) + "@" + kPostoffice, kPassword, MailboxDirectory() + "/Inbox"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  // The script prints the count from SELECT last, so this also shows that the folder listed all
  // four messages.
  EXPECT_EQ(r.output, "read 4\n");
}

// Drops a CR only when an LF follows: "a\r\nb\rc" becomes "a\nb\rc". The synchronizer stores its
// local copies with bare line feeds, so both sides are brought to that form before they are
// compared.
std::string withLineFeeds(std::string text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
  return out;
}

// The header line the synchronizer adds to its own copies to track them.
std::string withoutTrackingLine(const std::string& text) {
  // The search starts at the line feed before the name, so the text matches only at the start of a
  // line. That line feed is cut and the one ending the tracking line is kept: "A\nX-TUID: q\nB"
  // becomes "A\nB".
  const size_t at = text.find("\nX-TUID: ");
  if (at == std::string::npos) return text;
  const size_t end = text.find('\n', at + 1);
  return text.substr(0, at) + text.substr(end);
}

TEST_F(ImapFetchTest, MbsyncPullsTheFolderWithTheSameBytes) {
  ZV_REQUIRE_DEPENDENCY(access("/usr/bin/mbsync", X_OK) == 0, "mbsync (package isync)");
  // Marked as read only by the X-Read line in its header, with no index yet. The server has to
  // turn that line into \Seen for the synchronizer to learn of it.
  const std::string seen = "From: sender@example.test\r\nSubject: read\r\nX-Read: 1\r\n\r\nalready read\r\n";
  testsupport::WriteBytes(inbox("4.MAI"), seen);
  const std::string work = HomePath("mbsync");
  // The channel only pulls and only the INBOX, so messages go from the server to the local Maildir
  // and nothing should come back.
  const std::string config = WriteMbsyncConfig(
      work, mainPort_, "Channel pull\nFar :remote:\nNear :local:\nPatterns INBOX\nSync Pull\nCreate Near\nSyncState *\n");
  const ProgramResult r = RunProgram({"/usr/bin/mbsync", "-c", config, "pull"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  std::vector<std::string> synced;
  int seenFiles = 0;
  // A Maildir keeps new messages in one directory and those with flags in the other, so both are
  // read; the check allows for one that was not created.
  for (const char* sub : {"/local/INBOX/new", "/local/INBOX/cur"})
    if (fs::exists(work + sub))
      for (const auto& entry : fs::directory_iterator(work + sub)) {
        synced.push_back(withoutTrackingLine(withLineFeeds(ReadFile(entry.path()))));
        // In a Maildir file name the flags follow ":2,", and S stands for seen. Exactly one file,
        // the copy of 4.MAI, may end this way, so a pull that marked the others would fail here.
        const std::string name = entry.path().filename().string();
        if (name.size() > 4 && name.substr(name.rfind(':')) == ":2,S") ++seenFiles;
      }
  EXPECT_EQ(seenFiles, 1);
  // The read line of the file is the server's own, not part of the message.
  const std::string seenMessage = "From: sender@example.test\r\nSubject: read\r\n\r\nalready read\r\n";
  std::vector<std::string> expected = {withLineFeeds(kSingleHeader + kSingleBody), withLineFeeds(kAlternative),
                                       withLineFeeds(kMixed), withLineFeeds(seenMessage)};
  // The local file names are made by the synchronizer and a directory is listed in no fixed order,
  // so the messages are compared as sorted contents. A missing, doubled or altered message still
  // shows.
  std::sort(synced.begin(), synced.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(synced, expected) << r.output;
  // Pulling changes nothing on the server.
  EXPECT_EQ(ReadFile(inbox("3.MAI")), kMixed);
}

}  // namespace
}  // namespace imaptest
