// The pieces of the POP3 service that need no running server: the command
// table, the token splitter, the challenge text, the message sender's
// dot-stuffing over any block size, and the database log's connection string.
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "services/pop/activity_log.h"
#include "services/pop/message_listing.h"
#include "services/pop/pop_commands.h"
#include "services/pop/pop_dispatcher.h"
#include "services/pop/pop_login.h"
#include "services/pop/pop_logs.h"
#include "services/pop/pop_settings.h"
#include "services/pop/pop_session.h"
#include "services/pop/tests/pop_test_support.h"

using namespace zv::runtime;
using namespace zv::svc;
using namespace zv::pop;

namespace {

using namespace poptest;

// The length passed is the text's own, so the rows also pin what a short line gives: "USE" and
// "TOP" have three characters and match nothing, while "top " matches because its fourth character
// is the blank. "userx" still counts as USER since nothing after the fourth character is compared.
TEST(CommandTable, MatchesTheFirstFourCharactersWithoutRegardToCase) {
  const struct {
    const char* line;
    int index;
  } cases[] = {
      {"USER alice", 0}, {"userx", 0},   {"PASS x", 1},  {"quit", 2},  {"STAT", 3}, {"List 1", 4},
      {"RETR 1", 5},     {"DELE 1", 6},  {"RSET", 7},    {"UIDL", 8},  {"APOP a b", 9}, {"NOOP", 10},
      {"TOP 1 2", 11},   {"top ", 11},   {"TOP1 2", -1}, {"TOPX", -1}, {"TOP", -1},  {"CAPA", 12},
      {"AUTH CRAM-MD5", 13}, {"XYZW", -1}, {"USE", -1},  {"", -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FindPOP3Command(c.line, static_cast<int>(std::strlen(c.line))), c.index) << c.line;
}

// Parts count from 1. A number past the last part gives the last part (5 of "bob@example" is
// "example"), but text without the delimiter has only part 1: asking for 2 returns 0.
TEST(DelimitedToken, TakesPartsBetweenDelimitersCutToTheirLength) {
  const struct {
    const char* text;
    int n;
    int maximum;
    int result;
    const char* out;
  } cases[] = {
      {"bob@example@other", 1, 99, 1, "bob"},
      {"bob@example@other", 2, 99, 1, "example"},
      {"bob@example@other", 3, 99, 1, "other"},
      {"bob@example", 5, 99, 1, "example"},  // beyond the last: the last part
      {"bob", 1, 99, 1, "bob"},
      {"bob", 2, 99, 0, "untouched"},
      {"abcdef@x", 1, 3, 1, "abc"},
      {"TOP 12 5", 2, 19, 1, "12"},
  };
  for (const auto& c : cases) {
    // The buffer starts with a marker so that the row returning 0 also proves that nothing was
    // written to it.
    char out[128] = "untouched";
    // The first letter of the text picks the delimiter, so a new row starting with a capital T is
    // split at blanks and every other row at '@'.
    EXPECT_EQ(GetDelimitedToken(c.text, c.text[0] == 'T' ? ' ' : '@', c.n, out, c.maximum), c.result) << c.text;
    EXPECT_STREQ(out, c.out) << c.text << " part " << c.n;
  }
}

// The shape check takes this process's id, so the text has to be made and checked in the same
// process. Two texts made back to back must differ.
TEST(ChallengeText, KeepsItsShapeWithUnpredictableDigits) {
  const std::string first = MakeChallengeText(80);
  const std::string second = MakeChallengeText(80);
  EXPECT_TRUE(IsChallengeText(first, ::getpid())) << first;
  EXPECT_TRUE(IsChallengeText(second, ::getpid())) << second;
  EXPECT_NE(first, second);
}

// The message sender over a socket pair, with the block size a parameter.
class MessageSender : public ::testing::TestWithParam<uint32_t> {
 protected:
  // fds_[0] is the service's end, held by the session, and fds_[1] the client's. The folder name
  // carries the block size, so the parameter runs don't share a message file.
  void SetUp() override {
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0);
    folder_ = HomePath("sender-" + std::to_string(GetParam()));
    session_ = std::make_unique<POP3Session>();
    session_->Socket = fds_[0];
    session_->SendChunkSize = GetParam();
  }
  void TearDown() override {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  // What a client receives for a message file with these bytes.
  std::string sent(const std::string& bytes) {
    // Sending and receiving happen one after the other on one thread, so the whole reply has to
    // fit in the socket buffer; a much larger message would block in the send before anything
    // reads it. Shutting down the write side afterwards is what lets the receive loop end with 0.
    WriteFile(folder_ + "/MESSAGE.MAI", bytes);
    char name[] = "MESSAGE.MAI";
    MessageListEntry entry{0, static_cast<int64_t>(bytes.size()), name, 0, 0};
    MessageListing listing{0, 1, static_cast<int64_t>(bytes.size()), 1, static_cast<int64_t>(bytes.size()), 0, &entry};
    // Cleared so that the comparison with the received length below covers this one send, status
    // line and terminator included.
    session_->BytesSent = 0;
    EXPECT_EQ(SendMessageFile(session_.get(), 0, &listing, folder_.c_str()), 1);
    ::shutdown(fds_[0], SHUT_WR);
    std::string received;
    char chunk[4096];
    for (ssize_t n; (n = ::recv(fds_[1], chunk, sizeof chunk, 0)) > 0;) received.append(chunk, static_cast<size_t>(n));
    EXPECT_EQ(session_->BytesSent, static_cast<int32_t>(received.size()));
    return received;
  }

  int fds_[2] = {-1, -1};
  std::string folder_;
  std::unique_ptr<POP3Session> session_;
};

// The closing mark is ".\r\n" after a message that ends in CRLF, and "\r\n.\r\n" otherwise. A bare
// LF counts as a line start for stuffing but not as a finished line at the end, which is why
// "bare\n.lf\n" gets both a doubled dot and an extra CRLF. The row with the NUL gives its lengths,
// 17 and 22, since a plain literal would be cut at the NUL.
TEST_P(MessageSender, StuffsDotsAtLineStartsAndAddsNothingToTheMessage) {
  const struct {
    std::string file;
    std::string wire;
  } cases[] = {
      {"A: b\r\n\r\n.dot\r\nx.y\r\n..two\r\n", "A: b\r\n\r\n..dot\r\nx.y\r\n...two\r\n.\r\n"},
      {".first byte\r\n", "..first byte\r\n.\r\n"},
      {"no line end", "no line end\r\n.\r\n"},
      {"ends with dot line\r\n.", "ends with dot line\r\n..\r\n.\r\n"},
      {"\r\n.\r\n", "\r\n..\r\n.\r\n"},
      {"bare\n.lf\n", "bare\n..lf\n\r\n.\r\n"},
      {"", ".\r\n"},
      {std::string("nul\0\r\n.after\r\n.\r\n", 17), std::string("nul\0\r\n..after\r\n..\r\n.\r\n", 22)},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE("case " + std::to_string(index++));
    // sent() shuts down the write side of the pair, so each case needs a new one. The pair of the
    // last case is closed by the framework's own TearDown.
    TearDown();
    SetUp();
    // The octet count is the size of the file, not of what goes over the wire: ".first byte\r\n"
    // is announced as 13 although its stuffed form has 14 bytes, followed by 3 for the closing
    // mark.
    const std::string status = "+OK " + std::to_string(c.file.size()) + " octets\r\n";
    EXPECT_EQ(sent(c.file), status + c.wire);
  }
}

// Blocks of 1, 2 and 3 bytes split a CRLF from the dot after it, so the sender passes only if it
// remembers the line position from one block to the next.
INSTANTIATE_TEST_SUITE_P(BlockSizes, MessageSender, ::testing::Values(1u, 2u, 3u, 1024u, 8192u));

class DatabaseConnectionString : public ::testing::Test {
 protected:
  void SetUp() override { ResetConfiguration(); }
  const std::string key_ = std::string(kRootKey) + "\\Providers\\Logging\\Activity";
};

// The settings build up through the test, and each expectation depends on those before it. Without
// a "Trusted Connection" value the connection is a trusted one; set to 0, the name and password
// appear instead. A password with a semicolon is put in braces, and "Data Source" at the end
// replaces everything, although DSN, name and password are still set.
TEST_F(DatabaseConnectionString, ComesFromTheSettings) {
  SetString(key_, "DSN", "zelvane");
  EXPECT_EQ(ActivityDatabaseConnectionString(), "DSN=zelvane;Trusted_Connection=yes");
  SetDword(key_, "Trusted Connection", 0);
  SetString(key_, "UserName", "logger");
  SetString(key_, "Password", "pw");
  EXPECT_EQ(ActivityDatabaseConnectionString(), "DSN=zelvane;UID=logger;PWD=pw");
  // A value cannot add attributes of its own.
  SetString(key_, "Password", "p;DSN=other");
  EXPECT_EQ(ActivityDatabaseConnectionString(), "DSN=zelvane;UID=logger;PWD={p;DSN=other}");
  SetString(key_, "Data Source", "Driver=SQLite3;Database=/tmp/x.db");
  EXPECT_EQ(ActivityDatabaseConnectionString(), "Driver=SQLite3;Database=/tmp/x.db");
}

// The log writers in this process, over the settings of a fresh configuration.
class LogWriters : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetConfiguration();
    POP3Context().settings = POP3Settings{};
    POP3Settings& s = POP3Context().settings;
    s.DebugLogFileDirectory = LogDirectory();
    s.ActivityLogDirectory = LogDirectory();
    s.W3CLoggingDirectory = LogDirectory();
    s.DebugLoggingLevel = 5;
  }
  // Closes all three logs whichever of them a test opened, so that the next test doesn't go on
  // writing to a file from this one.
  void TearDown() override {
    CloseDebugLog();
    CloseActivityLogFile();
    CloseW3CLog();
  }
};

