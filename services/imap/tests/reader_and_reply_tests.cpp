// The argument reader and the reply path, in process over a socket pair: one
// end is the session's connection, the test plays the client on the other.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "services/imap/command_arguments.h"
#include "services/imap/command_dispatcher.h"
#include "services/imap/response_io.h"
#include "services/imap/session_context.h"
#include "services/imap/tests/imap_test_support.h"
#include "services/imap/tests/session_pair.h"

using namespace zv::imap;

namespace {

struct ArgumentCase {
  const char* text;        // what follows the command word
  // Has to be sent ahead of the call, since one thread plays both ends and a read with nothing to
  // receive would have no one to feed it.
  const char* fromClient;  // sent before the read (the literal's bytes)
  const char* expected;
  int kind;
  // An empty string means the text was used up, which is a different result from no text at all.
  const char* rest;        // what is left to parse, "(none)" for none
  const char* reply;       // what the server sent
};

// SessionPair is already a test fixture, so only the parameter interface is added; TestWithParam
// would bring in a second testing::Test base.
class ReadArgumentTest : public SessionPair, public ::testing::WithParamInterface<ArgumentCase> {};

TEST_P(ReadArgumentTest, ReadsOneArgument) {
  const ArgumentCase& c = GetParam();
  clientSends(c.fromClient);
  // One byte more than the size passed to the reader, leaving room for the terminating zero.
  char out[kArgumentSize + 1] = "";
  const char* rest = ReadArgument(*session_, c.text, out, kArgumentSize, 1);
  EXPECT_STREQ(out, c.expected);
  EXPECT_EQ(session_->command.LastArgumentKind, c.kind);
  // Building a std::string from a null pointer is undefined, so null is turned into the table's
  // "(none)" first.
  EXPECT_EQ(rest ? std::string(rest) : std::string("(none)"), c.rest);
  EXPECT_EQ(clientReceives(), c.reply);
}

// Inside quotes a backslash is dropped only before a quote or another backslash, so back\slash
// keeps its own. An unclosed quote ends at the carriage return, and a quote in the middle of an
// atom is an ordinary character. The {5+} form is refused even though its bytes have already
// arrived.
INSTANTIATE_TEST_SUITE_P(
    Forms, ReadArgumentTest,
    ::testing::Values(
        ArgumentCase{" alice secret\r\n", "", "alice", ARGUMENT_KIND_ATOM, " secret\r\n", ""},
        ArgumentCase{"\"two words\" next", "", "two words", ARGUMENT_KIND_ATOM, " next", ""},
        ArgumentCase{"\"say \\\"hi\\\" \\\\ok\" x", "", "say \"hi\" \\ok", ARGUMENT_KIND_ATOM, " x", ""},
        ArgumentCase{"\"back\\slash\"", "", "back\\slash", ARGUMENT_KIND_ATOM, "", ""},
        ArgumentCase{"\"unclosed\r\n", "", "unclosed", ARGUMENT_KIND_ATOM, "\r\n", ""},
        ArgumentCase{"{5}\r\n", "hello\r\n", "hello", ARGUMENT_KIND_LITERAL, "", "+ go ahead\r\n"},
        // A literal that cannot be taken is answered at once.
        ArgumentCase{" {2000}\r\n", "", "", ARGUMENT_KIND_ATOM, "(none)", " BAD Invalid literal.\r\n"},
        ArgumentCase{"{x}", "", "", ARGUMENT_KIND_ATOM, "(none)", " BAD Invalid literal.\r\n"},
        ArgumentCase{"{5+}\r\n", "hello\r\n", "", ARGUMENT_KIND_ATOM, "(none)", " BAD Invalid literal.\r\n"},
        // Without a literal before it, the client's next line is not an argument.
        ArgumentCase{"", "  word rest\r\n", "", ARGUMENT_KIND_ATOM, "(none)", ""},
        ArgumentCase{"ab\"c d", "", "ab\"c", ARGUMENT_KIND_ATOM, " d", ""}));

TEST_F(SessionPair, LiteralTakesEarlyInputFirstAndDrainingKeepsTheNextCommand) {
  // The client sent the literal and the next command without waiting.
  const char early[] = "abc\r\nb NOOP\r\n";
  // Pending is a counted buffer, so the terminating zero of the array is left out: 13 bytes, not
  // 14.
  std::memcpy(session_->connection.Pending, early, sizeof early - 1);
  session_->connection.PendingLength = sizeof early - 1;
  char out[kArgumentSize + 1] = "";
  const char* rest = ReadArgument(*session_, "{3}\r\n", out, kArgumentSize, 1);
  EXPECT_STREQ(out, "abc");
  // Takes the rest pointer that ReadArgument returned, so it has to come second. Together the two
  // calls use up "abc" and its line end, 5 of the 13 bytes, and the 8 bytes of the next command
  // stay for the next read.
  DrainLiteralLine(*session_, rest);
  EXPECT_EQ(std::string(session_->connection.Pending, static_cast<size_t>(session_->connection.PendingLength)), "b NOOP\r\n");
  EXPECT_EQ(clientReceives(), "+ go ahead\r\n");
}

TEST_F(SessionPair, ReceiveLineKeepsWhatFollowsTheLineEnd) {
  clientSends("first\r\nsecond");
  char line[64];
  // The count includes the line end, 5 letters plus CR and LF, but not the terminating zero.
  EXPECT_EQ(ReceiveLine(*session_, line, sizeof line), 7);
  EXPECT_STREQ(line, "first\r\n");
  EXPECT_EQ(std::string(session_->connection.Pending, static_cast<size_t>(session_->connection.PendingLength)), "second");
}

TEST_F(SessionPair, ConcealedInputNeverReachesTheLogFields) {
  // Stands for the command already recorded, so that any overwriting by the concealed line would
  // show.
  std::strcpy(session_->command.CommandArguments, "AUTHENTICATE LOGIN");
  clientSends("c2VjcmV0\r\n");
  session_->connection.ConcealInput = 1;
  char line[64];
  ReceiveLine(*session_, line, sizeof line);
  EXPECT_STREQ(session_->command.CommandArguments, "AUTHENTICATE LOGIN");
  // The same call with the switch off does replace the field, which shows that the check above
  // passes because of ConcealInput and not because the field is left alone in general.
  session_->connection.ConcealInput = 0;
  clientSends("DONE\r\n");
  ReceiveLine(*session_, line, sizeof line);
  EXPECT_STREQ(session_->command.CommandArguments, "DONE\r\n");
}

TEST_F(SessionPair, QueuedLinesLeaveWithTheFlushedLineInOneSend) {
  // The last argument decides whether the text leaves now. With 0 it is queued and the call
  // returns 0; with 1 the queue and the new text go out and the result is positive. The length of
  // -1 stands for a zero-terminated text.
  EXPECT_EQ(SendResponse(*session_, "* 1 EXISTS\r\n", -1, 0, 0), 0);
  EXPECT_EQ(SendResponse(*session_, "* 0 RECENT\r\n", -1, 0, 0), 0);
  EXPECT_GT(SendResponse(*session_, "a OK done\r\n", -1, 0, 1), 0);
  EXPECT_EQ(clientReceives(), "* 1 EXISTS\r\n* 0 RECENT\r\na OK done\r\n");
  EXPECT_EQ(session_->command.SendBufferLength, 0);
  // The record gathers all three lines of the reply, not just the one that caused the flush.
  EXPECT_STREQ(session_->command.ResponseText, "* 1 EXISTS\r\n* 0 RECENT\r\na OK done\r\n");
}

TEST_F(SessionPair, ResponseTextKeepsThe512BytesSentFirst) {
  const std::string big(600, 'x');
  SendResponse(*session_, big.c_str(), -1, 0, 1);
  // Only the record is cut, by 88 bytes here; the client still gets all 600.
  EXPECT_EQ(std::strlen(session_->command.ResponseText), 512u);
  EXPECT_EQ(clientReceives().size(), 600u);
}

TEST_F(SessionPair, AFullBufferGoesOutBeforeTheTextThatWouldOverflowIt) {
  const std::string line(5000, 'a');
  SendResponse(*session_, line.c_str(), -1, 0, 0);
  SendResponse(*session_, line.c_str(), -1, 0, 0);  // 10000 bytes would pass 8191
  // Neither call asked for a flush. The first 5000 bytes wait, the second text does not fit beside
  // them, and afterwards nothing is left queued, so the second text has gone out as well.
  EXPECT_EQ(session_->command.SendBufferLength, 0);
  EXPECT_EQ(clientReceives().size(), 10000u);
}

TEST_F(SessionPair, ResponseTextMayBeTheTextSent) {
  std::strcpy(session_->command.ResponseText, "a OK LOGIN completed\r\n");
  SendResponse(*session_, "* CAPABILITY IMAP4rev1\r\n", -1, 0, 0);
  // The source is the same field that SendResponse records replies in. Queuing the capability line
  // must not overwrite it beforehand, and this call must take the text before recording over it,
  // or the client would get a garbled completion line.
  SendResponse(*session_, session_->command.ResponseText, -1, 0, 1);
  EXPECT_EQ(clientReceives(), "* CAPABILITY IMAP4rev1\r\na OK LOGIN completed\r\n");
}

TEST_F(SessionPair, UnbufferedRepliesGoOutAtOnce) {
  // Overrides the 0 passed as the flush argument below, so the line leaves without waiting for a
  // later one.
  session_->command.Unbuffered = 1;
  SendResponse(*session_, "* 3 EXISTS\r\n", -1, 0, 0);
  EXPECT_EQ(clientReceives(), "* 3 EXISTS\r\n");
  EXPECT_EQ(session_->command.SendBufferLength, 0);
}

struct CutCase {
  const char* text;
  const char* start;
  const char* end;
  const char* expected;  // nullptr: none
};

// The cut runs from the first start marker to the last end marker, so nested pairs survive: "a [b]
// c]" gives "b] c".
TEST(TextBeforeLast, CutsToTheLastEndMarker) {
  const CutCase cases[] = {
      {"1:* (FLAGS (\\Seen))", "(", ")", "FLAGS (\\Seen)"},
      {"1 (BODY[HEADER])", "(", ")", "BODY[HEADER]"},
      {"no markers", "(", ")", nullptr},
      {"x ()", "(", ")", nullptr},  // the only end marker is at the very start
      {"a [b] c]", "[", "]", "b] c"},
  };
  for (const CutCase& c : cases) {
    char out[128] = "";
    const char* result = TextBeforeLast(c.text, c.start, c.end, out);
    if (!c.expected) {
      EXPECT_EQ(result, nullptr) << c.text;
    } else {
      // Stops here on null, because out would then hold no result worth comparing.
      ASSERT_NE(result, nullptr) << c.text;
      EXPECT_STREQ(out, c.expected) << c.text;
    }
  }
}

TEST(CopyUntilDelimiter, StopsAtDelimiterCarriageReturnOrLimit) {
  char out[32];
  // The result is the number of characters copied, without the terminating zero. That is why the
  // limit is 31 for a buffer of 32.
  EXPECT_EQ(CopyUntilDelimiter(out, "INBOX/Sub rest", ' ', 31, 1), 9);
  EXPECT_STREQ(out, "INBOX/Sub");
  // The carriage return ends the copy although the delimiter asked for is a space.
  EXPECT_EQ(CopyUntilDelimiter(out, "line\r\nmore", ' ', 31, 1), 4);
  EXPECT_STREQ(out, "line");
  EXPECT_EQ(CopyUntilDelimiter(out, "abcdef", ' ', 3, 1), 3);
  EXPECT_STREQ(out, "abc");
}

// For LOGIN everything after the command word is masked, the user name and a literal's size
// included. AUTHENTICATE keeps its mechanism and masks only what follows it. The line end stays,
// and a line with nothing to hide comes back unchanged.
TEST(LoggableCommandLine, MasksWhatMayBeASecret) {
  const struct {
    const char* line;
    const char* shown;
  } cases[] = {
      {"a1 LOGIN alice s3cret\r\n", "a1 LOGIN ****\r\n"},
      {"a1 login {6}\r\n", "a1 login ****\r\n"},
      {"a2 AUTHENTICATE CRAM-MD5\r\n", "a2 AUTHENTICATE CRAM-MD5\r\n"},
      {"a2 AUTHENTICATE PLAIN AGFsaWNlAHMzY3JldA==\r\n", "a2 AUTHENTICATE PLAIN ****\r\n"},
      {"a3 NOOP\r\n", "a3 NOOP\r\n"},
      {"a4  LOGIN alice s3cret\r\n", "a4  LOGIN ****\r\n"},  // refused by the dispatcher, still masked
      {"a5 LOGIN\r\n", "a5 LOGIN\r\n"},
      {"a6 AUTHENTICATE\r\n", "a6 AUTHENTICATE\r\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LoggableCommandLine(c.line), c.shown) << c.line;
  }
}

}  // namespace
