// zvsend: its switches cut from the command line, its Base64 class, and the
// program itself against SMTP peers on loopback: the dialogue per switch
// combination, the bytes of its forms as stored and parsed, and every
// failure with its line on standard error, its exit status and its
// event-log entries.
#include <strings.h>
#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/clock.h"
#include "common/mail_message.h"
#include "common/mail_text_routines.h"
#include "common/mime_composer.h"
#include "platform/eventlog.h"
#include "platform/registry.h"
#include "testsupport/files.h"
#include "testsupport/ports.h"
#include "testsupport/processes.h"
#include "testsupport/smtp_peer.h"
#include "testsupport/temp_home.h"
#include "tools/send/base64_class.h"
#include "tools/send/send_command_line.h"

namespace zv::send {
namespace {

using Lines = std::vector<std::string>;
using Events = std::vector<std::pair<int, std::string>>;

testsupport::TempHome& home() {
  static testsupport::TempHome folder("send-tests", {"registry", "run", "logs", "peers", "files"});
  return folder;
}
// Runs home() while the program's globals are set up, before main starts a test, so the temporary
// home is in place before a test touches the registry or a file.
[[maybe_unused]] const bool homeFirst = (home(), true);

constexpr char kSmtpKey[] = "SOFTWARE\\Zelvane\\Zelvane\\connectors\\smtp";
// Numbers the peer folders, so each Peer starts with a fresh one even when several live in one
// test.
int peerCount = 0;

// An SMTP peer on loopback for a test. mode is "scripted", "store" or a JSON text that names the
// reply for a step, such as {"DATA": "451 later"}. A peer that cannot start is recorded as a test
// failure, not thrown.
struct Peer {
  explicit Peer(const std::string& mode)
      : peer(testsupport::FreshFolder(home().path("peers/" + std::to_string(++peerCount))), mode) {
    EXPECT_EQ(peer.startError(), "");
  }
  std::string host() const { return "/H:127.0.0.1:" + std::to_string(peer.port()); }
  // count is the total of connections ended since the peer started, not those of one run, and the
  // lines cover all of them. A test that sends several times through one peer passes a growing
  // count.
  Lines closed(int count = 1) const {
    Lines lines;
    EXPECT_TRUE(peer.waitClosed(count, lines)) << "fewer than " << count << " connections ended";
    return lines;
  }
  testsupport::SmtpPeer peer;
};

struct ToolRun {
  int exitStatus = -1;
  std::string errorOutput;
};

// Starts the built zvsend from ZV_APP_DIR as its own process, so the tests meet its arguments,
// output and exit status as a user would. The same output file serves each run, which works
// because the runs follow one another.
ToolRun zvsend(const Lines& arguments) {
  Lines argv = {std::string(ZV_APP_DIR) + "/zvsend"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  testsupport::ProgramResult r = testsupport::RunProgram(argv, home().path("run/zvsend-output.txt"), 120000);
  return {r.exitCode, r.output};
}

// The number of events so far is the place from which eventsSince reads, so it is taken right
// before the run.
size_t eventMark() { return eventlog::readEvents().size(); }

Events eventsSince(size_t mark) {
  Events result;
  std::vector<eventlog::Event> events = eventlog::readEvents();
  for (size_t i = mark; i < events.size(); ++i) {
    // Events of other sources are passed over. The text then loses what stands before its first "
    // - ", a part the tests do not compare: "x - Sent email" becomes "Sent email".
    if (events[i].source != "ZVSend") continue;
    std::string text = events[i].strings.empty() ? "" : events[i].strings[0];
    size_t dash = text.find(" - ");
    result.emplace_back(events[i].type, dash == std::string::npos ? text : text.substr(dash + 3));
  }
  return result;
}

// The commands a connection carried (the data left out), "<closed>" last.
Lines commandsOf(const Lines& transcript) {
  Lines commands;
  // The message text is dropped only when a "From: " line follows DATA, and until the line "."
  // that ends it. After a refused DATA the next line is QUIT, which thus stays in the list.
  bool inData = false;
  for (size_t i = 0; i < transcript.size(); ++i) {
    const std::string& line = transcript[i];
    if (inData) {
      if (line == ".") inData = false;
      continue;
    }
    commands.push_back(line);
    if (line == "DATA" && i + 1 < transcript.size() && transcript[i + 1].rfind("From: ", 0) == 0) inData = true;
  }
  return commands;
}

// Gives "" when start does not occur. When end does not occur, the length wraps to a huge number
// and substr gives all the rest.
std::string between(const std::string& text, const std::string& start, const std::string& end) {
  size_t at = text.find(start);
  if (at == std::string::npos) return "";
  at += start.size();
  return text.substr(at, text.find(end, at) - at);
}

// Runs each row through commandLineOf and switchValue together, since it is the joining that
// decides what a blank or a slash between two arguments means.
TEST(SendCommandLine, SwitchesAreCutAsTyped) {
  struct Case {
    const char* what;
    Lines arguments;
    const char* switchText;
    std::string value;
  };
  // "/B:body" and the argument " " join with a blank between them, so two blanks end that value.
  // "/S:red" and "/green" join to "/S:red /green", which is cut at the " /".
  const std::vector<Case> cases = {
      {"a plain value", {"/T:ann@example.test", "/F:me@example.test"}, "/T:", "ann@example.test"},
      {"blanks inside a value", {"/S:Monthly", "figures", "/T:a@x.test"}, "/S:", "Monthly figures"},
      {"\" /\" ends a value", {"/S:red", "/green", "/T:a@x.test"}, "/S:", "red"},
      {"a slash without a blank stays", {"/S:red/green", "/T:a@x.test"}, "/S:", "red/green"},
      {"the first of a repeated switch", {"/S:one", "/S:two", "/T:a@x.test"}, "/S:", "one"},
      {"switches are case-sensitive", {"/t:ann@example.test"}, "/T:", ""},
      {"a last value keeps its blanks", {"/T:a@x.test", "/B:body  "}, "/B:", "body  "},
      {"an argument of blanks joins in", {"/T:a@x.test", "/B:body", " "}, "/B:", "body  "},
      {"quotes are part of the value", {"/S:\"quoted\"", "/T:a@x.test"}, "/S:", "\"quoted\""},
      {"a missing switch", {"/T:a@x.test"}, "/F:", ""},
      {"an empty value", {"/T:", "/F:me@x.test"}, "/T:", ""},
      {"a switch inside another value", {"/B:see", "/T:in", "body", "/T:a@x.test"}, "/T:", "in body"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(switchValue(commandLineOf(c.arguments), c.switchText), c.value) << c.what;

  struct ServerCase {
    std::string value, server;
    int32_t port;
  };
  // "::1" has more than one colon and stays whole with port 0; "host:port" stays whole because its
  // port is no number; "host:99999" is split, as only the digits and their count are checked.
  const std::vector<ServerCase> servers = {
      {"mail.example.test", "mail.example.test", 0}, {"127.0.0.1:2525", "127.0.0.1", 2525},
      {"[::1]:2525", "::1", 2525},                    {"[::1]", "::1", 0},
      {"::1", "::1", 0},                              {"host:port", "host:port", 0},
      {"", "", 0},                                    {"host:99999", "host", 99999},
  };
  for (const ServerCase& c : servers) {
    std::string server;
    // -1 is never a right answer, so a row expecting 0 passes only if splitServer wrote the port.
    int32_t port = -1;
    splitServer(c.value, server, port);
    EXPECT_EQ(server, c.server) << c.value;
    EXPECT_EQ(port, c.port) << c.value;
  }
}

TEST(SendBase64, EncodeDecodeAndFiles) {
  Base64 codec;
  EXPECT_EQ(codec.encode(""), "");
  EXPECT_EQ(codec.encode("user"), "dXNlcg==");
  EXPECT_EQ(codec.encode("\xc3\xa9"), "6Q==");  // the ANSI byte of the character
  struct Case {
    size_t bytes;
    size_t length;
    bool endsWithLineEnd;
  };
  // 57 bytes fill one line of 76 characters and get no line end; 58 make 80 characters and one CR
  // LF; 114 make two full lines of 76, each with its CR LF, 156 in all.
  for (const Case& c : std::vector<Case>{{57, 76, false}, {58, 82, false}, {114, 156, true}}) {
    std::string text = codec.encodeArr(std::vector<uint8_t>(c.bytes, 'q'));
    EXPECT_EQ(text.size(), c.length) << c.bytes;
    EXPECT_EQ(text.size() > 2 && text.compare(text.size() - 2, 2, "\r\n") == 0, c.endsWithLineEnd) << c.bytes;
    EXPECT_EQ(text, mailtext::base64Lines(std::vector<uint8_t>(c.bytes, 'q').data(), c.bytes));
  }
  using Bytes = std::vector<uint8_t>;
  EXPECT_EQ(codec.decodeArr("dXNl\r\ncg=="), (Bytes{'u', 's', 'e', 'r'}));
  // A lone LF counts as the value 0 and shifts the bytes after it.
  EXPECT_NE(codec.decodeArr("dXNl\ncg=="), (Bytes{'u', 's', 'e', 'r'}));
  EXPECT_EQ(codec.decodeArr("QUJD"), (Bytes{'A', 'B', 'C'}));
  EXPECT_EQ(codec.decodeArr("QUI"), (Bytes{'A', 'B'}));
  EXPECT_EQ(codec.decodeArr("QUJDR"), (Bytes{'A', 'B', 'C'}));  // a single leftover gives nothing
  EXPECT_EQ(codec.decode("6Q=="), "\xc3\xa9");
  EXPECT_EQ(codec.decode(""), "");

  const std::string folder = testsupport::FreshFolder(home().path("files/base64"));
  // The length is given because the first byte is NUL, which would otherwise end the text at once.
  testsupport::WriteBytes(folder + "/in.bin", std::string("\x00\x01\x02", 3));
  EXPECT_EQ(codec.encodeFromFile(folder + "/in.bin"), "AAEC");
  EXPECT_EQ(codec.encodeFromFile(folder + "/missing.bin"), "");
  codec.decodeToFile("aGVsbG8=", folder + "/out.txt");
  EXPECT_EQ(testsupport::ReadBytes(folder + "/out.txt"), "hello");
  try {
    codec.decodeToFile("d29ybGQ=", folder + "/out.txt");
    // Without this line a call that throws nothing would pass unnoticed, since the checks stand in
    // the catch block.
    ADD_FAILURE() << "an existing file was written";
  } catch (const mail::MailError& e) {
    EXPECT_EQ(e.number, static_cast<int32_t>(0x800403E8));
    EXPECT_EQ(e.source, "Base64.DecodeToFile");
    EXPECT_EQ(e.description, "File already exists.");
  }
  EXPECT_EQ(testsupport::ReadBytes(folder + "/out.txt"), "hello");
  // The folder does not exist, so lstat finds nothing and open fails, which covers the other way
  // decodeToFile raises an error.
  EXPECT_THROW(codec.decodeToFile("aGk=", folder + "/no-such-folder/x"), mail::MailError);
}

// The dialogue per switch combination, at a scripted peer.
TEST(SendTool, DialoguePerSwitchCombination) {
  Peer peer("scripted");
  reg::setString(reg::Hive::LocalMachine, kSmtpKey, "Local Domain Name", "send.example.test");
  const std::string file = home().path("files/report.txt");
  testsupport::WriteBytes(file, "report");
  const std::string sent = "Sent email to (127.0.0.1) Msg From: me@example.test Msg To: ";
  struct Case {
    const char* what;
    Lines arguments;  // the peer's /H: is added last
    Lines rcpts;
    Events events;
    std::vector<std::string> inMessage;
  };
  // In the row with two recipients the blank after ";" belongs to the second address. It stays in
  // the RCPT line, where the address is in lower case, and in the display name, but not in the
  // header's angle brackets, which keep the capitals. cmVwb3J0 is the Base64 of "report", the
  // file's content.
  const std::vector<Case> cases = {
      {"sender and recipient", {"/F:me@example.test", "/T:ann@example.test"}, {"RCPT TO:<ann@example.test>"},
       {{4, sent + "ann@example.test"}},
       {"From: \"me@example.test\" <me@example.test>\r\n", "To: \"ann@example.test\" <ann@example.test>\r\n",
        "Subject: \r\n", "X-Mailer: Zelvane\r\n", "Content-Type: multipart/mixed;\r\n\tboundary=\""}},
      {"subject and body, any order",
       {"/B:Body", "with", "words", "/S:Monthly", "figures", "/T:ann@example.test", "/F:me@example.test"},
       {"RCPT TO:<ann@example.test>"}, {{4, sent + "ann@example.test"}},
       {"Subject: Monthly figures\r\n", "\r\n\r\nBody with words\r\n\r\n--"}},
      {"two recipients, one typed with a blank and capitals",
       {"/F:me@example.test", "/T:ann@example.test;", "Bob@Example.test"},
       {"RCPT TO:<ann@example.test>", "RCPT TO:< bob@example.test>"}, {{4, sent + " bob@example.test"}},
       {"To: \"ann@example.test\" <ann@example.test>, \r\n\t\" Bob@Example.test\" <Bob@Example.test>\r\n"}},
      {"an attachment with its name", {"/F:me@example.test", "/T:ann@example.test", "/A:" + file, "/N:shown.txt"},
       {"RCPT TO:<ann@example.test>"}, {{4, sent + "ann@example.test"}},
       {"Content-Type: application/octet-stream; Name=\"shown.txt\"\r\n", "\tFileName=\"shown.txt\"\r\n\r\ncmVwb3J0\r\n"}},
      {"an attachment without a name", {"/F:me@example.test", "/T:ann@example.test", "/A:" + file},
       {"RCPT TO:<ann@example.test>"}, {{4, sent + "ann@example.test"}},
       {"Content-Type: application/octet-stream; Name=\"\"\r\n", "\tFileName=\"\"\r\n"}},
  };
  // Counts the runs at the shared peer. It is both the total that closed waits for and the number
  // of the stored message.
  int connections = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Lines arguments = c.arguments;
    arguments.push_back(peer.host());
    size_t mark = eventMark();
    ToolRun run = zvsend(arguments);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.errorOutput, "");
    EXPECT_EQ(eventsSince(mark), c.events);
    Lines lines = peer.closed(++connections);
    // This run's connection: from its HELO on.
    size_t start = 0;
    // The transcript holds the earlier runs too. Each HELO moves start on, so it ends at the last
    // one, this run's.
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i].rfind("HELO", 0) == 0) start = i;
    Lines commands = commandsOf(Lines(lines.begin() + static_cast<long>(start), lines.end()));
    Lines expected = {"HELO send.example.test", "MAIL FROM:<me@example.test>"};
    expected.insert(expected.end(), c.rcpts.begin(), c.rcpts.end());
    expected.insert(expected.end(), {"DATA", "QUIT", "<closed>"});
    EXPECT_EQ(commands, expected);
    const std::string bytes = peer.peer.messageBytes(connections);
    for (const std::string& piece : c.inMessage) EXPECT_NE(bytes.find(piece), std::string::npos) << piece << "\n" << bytes;
  }

