// The Message sender in the language tool's form against SMTP peers on
// loopback: the dialogue the server sees, every reply that goes wrong (with
// the result, ErrorString, the raised error and the event-log entries), the
// seven body forms as stored and as Python's email package reads them, and
// names that try to add an address.
#include <strings.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/clock.h"
#include "common/mail_message.h"
#include "common/mail_text_routines.h"
#include "common/mime_composer.h"
#include "common/smtp_message_client.h"
#include "common/tests/test_home.h"
#include "platform/automation/json_text.h"
#include "platform/eventlog.h"
#include "platform/registry.h"
#include "testsupport/files.h"
#include "testsupport/name_server.h"
#include "testsupport/ports.h"
#include "testsupport/smtp_peer.h"

namespace zv::mail {
namespace {

using automation::Json;
using Events = std::vector<std::pair<int, std::string>>;
using Lines = std::vector<std::string>;

int peerCount = 0;

struct Peer {
  explicit Peer(const std::string& mode)
      : peer(common_test::freshFolder("smtp-peer-" + std::to_string(++peerCount)), mode) {
    EXPECT_EQ(peer.startError(), "");
  }
  Lines closed(int count = 1) const {
    Lines lines;
    EXPECT_TRUE(peer.waitClosed(count, lines)) << "fewer than " << count << " connections ended";
    return lines;
  }
  Json info(int n) const {
    std::string text;
    EXPECT_TRUE(peer.waitMessageInfo(n, text)) << "message " << n;
    return automation::parseJson(text).value_or(Json{});
  }
  testsupport::SmtpPeer peer;
};

Message messageFor(const Peer& peer) {
  Message m(masterProfile());
  m.p.server = "127.0.0.1";
  m.p.serverPort = peer.peer.port();
  m.p.mailFrom = "tool@example.test";
  m.p.mailTo = "ann@example.test";
  m.p.subject = "Tokens";
  m.p.messageBody = "Body text";
  m.p.localDomainName = "tool.example.test";
  return m;
}

struct Outcome {
  std::optional<int32_t> result;
  int32_t number = 0;
  std::string source, description;
};

Outcome send(Message& m) {
  Outcome o;
  try {
    o.result = m.sendMessage().result;
  } catch (const MailError& e) {
    o.number = e.number;
    o.source = e.source;
    o.description = e.description;
  }
  return o;
}

size_t eventMark() { return eventlog::readEvents().size(); }

Events eventsSince(size_t mark, const std::string& source = "ZVLangTranslator") {
  Events result;
  std::vector<eventlog::Event> events = eventlog::readEvents();
  for (size_t i = mark; i < events.size(); ++i) {
    if (events[i].source != source) continue;
    std::string text = events[i].strings.empty() ? "" : events[i].strings[0];
    size_t dash = text.find(" - ");
    result.emplace_back(events[i].type, dash == std::string::npos ? text : text.substr(dash + 3));
  }
  return result;
}

// The lines outside the data (from DATA's 354 to the lone "."), and
// whether any data came.
Lines commandsOf(const Lines& transcript, bool* sawData = nullptr) {
  Lines commands;
  bool inData = false;
  if (sawData != nullptr) *sawData = false;
  for (size_t i = 0; i < transcript.size(); ++i) {
    const std::string& line = transcript[i];
    if (inData) {
      if (line == ".") inData = false;
      continue;
    }
    commands.push_back(line);
    // The peer takes data after DATA only when the next line is no command.
    if (line == "DATA" && i + 1 < transcript.size() && transcript[i + 1].rfind("From: ", 0) == 0) {
      inData = true;
      if (sawData != nullptr) *sawData = true;
    }
  }
  return commands;
}

struct ShortReplyWait {
  ShortReplyWait() { setenv(kReplyWaitVariable, "1500", 1); }
  ~ShortReplyWait() { unsetenv(kReplyWaitVariable); }
};

const char* kUser = "d2VidXNlcg==";          // "webuser"
const char* kPassword = "U2VjcmV0LVBhc3M=";  // "Secret-Pass"

TEST(MasterMessage, DialogueEnvelopeAndOutcome) {
  Peer peer("store");
  Message m = messageFor(peer);
  m.p.mailTo = "Ann@Example.test;bob@example.test;ann@example.test";
  m.p.mailCC = "Cy@example.test";
  m.p.mailBCC = "dee@example.test;BOB@example.test";
  m.p.authenticationMode = 1;
  m.p.userName = "webuser";
  m.p.password = "Secret-Pass";
  m.p.contentType = "text/html";
  m.p.messageBody = "<p>Hello</p>";
  size_t mark = eventMark();
  Outcome o = send(m);
  ASSERT_EQ(o.result, -1) << o.source << ": " << o.description;
  const std::string sent = "Sent email to (127.0.0.1) Msg From: tool@example.test Msg To: dee@example.test";
  EXPECT_EQ(m.p.errorString, sent);
  EXPECT_EQ(m.p.contentType, "text/html;");  // the property keeps its ";"
  EXPECT_EQ(m.p.serverPort, peer.peer.port());
  EXPECT_EQ(commandsOf(peer.closed()),
            (Lines{"HELO tool.example.test", std::string("AUTH LOGIN ") + kUser, kPassword,
                   "MAIL FROM:<tool@example.test>", "RCPT TO:<ann@example.test>", "RCPT TO:<bob@example.test>",
                   "RCPT TO:<cy@example.test>", "RCPT TO:<dee@example.test>", "DATA", "QUIT", "<closed>"}));
  Json info = peer.info(1);
  EXPECT_EQ(info.member("login")->items.size(), 2u);
  EXPECT_EQ(info.member("helo")->text, "tool.example.test");
  const std::string bytes = peer.peer.messageBytes(1);
  EXPECT_NE(bytes.find("To: Ann@Example.test, \r\n\tbob@example.test, \r\n\tann@example.test\r\n"), std::string::npos);
  EXPECT_EQ(bytes.find("dee@"), std::string::npos);
  EXPECT_EQ(eventsSince(mark), (Events{{4, sent}}));
  // The password reaches the AUTH exchange only.
  EXPECT_EQ(testsupport::ReadBytes(common_test::testRoot() + "/logs/events.log").find("Secret-Pass"),
            std::string::npos);
}

// The server's name is looked up through the installation's resolver; one it
// has no address for is a connect failure of its own number.
TEST(MasterMessage, TheServerNameGoesThroughTheInstallationsResolver) {
  testsupport::LoopbackNameServer names("smtp.zelvane.test", "127.0.0.1");
  testsupport::ScopedResolverConfig config(common_test::freshFolder("resolver") + "/resolv.conf", names.configLine());
  Peer peer("store");
  Message m = messageFor(peer);
  m.p.server = "smtp.zelvane.test";
  Outcome o = send(m);
  ASSERT_EQ(o.result, -1) << o.source << ": " << o.description;
  EXPECT_GE(names.queries(), 1);
  EXPECT_EQ(commandsOf(peer.closed()).front(), "HELO tool.example.test");

  m.p.server = "absent.zelvane.test";
  o = send(m);
  EXPECT_EQ(o.number, smtpclient::kErrorBase + 2004);
  EXPECT_EQ(o.description, "Failed to connect to mail server: Windows Sockets error 11001");
}

// Recipients are lower-cased and not trimmed; repeats go; at most fifty.
TEST(MasterMessage, RecipientsAsTheServerSeesThem) {
  Peer peer("scripted");
  std::string many;
  for (int i = 1; i <= 51; ++i) many += (i > 1 ? ";" : "") + std::string("u") + std::to_string(i) + "@example.test";
  struct Case {
    std::string to, cc, bcc;
    Lines rcpts;
  };
  Lines fifty;
  for (int i = 1; i <= 50; ++i) fifty.push_back("RCPT TO:<u" + std::to_string(i) + "@example.test>");
  const std::vector<Case> cases = {
      {"Ann@Example.test; bob@example.test", "", "", {"RCPT TO:<ann@example.test>", "RCPT TO:< bob@example.test>"}},
      {"ann@example.test,Bob@example.test", "", "", {"RCPT TO:<ann@example.test>", "RCPT TO:<bob@example.test>"}},
      {"ann@example.test", "ANN@example.test", "Ann@example.test;cy@example.test",
       {"RCPT TO:<ann@example.test>", "RCPT TO:<cy@example.test>"}},
      {many, "", "", fifty},
  };
  int connections = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    Message m = messageFor(peer);
    m.p.mailTo = c.to;
    m.p.mailCC = c.cc;
    m.p.mailBCC = c.bcc;
    EXPECT_EQ(send(m).result, -1);
    Lines rcpts;
    Lines lines = peer.closed(++connections);
    Lines commands = commandsOf(lines);
    // This connection's lines: after the last HELO.
    for (const std::string& line : commands) {
      if (line.rfind("HELO", 0) == 0) rcpts.clear();
      if (line.rfind("RCPT", 0) == 0) rcpts.push_back(line);
    }
    EXPECT_EQ(rcpts, c.rcpts);
  }
}

// Replies that go wrong, one row each.
TEST(MasterMessage, RepliesAndTheirOutcomes) {
  const std::string from = " Msg From: tool@example.test Msg To: ann@example.test";
  const std::string sent = "Sent email to (127.0.0.1)" + from;
  const std::string failed = "Failed to send email to (127.0.0.1)" + from +
                             ". For more information, please check your SMTP Debug and Activity Logs";
  const std::string unreachable = "SMTP Server is not contactable for domain: 127.0.0.1";
  auto recipientFailed = [](const std::string& to) {
    return "Recipient failed to server (127.0.0.1) Msg From: tool@example.test Msg To: " + to;
  };
  const Lines dialogue = {"HELO tool.example.test", "MAIL FROM:<tool@example.test>", "RCPT TO:<ann@example.test>",
                          "DATA", "QUIT"};
  struct Case {
    const char* what;
    std::string mode;
    std::string to = "ann@example.test";
    bool shortWait = false;
    bool authenticate = false;
    std::optional<int32_t> result;
    int32_t number = 0;
    std::string source, description;
    std::string errorString;  // "" when left as it was
    Events events;
    Lines commands;  // what the peer saw, without "<closed>"
    bool textSent = false;
  };
  const int32_t base = kErrorBase;
  const std::vector<Case> cases = {
      {"refused greeting", R"({"greeting": "421 busy"})", "ann@example.test", false, false, -1, 0, "", "",
       unreachable, {{1, unreachable}}, {}},
      {"silent greeting", R"({"greeting": null})", "ann@example.test", true, false, -1, 0, "", "", unreachable,
       {{1, unreachable}}, {}},
      {"split replies", R"({"greeting": ["22", "0 peer ready"], "HELO": ["250", " peer"], "MAIL": ["2", "50 OK"],
         "RCPT": ["250-first", "\r\n250 OK"], "END": ["25", "0 Queued"]})",
       "ann@example.test", false, false, -1, 0, "", "", sent, {{4, sent}}, dialogue, true},
      {"multi-line replies", R"({"HELO": "250-peer\r\n250-SIZE 1\r\n250 HELP", "MAIL": "250-first\r\n250 OK",
         "END": "250-queued\r\n250 as 12"})",
       "ann@example.test", false, false, -1, 0, "", "", sent, {{4, sent}}, dialogue, true},
      {"every recipient refused", "scripted", "refuse1@example.test;Refuse2@example.test", false, false,
       std::nullopt, base + 2011, "RCPT", "Could not send to any valid recipients", "",
       {{4, recipientFailed("refuse1@example.test")}, {4, recipientFailed("refuse2@example.test")}},
       {"HELO tool.example.test", "MAIL FROM:<tool@example.test>", "RCPT TO:<refuse1@example.test>",
        "RCPT TO:<refuse2@example.test>"}},
      {"a silent and a refused recipient", R"({"RCPT:silent": null})",
       "silent@example.test;refuse@example.test;ann@example.test", true, false, -1, 0, "", "",
       sent, {{4, recipientFailed("silent@example.test")}, {4, recipientFailed("refuse@example.test")}, {4, sent}},
       {"HELO tool.example.test", "MAIL FROM:<tool@example.test>", "RCPT TO:<silent@example.test>",
        "RCPT TO:<refuse@example.test>", "RCPT TO:<ann@example.test>", "DATA", "QUIT"},
       true},
      {"codes outside the list and inside the text",
       R"({"RCPT:odd": "252 cannot verify", "RCPT:trap": "550 mailbox 2501 unknown",
           "RCPT:multi": "550-5.1.1 250 here\r\n550 unknown", "RCPT:ann": "250 ok 550"})",
       "odd@example.test;trap@example.test;multi@example.test;ann@example.test", false, false, -1, 0, "", "", sent,
       {{4, recipientFailed("odd@example.test")}, {4, recipientFailed("trap@example.test")},
        {4, recipientFailed("multi@example.test")}, {4, sent}},
       {"HELO tool.example.test", "MAIL FROM:<tool@example.test>", "RCPT TO:<odd@example.test>",
        "RCPT TO:<trap@example.test>", "RCPT TO:<multi@example.test>", "RCPT TO:<ann@example.test>", "DATA",
        "QUIT"},
       true},
      // After a refused DATA the text would be read as commands.
      {"DATA refused", R"({"DATA": "451 later"})", "ann@example.test", false, false, 0, 0, "", "", failed,
       {{4, failed}}, dialogue},
      {"DATA unanswered", R"({"DATA": null})", "ann@example.test", true, false, -1, 0, "", "", sent, {{4, sent}},
       dialogue, true},
      {"refused after the data", R"({"END": "554 refused"})", "ann@example.test", false, false, -1, 0, "", "",
       failed, {{4, failed}}, dialogue, true},
      {"552 after the data", R"({"END": "552 too big"})", "ann@example.test", false, false, -1, 0, "", "", failed,
       {{4, failed}}, dialogue, true},
      {"silence after the data", R"({"END": null})", "ann@example.test", true, false, 0, 0, "", "", failed,
       {{4, failed}}, dialogue, true},
      {"hang-up after the data", R"({"END": "CLOSE"})", "ann@example.test", false, false, 0, 0, "", "", failed,
       {{4, failed}}, {"HELO tool.example.test", "MAIL FROM:<tool@example.test>", "RCPT TO:<ann@example.test>",
                       "DATA"},
       true},
      {"sender refused", R"({"MAIL": "501 bad sender"})", "ann@example.test", false, false, std::nullopt,
       base + 2010, "MAIL", "Invalid Sender Address (tool@example.test); Server returned: 501", "", {},
       {"HELO tool.example.test", "MAIL FROM:<tool@example.test>"}},
      {"sender unanswered", R"({"MAIL": null})", "ann@example.test", true, false, std::nullopt, base + 2010, "MAIL",
       "Invalid Sender Address (tool@example.test); Server returned: ", "", {},
       {"HELO tool.example.test", "MAIL FROM:<tool@example.test>"}},
      {"AUTH refused", R"({"AUTH": "504 no such mechanism"})", "ann@example.test", false, true, std::nullopt,
       base + 2010, "AUTH", "Could not Authenticate against remote host; Server returned: 504", "", {},
       {"HELO tool.example.test", std::string("AUTH LOGIN ") + kUser}},
      {"password refused", R"({"PASSWORD": "535 bad credentials"})", "ann@example.test", false, true, std::nullopt,
       base + 2010, "AUTH", "Could not Authenticate against remote host; Server returned: ", "", {},
       {"HELO tool.example.test", std::string("AUTH LOGIN ") + kUser, kPassword}},
      // The password goes only to a server that asked for it.
      {"authenticated without the password", R"({"AUTH": "235 fine"})", "ann@example.test", false, true, -1, 0, "",
       "", sent, {{4, sent}},
       {"HELO tool.example.test", std::string("AUTH LOGIN ") + kUser, "MAIL FROM:<tool@example.test>",
        "RCPT TO:<ann@example.test>", "DATA", "QUIT"},
       true},
      {"connection reset", R"({"MAIL": "RESET"})", "ann@example.test", false, false, std::nullopt, base + 2003,
       "SMTPProcessClientCommand", "Windows Sockets error 10054",
       "Windows Sockets error processing MAIL FROM:<tool@example.test>\r\n command: 10054", {},
       {"HELO tool.example.test", "MAIL FROM:<tool@example.test>"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Peer peer(c.mode);
    Message m = messageFor(peer);
    m.p.mailTo = c.to;
    m.p.errorString = "as it was";
    if (c.authenticate) {
      m.p.authenticationMode = 1;
      m.p.userName = "webuser";
      m.p.password = "Secret-Pass";
    }
    size_t mark = eventMark();
    Outcome o;
    {
      std::optional<ShortReplyWait> shortWait;
      if (c.shortWait) shortWait.emplace();
      o = send(m);
    }
    EXPECT_EQ(o.result, c.result);
    EXPECT_EQ(o.number, c.number);
    EXPECT_EQ(o.source, c.source);
    EXPECT_EQ(o.description, c.description);
    EXPECT_EQ(m.p.errorString, c.errorString.empty() ? "as it was" : c.errorString);
    EXPECT_EQ(eventsSince(mark), c.events);
    bool textSent = false;
    Lines commands = commandsOf(peer.closed(), &textSent);
    ASSERT_FALSE(commands.empty());
    commands.pop_back();  // "<closed>"
    EXPECT_EQ(commands, c.commands);
    EXPECT_EQ(textSent, c.textSent);
    EXPECT_EQ(peer.peer.messageBytes(1).empty(), !c.textSent);
  }
}