// The fourth argument is the level: with the limit at 5, a line of level 6 is dropped and one of
// level 5 is written. The third call has a level low enough but 0 as its second argument, and that
// alone keeps it out of the file.
TEST_F(LogWriters, TheLibraryCallbackKeepsToTheDebugLoggingLevel) {
  ConfigurePOP3Logs();
  LibraryLogCallback(0, 1, 0, 6, "too detailed\n");
  LibraryLogCallback(0, 1, 0, 5, "library line\n");
  LibraryLogCallback(0, 0, 0, 1, "no file given\n");
  const std::string debug = ReadFile(LogFile("POP-Debug-"));
  EXPECT_NE(debug.find("\tlibrary line\n"), std::string::npos) << debug;
  EXPECT_EQ(debug.find("too detailed"), std::string::npos);
  EXPECT_EQ(debug.find("no file given"), std::string::npos);
}

TEST_F(LogWriters, DebugMode5WritesCommentLinesIntoTheActivityLog) {
  // The value has to be set before ConfigurePOP3Logs, and the log written after it.
  SetPopDword("Debug Enabled", 5);
  ConfigurePOP3Logs();
  WriteDebugLog("handed on\n");
  // The text brings its own line end and the log adds another, hence the two at the end.
  EXPECT_NE(ReadFile(LogFile("POP-Activity-")).find("\t# handed on\n\n"), std::string::npos);
  EXPECT_EQ(LogFile("POP-Debug-"), "");
}