  // Without the setting the HELO line has nothing after its blank; the
  // Message-ID falls back to the computer's name.
  reg::deleteValue(reg::Hive::LocalMachine, kSmtpKey, "Local Domain Name");
  ToolRun run = zvsend({"/F:me@example.test", "/T:ann@example.test", peer.host()});
  EXPECT_EQ(run.exitStatus, 0) << run.errorOutput;
  Lines lines = peer.closed(++connections);
  // The earlier runs sent a domain name, so just this run can account for a bare "HELO ".
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "HELO "), 1);
  char computer[200];
  GetLocalComputerName(computer);
  EXPECT_NE(peer.peer.messageBytes(connections).find("@" + std::string(computer) + ">\r\n"), std::string::npos);
}

// Forms B and C as stored: the composer's bytes with the boundary, Date and
// Message-ID read back, whole lines of base64 and the empty lines after
// them, and a MIME reader that finds no defect.
TEST(SendTool, FormsAsStoredAndParsed) {
  Peer peer("store");
  reg::setString(reg::Hive::LocalMachine, kSmtpKey, "Local Domain Name", "send.example.test");
  const std::string folder = home().path("files");
  // 57 bytes become exactly one Base64 line of 76 characters, and 114 exactly two. Only the second
  // text ends with its own CR LF, which changes the number of empty lines before the closing
  // boundary.
  testsupport::WriteBytes(folder + "/57.bin", std::string(57, '\x01'));
  testsupport::WriteBytes(folder + "/114.bin", std::string(114, '\xfe'));
  struct Case {
    const char* what;
    std::string attachment;  // "" for none
    std::string beforeClose;  // the end of the last part, up to the closing boundary
    std::vector<std::string> types;
  };
  // An empty beforeClose skips that check. The last row is expected to be sent with status 0
  // although its file does not exist: the part is there under its name, with an empty body.
  const std::vector<Case> cases = {
      {"B", "", "Body\r\n.\r\nend\r\n\r\n", {"multipart/mixed", "text/plain"}},
      {"C, one whole line", folder + "/57.bin", "\r\n\r\n" + mailtext::base64Lines(reinterpret_cast<const uint8_t*>(std::string(57, '\x01').data()), 57) + "\r\n\r\n",
       {"multipart/mixed", "text/plain", "application/octet-stream"}},
      {"C, two whole lines", folder + "/114.bin", "", {"multipart/mixed", "text/plain", "application/octet-stream"}},
      {"C, a file that is not there", folder + "/missing.bin", "FileName=\"gone.bin\"\r\n\r\n\r\n\r\n",
       {"multipart/mixed", "text/plain", "application/octet-stream"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The body has a line with a single dot, which would end the SMTP data early if sent as it is,
    // and bare LFs, which must arrive as CR LF.
    Lines arguments = {"/F:me@example.test", "/T:ann@example.test", "/S:Forms", "/B:Body\n.\nend"};
    if (!c.attachment.empty()) {
      arguments.push_back("/A:" + c.attachment);
      arguments.push_back(c.attachment.find("missing") != std::string::npos ? "/N:gone.bin" : "/N:file.bin");
    }
    arguments.push_back(peer.host());
    ToolRun run = zvsend(arguments);
    ASSERT_EQ(run.exitStatus, 0) << run.errorOutput;
    std::string json;
    ASSERT_TRUE(peer.peer.waitMessageInfo(++n, json));
    const std::string stored = peer.peer.messageBytes(n);

    // The same content that run fills from the switches, display names equal to the addresses
    // included, so the composer called here must produce what zvsend sent.
    mail::MessageContent content;
    content.mailFrom = content.mailFromDisplayName = "me@example.test";
    content.mailTo = content.mailToDisplayName = "ann@example.test";
    content.subject = "Forms";
    content.messageBody = "Body\r\n.\r\nend";
    content.contentType = "multipart/mixed";
    content.attachmentFileName = c.attachment;
    content.attachmentName = c.attachment.find("missing") != std::string::npos ? "gone.bin" : "file.bin";
    if (c.attachment.empty()) content.attachmentName.clear();
    content.heloDomain = "send.example.test";
    // The boundary, the date and the Message-ID differ from run to run, so they are taken from the
    // stored message and put into the expected one. Everything else is compared byte by byte.
    std::string boundary = between(stored, "\tboundary=\"", "\"");
    const mail::ComposerRules& rules = mail::sendToolProfile().composer;
    std::string expected =
        mail::buildHeader(rules, content, boundary, between(stored, "Date: ", "\r\n"), between(stored, "Message-ID: <", "@")) +
        mail::buildBody(rules, content, boundary, "", [](const std::string& path) {
          std::string bytes = testsupport::ReadBytes(path);
          return mailtext::base64Lines(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        });
    EXPECT_EQ(stored, expected);
    // The closing boundary line and the empty line before the end of the data.
    const std::string close = "--" + boundary + "--\r\n\r\n";
    // Fatal, since the subtraction below would wrap on a shorter text.
    ASSERT_GE(stored.size(), close.size());
    EXPECT_EQ(stored.substr(stored.size() - close.size()), close);
    if (!c.beforeClose.empty()) {
      const std::string tail = stored.substr(0, stored.size() - close.size());
      // min keeps the start from going below 0 when the text is shorter than the expected end.
      EXPECT_EQ(tail.substr(tail.size() - std::min(tail.size(), c.beforeClose.size())), c.beforeClose);
    }
    if (std::string(c.what) == "C, two whole lines") {
      // The base64 text ends with its own line end: two empty lines follow.
      EXPECT_NE(stored.find("\r\n\r\n\r\n" + close), std::string::npos);
    }
    EXPECT_NE(json.find("\"defects\": []"), std::string::npos) << json;
    std::string types;
    for (const std::string& type : c.types) types += "\"type\": \"" + type + "\"";
    std::string found;
    // Each step cuts out a piece such as "type": "text/plain" with its quotes and then skips 9
    // characters, the length up to the value. The pieces joined must equal the expected types in
    // the same order, with none extra.
    for (size_t at = 0; (at = json.find("\"type\": \"", at)) != std::string::npos; at += 9)
      found += json.substr(at, json.find('"', at + 9) + 1 - at);
    EXPECT_EQ(found, types);
  }
}

TEST(SendTool, FailuresExitStatusesAndEvents) {
  Peer quiet("scripted");  // no case may reach it
  const std::string sentTo = " Msg From: me@example.test Msg To: ann@example.test";
  const std::string failed = "Failed to send email to (127.0.0.1)" + sentTo +
                             ". For more information, please check your SMTP Debug and Activity Logs";
  const std::string unreachable = "SMTP Server is not contactable for domain: 127.0.0.1";
  auto recipientFailed = [](const std::string& to) {
    return "Recipient failed to server (127.0.0.1) Msg From: me@example.test Msg To: " + to;
  };
  const int refusedPort = testsupport::FreePort();
  struct Case {
    const char* what;
    std::string mode;  // "" for the quiet peer, "refused" for a port nobody listens on
    Lines arguments;   // /H: is added last
    bool shortWait;
    int exitStatus;
    std::string errorOutput;
    Events events;
    Lines commands;  // what the peer saw, without "<closed>"
  };
  const Lines normal = {"/F:me@example.test", "/T:ann@example.test"};
  // HELO ends in a blank with nothing after it because the domain setting is removed before the
  // loop.
  const Lines dialogue = {"HELO ", "MAIL FROM:<me@example.test>", "RCPT TO:<ann@example.test>", "DATA", "QUIT"};
  // Two kinds of failure show in the rows. A thrown MailError prints "Error 0x..." and leaves no
  // event; a send that returns undelivered prints its text and logs the same text as an event. The
  // usage rows leave neither a connection nor an event.
  const std::vector<Case> cases = {
      {"no arguments", "", {}, false, 2, usageText(), {}, {}},
      {"the recipient switch in lower case", "", {"/F:me@example.test", "/t:ann@example.test"}, false, 2,
       usageText(), {}, {}},
      {"an empty recipient", "", {"/T:", "/F:me@example.test"}, false, 2, usageText(), {}, {}},
      {"no sender", "", {"/T:ann@example.test"}, false, 1,
       "Error 0x800407D1 (SendMessage): No From: address given\n", {}, {}},
      {"a header in the subject", "", {"/F:me@example.test", "/T:ann@example.test", "/S:Hi\r\nBcc: x@example.test"},
       false, 1, "Error 0x800407D6 (SendMessage): Invalid characters in address or header\n", {}, {}},
      {"angle brackets in the recipient", "", {"/F:me@example.test", "/T:<ann@example.test>"}, false, 1,
       "Error 0x800407D6 (SendMessage): Invalid characters in address or header\n", {}, {}},
      {"nobody listens", "refused", normal, false, 1,
       "Error 0x800407D4 (SMTPConnect): Failed to connect to mail server: Windows Sockets error 10061\n", {}, {}},
      {"refused greeting", R"({"greeting": "421 busy"})", normal, false, 1, unreachable + "\n", {{1, unreachable}},
       {}},
      {"sender refused", R"({"MAIL": "501 bad sender"})", normal, false, 1,
       "Error 0x800407DA (MAIL): Invalid Sender Address (me@example.test); Server returned: 501\n", {},
       {"HELO ", "MAIL FROM:<me@example.test>"}},
      {"connection reset", R"({"RCPT": "RESET"})", normal, false, 1,
       "Error 0x800407D3 (SMTPProcessClientCommand): Windows Sockets error 10054\n", {},
       {"HELO ", "MAIL FROM:<me@example.test>", "RCPT TO:<ann@example.test>"}},
      // DATA follows; the server refuses it and no text is sent.
      {"every recipient refused", "scripted", {"/F:me@example.test", "/T:refuse1@example.test;refuse2@example.test"},
       false, 1,
       "Failed to send email to (127.0.0.1) Msg From: me@example.test Msg To: refuse2@example.test. For more "
       "information, please check your SMTP Debug and Activity Logs\n",
       {{4, recipientFailed("refuse1@example.test")},
        {4, recipientFailed("refuse2@example.test")},
        {4, "Failed to send email to (127.0.0.1) Msg From: me@example.test Msg To: refuse2@example.test. For more "
            "information, please check your SMTP Debug and Activity Logs"}},
       {"HELO ", "MAIL FROM:<me@example.test>", "RCPT TO:<refuse1@example.test>", "RCPT TO:<refuse2@example.test>",
        "DATA", "QUIT"}},
      {"DATA refused", R"({"DATA": "451 later"})", normal, false, 1, failed + "\n", {{4, failed}}, dialogue},
      {"refused after the data", R"({"END": "554 refused"})", normal, false, 1, failed + "\n", {{4, failed}},
       dialogue},
      {"552 after the data", R"({"END": "552 too big"})", normal, false, 1, failed + "\n", {{4, failed}}, dialogue},
      {"silence after the data", R"({"END": null})", normal, true, 1, failed + "\n", {{4, failed}}, dialogue},
      {"taken", "scripted", normal, false, 0, "",
       {{4, "Sent email to (127.0.0.1)" + sentTo}}, dialogue},
  };
  reg::deleteValue(reg::Hive::LocalMachine, kSmtpKey, "Local Domain Name");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Only rows with a script of their own start a peer, which goes away at the end of the row.
    // The others point at the quiet peer or at the refused port.
    std::optional<Peer> own;
    if (!c.mode.empty() && c.mode != "refused") own.emplace(c.mode);
    Lines arguments = c.arguments;
    if (c.mode == "refused")
      arguments.push_back("/H:127.0.0.1:" + std::to_string(refusedPort));
    else
      arguments.push_back(own ? own->host() : quiet.host());
    size_t mark = eventMark();
    ToolRun run;
    // Set in this process so that the zvsend started next can inherit it, and removed right after,
    // so the later rows wait as usual. The row in which the peer stays silent would otherwise take
    // the full reply wait.
    if (c.shortWait) setenv(mail::kReplyWaitVariable, "1500", 1);
    run = zvsend(arguments);
    unsetenv(mail::kReplyWaitVariable);
    EXPECT_EQ(run.exitStatus, c.exitStatus);
    EXPECT_EQ(run.errorOutput, c.errorOutput);
    EXPECT_EQ(eventsSince(mark), c.events);
    if (!own) continue;
    Lines commands = commandsOf(own->closed());
    commands.pop_back();  // "<closed>"
    EXPECT_EQ(commands, c.commands);
    // A refused DATA is not followed by the text.
    EXPECT_EQ(own->peer.messageBytes(1).empty(), c.exitStatus != 0 && std::string(c.what).find("after the data") == std::string::npos);
  }
  // None of the rows without a peer of their own reached the quiet one: a
  // send now is its first connection.
  ToolRun run = zvsend({"/F:me@example.test", "/T:ann@example.test", quiet.host()});
  EXPECT_EQ(run.exitStatus, 0) << run.errorOutput;
  Lines lines = quiet.closed();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "<closed>"), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "MAIL FROM:<me@example.test>"), 1);
}