// Each body form stored by aiosmtpd: the bytes are the composer's own
// (rebuilt with the boundaries, Date and Message-ID read back), and
// Python's email package reads the parts back without defects.
TEST(MasterMessage, TheSevenFormsAsStoredAndParsed) {
  Peer peer("store");
  const std::string folder = common_test::freshFolder("forms");
  const std::string binary = std::string("\x00\x01\xff binary\r\n.\r\nend", 18) + std::string(96, 'x');
  testsupport::WriteBytes(folder + "/one.bin", binary);
  testsupport::WriteBytes(folder + "/two.txt", "second file\n");
  const std::string html = "<p>Hello<br>page</p>";
  struct Case {
    const char* what;
    const char* contentType;
    bool mimeEncode, single, listed;
    std::vector<std::string> types;
  };
  const std::vector<Case> cases = {
      {"1 plain", "", false, false, false, {"text/plain"}},
      {"2 single part", "text/plain", true, false, false, {"multipart/mixed", "text/plain"}},
      {"3 alternative", "text/html", false, false, false, {"multipart/alternative", "text/plain", "text/html"}},
      {"4 mixed with the one file", "text/plain", false, true, false,
       {"multipart/mixed", "text/plain", "application/octet-stream"}},
      {"5 nested alternative with the one file", "text/html;", false, true, false,
       {"multipart/mixed", "multipart/alternative", "text/plain", "text/html", "application/octet-stream"}},
      {"6 mixed with listed files", "", false, true, true,
       {"multipart/mixed", "text/plain", "application/octet-stream", "application/octet-stream"}},
      {"7 nested alternative with listed files", "text/html", false, false, true,
       {"multipart/mixed", "multipart/alternative", "text/plain", "text/html", "application/octet-stream",
        "application/octet-stream"}},
  };
  int n = 0;
  long dots = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Message m = messageFor(peer);
    m.p.contentType = c.contentType;
    m.p.mimeEncode = c.mimeEncode;
    const bool isHtml = std::string(c.contentType).rfind("text/html", 0) == 0;
    // A lone "." line and a bare LF in every body.
    m.p.messageBody = isHtml ? html + "\r\n.\r\n" : "First line\n.\r\nlast";
    ++dots;  // the plain alternative drops the HTML's own line ends
    if (c.single) {
      m.p.attachmentFileName = folder + "/one.bin";
      m.p.attachmentName = "shown.bin";
    }
    if (c.listed) {
      m.addAttachment(folder + "/one.bin", "");
      m.addAttachment(folder + "/two.txt", "named.txt");
    }
    Outcome o = send(m);
    ASSERT_EQ(o.result, -1) << o.source << ": " << o.description;
    const Json info = peer.info(++n);
    const std::string stored = peer.peer.messageBytes(n);

    // The values the composer chose, read back from the message.
    auto between = [&](const std::string& start, const std::string& end) {
      size_t at = stored.find(start);
      if (at == std::string::npos) return std::string();
      at += start.size();
      return stored.substr(at, stored.find(end, at) - at);
    };
    std::string boundary = between("\tboundary=\"", "\"");
    const std::string inner = between("multipart/alternative; boundary=\"", "\"");
    MessageContent content;
    content.mailFrom = m.p.mailFrom;
    content.mailTo = m.p.mailTo;
    content.subject = m.p.subject;
    content.messageBody = m.p.messageBody;
    content.contentType = m.p.contentType;
    content.mimeEncode = m.p.mimeEncode;
    content.attachmentFileName = m.p.attachmentFileName;
    content.attachmentName = m.p.attachmentName;
    content.attachments = m.attachments();
    content.heloDomain = "tool.example.test";
    const std::string idName = between("Message-ID: <", "@");
    std::string expected = buildHeader(masterProfile().composer, content, boundary, between("Date: ", "\r\n"), idName);
    expected += buildBody(masterProfile().composer, content, boundary, inner, [&](const std::string& path) {
      std::string bytes = testsupport::ReadBytes(path);
      return mailtext::base64Lines(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    });
    // The stored data has CR LF throughout and its dots undoubled: compare
    // both as they went over the wire.
    EXPECT_EQ(mailtext::smtpTransparent(stored), mailtext::smtpTransparent(expected));

    const Json& mime = *info.member("mime");
    EXPECT_TRUE(mime.member("defects")->items.empty()) << automation::writeJson(mime);
    std::vector<std::string> types;
    for (const Json& part : mime.member("parts")->items) types.push_back(part.member("type")->text);
    EXPECT_EQ(types, c.types);
    for (const Json& part : mime.member("parts")->items) {
      const Json* filename = part.member("filename");
      if (filename == nullptr || filename->kind != Json::Kind::String) continue;
      const std::string payload = part.member("payload")->text;
      if (filename->text == "named.txt")
        EXPECT_EQ(payload, "second file\n");
      else
        EXPECT_EQ(filename->text, c.listed ? "one.bin" : "shown.bin");
    }
  }
  // On the wire the lone dots were doubled.
  Lines lines = peer.closed(n);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), ".."), dots);
}