// With the date off, its place leaves a second blank after "#Fields:", and with everything off
// only the label and one blank remain. The rows hold these exact blanks.
TEST_F(LogWriters, TheW3CHeaderListsTheSwitchedOnFields) {
  const struct {
    bool date;
    bool others;
    const char* fields;
  } cases[] = {
      {true, true,
       "#Fields: date time c-ip agent account s-ip s-port cs-method cs-uristem cs-uriquery s-computername sc-bytes "
       "cs-bytes time-taken cs-username\n"},
      {false, true,
       "#Fields:  time c-ip agent account s-ip s-port cs-method cs-uristem cs-uriquery s-computername sc-bytes cs-bytes "
       "time-taken cs-username\n"},
      {false, false, "#Fields: \n"},
  };
  for (const auto& c : cases) {
    // Each case must find only its own header; a file left by the case before could satisfy the
    // search with old text.
    std::remove((LogDirectory() + "/extend#.log").c_str());
    POP3Settings& s = POP3Context().settings;
    for (uint32_t* w : {&s.W3CTime, &s.W3CClientIP, &s.W3CAgent, &s.W3CAccount, &s.W3CServerIP, &s.W3CServerPort,
                        &s.W3CMethod, &s.W3CUriStem, &s.W3CUriQuery, &s.W3CComputerName, &s.W3CBytesSent,
                        &s.W3CBytesReceived, &s.W3CTimeTaken, &s.W3CUserName})
      *w = c.others ? 1 : 0;
    s.W3CDate = c.date ? 1 : 0;
    ConfigurePOP3Logs();
    OpenW3CLog();
    auto session = std::make_unique<POP3Session>();
    std::snprintf(session->CommandLine, sizeof session->CommandLine, "USER a b");
    WriteW3CLine(session.get());
    CloseW3CLog();
    const std::string w3c = ReadFile(LogDirectory() + "/extend#.log");
    EXPECT_NE(w3c.find(c.fields), std::string::npos) << w3c;
    // With no field switched on, the session's line is empty: the header's line end is followed
    // directly by the line's own.
    if (!c.others && !c.date) {
      EXPECT_EQ(w3c.substr(w3c.size() - 2), "\n\n") << "an empty line";
    }
    if (c.others) {
      // Blanks inside the command become '+', so "USER a b" stays one field between the blanks
      // that separate fields.
      EXPECT_NE(w3c.find(" USER+a+b "), std::string::npos);
    }
  }
}

}  // namespace