// The send tool's form of Message as a caller other than zvsend meets it.
TEST(SendToolMessage, AuthenticationWithoutCredentialsAndSmallMethods) {
  Peer peer("scripted");
  reg::setString(reg::Hive::LocalMachine, kSmtpKey, "Local Domain Name", "send.example.test");
  mail::Message m(mail::sendToolProfile());
  m.p.server = "127.0.0.1";
  m.p.serverPort = peer.peer.port();
  m.p.mailFrom = "me@example.test";
  m.p.mailTo = "ann@example.test";
  // Authentication is on but no user or password is set, so the dialogue below shows "AUTH LOGIN "
  // with nothing after it and then an empty line, and the mail is still delivered.
  m.p.authenticationMode = 1;
  // A marker text: a send or a failing addAttachment that changed errorString would show.
  m.p.errorString = "as it was";
  mail::SendOutcome outcome = m.sendMessage();
  EXPECT_TRUE(outcome.delivered);
  EXPECT_EQ(outcome.result, -1);
  EXPECT_EQ(m.p.errorString, "as it was");  // the tool's form keeps only "not contactable" there
  Lines commands = commandsOf(peer.closed());
  EXPECT_EQ(commands, (Lines{"HELO send.example.test", "AUTH LOGIN ", "", "MAIL FROM:<me@example.test>",
                             "RCPT TO:<ann@example.test>", "DATA", "QUIT", "<closed>"}));
  reg::deleteValue(reg::Hive::LocalMachine, kSmtpKey, "Local Domain Name");

  try {
    m.addAttachment(" ", "x");
    ADD_FAILURE() << "a blank file name was taken";
  } catch (const mail::MailError& e) {
    EXPECT_EQ(e.description, "You must specify a filename for the attachment.");
  }
  EXPECT_EQ(m.p.errorString, "as it was");
  // Set to show that setDefault leaves this property alone while it puts the port to 25 and
  // empties the recipient.
  m.p.localDomainName = "kept.example.test";
  m.setDefault();
  EXPECT_EQ(m.p.localDomainName, "kept.example.test");
  EXPECT_EQ(m.p.serverPort, 25);
  EXPECT_EQ(m.p.mailTo, "");
}

}  // namespace
}  // namespace zv::send