TEST(MasterMessage, InjectionIsRefusedAndNamesStayQuoted) {
  Peer peer("store");
  struct Case {
    const char* what;
    std::string MessageProperties::*field;
    std::string value;
  };
  const std::vector<Case> refused = {
      {"command in the sender", &MessageProperties::mailFrom, "tool@example.test>\r\nRCPT TO:<x@example.test"},
      {"angle bracket in a recipient", &MessageProperties::mailTo, "ann@example.test>"},
      {"line end in a blind copy", &MessageProperties::mailBCC, "dee@example.test\nDATA"},
      {"header in the subject", &MessageProperties::subject, "Hi\r\nBcc: x@example.test"},
      {"line end in a display name", &MessageProperties::mailCCDisplayName, "Cy\rX: y"},
      {"NUL in the local domain name", &MessageProperties::localDomainName, std::string("a\0b", 3)},
      {"line end in the attachment name", &MessageProperties::attachmentName, "a\nX: y"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.what);
    Message m = messageFor(peer);
    m.p.errorString = "as it was";
    m.p.*c.field = c.value;
    size_t mark = eventMark();
    Outcome o = send(m);
    EXPECT_EQ(o.number, kErrorBase + 2006);
    EXPECT_EQ(o.source, "SendMessage");
    EXPECT_EQ(o.description, kInvalidCharacters);
    EXPECT_EQ(m.p.errorString, "as it was");
    EXPECT_TRUE(eventsSince(mark).empty());
  }
  Message m = messageFor(peer);
  EXPECT_THROW(m.addHeader("X-A: 1\r\nBcc: x@example.test"), MailError);
  m.addHeader("X-Folded: one\r\n\ttwo");

  // Crafted names: one sender, two recipients, and the attachment's own name.
  const std::string folder = common_test::freshFolder("quoting");
  testsupport::WriteBytes(folder + "/f.txt", "file");
  m.p.mailFromDisplayName = "Boss\" <boss@evil.test>, \"";
  m.p.mailTo = "ann@example.test;bob@example.test";
  m.p.mailToDisplayName = "Ann\\;\"Bob\" <bob@evil.test>";
  m.addAttachment(folder + "/f.txt", "x.txt\"; filename=\"evil.exe");
  m.addAttachment(folder + "/f.txt", "caf\xc3\xa9.txt");
  ASSERT_EQ(send(m).result, -1);
  Lines lines = peer.closed();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "<closed>"), 1);  // only this send reached the peer
  Json info = peer.info(1);
  const Json& addresses = *info.member("mime")->member("addresses");
  auto pairs = [](const Json& list) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const Json& p : list.items) out.emplace_back(p.items[0].text, p.items[1].text);
    return out;
  };
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(pairs(*addresses.member("From")), (Pairs{{"Boss\" <boss@evil.test>, \"", "tool@example.test"}}));
  EXPECT_EQ(pairs(*addresses.member("To")),
            (Pairs{{"Ann\\", "ann@example.test"}, {"\"Bob\" <bob@evil.test>", "bob@example.test"}}));
  std::vector<std::string> names;
  for (const Json& part : info.member("mime")->member("parts")->items)
    if (part.member("filename")->kind == Json::Kind::String) names.push_back(part.member("filename")->text);
  EXPECT_EQ(names, (std::vector<std::string>{"x.txt\"; filename=\"evil.exe", "caf\xc3\xa9.txt"}));
  EXPECT_NE(peer.peer.messageBytes(1).find("X-Folded: one\r\n\ttwo\r\n"), std::string::npos);
}

TEST(MasterMessage, HeloNamesAttachmentsAndReset) {
  Peer peer("scripted");
  char computer[200];
  GetLocalComputerName(computer);
  struct Case {
    const char* localDomainName;
    const char* setting;  // SMTPLocalDomainName of the root key; nullptr: none
    std::string helo;
  };
  const std::vector<Case> cases = {
      {"own.example.test", "root.example.test", "HELO own.example.test"},
      {"", "root.example.test", "HELO root.example.test"},
      {"", nullptr, std::string("HELO ") + computer},
  };
  const char* rootKey = "SOFTWARE\\Zelvane\\Zelvane";
  int connections = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.helo);
    if (c.setting != nullptr)
      reg::setString(reg::Hive::LocalMachine, rootKey, "SMTPLocalDomainName", c.setting);
    else
      reg::deleteValue(reg::Hive::LocalMachine, rootKey, "SMTPLocalDomainName");
    Message m = messageFor(peer);
    m.p.localDomainName = c.localDomainName;
    EXPECT_EQ(send(m).result, -1);
    Lines lines = peer.closed(++connections);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), c.helo), 1);
    const std::string id = "@" + c.helo.substr(5) + ">";
    bool idFound = false;
    for (const std::string& line : lines)
      idFound |= line.rfind("Message-ID: <", 0) == 0 && line.size() > id.size() &&
                 line.compare(line.size() - id.size(), id.size(), id) == 0;
    EXPECT_TRUE(idFound);
  }
  reg::deleteValue(reg::Hive::LocalMachine, rootKey, "SMTPLocalDomainName");

  Message m(masterProfile());
  m.p.errorString = "before";
  try {
    m.addAttachment("  ", "x");
    ADD_FAILURE() << "a blank file name was taken";
  } catch (const MailError& e) {
    EXPECT_EQ(e.number, kInvalidArgument);
    EXPECT_EQ(e.description, "You must specify a filename for the attachment.");
  }
  EXPECT_EQ(m.p.errorString, "You must specify a filename for the attachment.");
  m.addAttachment("/srv/files/report.pdf", "");
  m.addAttachment("bare.txt", "");
  m.addAttachment("C:\\Files\\old.doc", " ");
  ASSERT_EQ(m.attachments().size(), 3u);
  EXPECT_EQ(m.attachments()[0].name, "report.pdf");
  EXPECT_EQ(m.attachments()[1].name, "");  // a bare name gives empty name parameters
  EXPECT_EQ(m.attachments()[2].name, "old.doc");

  m.p.localDomainName = "kept.example.test";
  m.p.messageBodyPlain = "plain";
  m.addHeader("X-A: 1");
  m.setDefault();
  EXPECT_EQ(m.p.serverPort, 25);
  EXPECT_TRUE(m.p.noEventLog);
  EXPECT_EQ(m.p.localDomainName, "");
  EXPECT_EQ(m.p.messageBodyPlain, "plain");
  EXPECT_TRUE(m.attachments().empty());
  EXPECT_EQ(m.extraHeaders(), "");

  // A server nobody listens on.
  Message refused(masterProfile());
  refused.p.server = "127.0.0.1";
  refused.p.serverPort = testsupport::FreePort();
  refused.p.mailFrom = "tool@example.test";
  refused.p.mailTo = "ann@example.test";
  Outcome o = send(refused);
  EXPECT_EQ(o.number, kErrorBase + 2004);
  EXPECT_EQ(o.source, "SMTPConnect");
  EXPECT_EQ(o.description, "Failed to connect to mail server: Windows Sockets error 10061");
  EXPECT_EQ(refused.p.errorString, o.description);
}

}  // namespace
}  // namespace zv::mail
