// SendMessage against real SMTP peers on loopback: the conversation the
// server sees, the stored message bytes as a MIME parser reads them, and
// the outcome of every failure: error, result, ErrorString and events.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "automation/webmail/tests/webmail_support.h"
#include "common/clock.h"
#include "platform/registry.h"
#include "testsupport/files.h"
#include "testsupport/ports.h"

namespace webmailtest {
namespace {

using zv::automation::Json;

std::vector<std::string> commandsOf(const std::vector<std::string>& transcript) {
  // The lines outside the data (from DATA to the lone ".").
  std::vector<std::string> commands;
  bool inData = false;
  for (const std::string& line : transcript) {
    if (inData) {
      if (line == ".") inData = false;
      continue;
    }
    commands.push_back(line);
    if (line == "DATA") inData = true;
  }
  return commands;
}

std::vector<std::string> texts(const Json& array) {
  std::vector<std::string> out;
  for (const Json& item : array.items) out.push_back(item.text);
  return out;
}

std::string headerValue(const Json& info, const std::string& name) {
  for (const Json& pair : info.member("mime")->member("headers")->items)
    if (pair.items.size() == 2 && strcasecmp(pair.items[0].text.c_str(), name.c_str()) == 0) return pair.items[1].text;
  return "";
}

TEST(SendMessage, ConversationAndEnvelopeAtTheServer) {
  Peer peer("store");
  ObjectRef message = messageFor(peer);
  put(message, "MailTo", "Ann@Example.test; bob@example.test;ann@example.test");
  put(message, "MailCC", "Cy@example.test");
  put(message, "MailBCC", "dee@example.test;BOB@example.test");
  put(message, "AuthenticationMode", Variant::longValue(1));
  put(message, "UserName", "webuser");
  put(message, "Password", "Secret-Pass");
  size_t mark = eventMark();
  Outcome outcome = send(message);
  ASSERT_TRUE(outcome.result.has_value()) << outcome.source << ": " << outcome.description;
  EXPECT_EQ(*outcome.result, -1);
  const std::string sent = "Sent email to (127.0.0.1) Msg From: web@example.test Msg To: dee@example.test";
  EXPECT_EQ(get(message, "ErrorString").toText(), sent);

  EXPECT_EQ(commandsOf(peer.closedTranscript()),
            (std::vector<std::string>{"HELO web.example.test", "AUTH LOGIN d2VidXNlcg==", "U2VjcmV0LVBhc3M=",
                                      "MAIL FROM:<web@example.test>", "RCPT TO:<ann@example.test>",
                                      "RCPT TO:<bob@example.test>", "RCPT TO:<cy@example.test>",
                                      "RCPT TO:<dee@example.test>", "DATA", "QUIT", "<closed>"}));
  Json info = peer.messageInfo(1);
  EXPECT_EQ(info.member("mail_from")->text, "web@example.test");
  EXPECT_EQ(texts(*info.member("rcpt_tos")),
            (std::vector<std::string>{"ann@example.test", "bob@example.test", "cy@example.test", "dee@example.test"}));
  EXPECT_EQ(info.member("helo")->text, "web.example.test");
  EXPECT_EQ(texts(*info.member("login")), (std::vector<std::string>{"webuser", "Secret-Pass"}));
  // Blind copies stay out of the header; the addresses there keep their case.
  std::string bytes = peer.messageBytes(1);
  EXPECT_EQ(bytes.find("dee@"), std::string::npos);
  EXPECT_NE(bytes.find("To: Ann@Example.test, \r\n\tbob@example.test, \r\n\tann@example.test\r\n"), std::string::npos)
      << bytes;
  EXPECT_NE(bytes.find("CC: Cy@example.test\r\n"), std::string::npos);

  auto events = eventsSince(mark);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].first, 4);
  EXPECT_EQ(events[0].second, sent);
  // The password reaches the AUTH exchange only.
  EXPECT_EQ(testsupport::ReadBytes(installation() + "/logs/events.log").find("Secret-Pass"), std::string::npos);
}

TEST(SendMessage, HeloNamesRecipientLimitAndMultilineReplies) {
  Peer peer("multiline");
  char computer[200];
  GetLocalComputerName(computer);
  const char* smtpKey = "SOFTWARE\\Zelvane\\Zelvane\\connectors\\smtp";
  struct Case {
    const char* localDomainName;
    const char* setting;  // nullptr: none
    std::string helo;
  };
  const std::vector<Case> cases = {
      {"own.example.test", "configured.example.test", "HELO own.example.test"},
      {"", "configured.example.test", "HELO configured.example.test"},
      {"", nullptr, std::string("HELO ") + computer},
  };
  int connections = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.helo);
    if (c.setting != nullptr)
      zv::reg::setString(zv::reg::Hive::LocalMachine, smtpKey, "Local Domain Name", c.setting);
    else
      zv::reg::deleteValue(zv::reg::Hive::LocalMachine, smtpKey, "Local Domain Name");
    ObjectRef message = messageFor(peer);
    put(message, "LocalDomainName", c.localDomainName);
    Outcome outcome = send(message);
    EXPECT_EQ(outcome.result, -1) << outcome.description;
    std::vector<std::string> lines = peer.closedTranscript(++connections);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), c.helo), 1);
    // The Message-ID names the same host.
    std::string host = c.helo.substr(5);
    bool idFound = false;
    for (const std::string& line : lines)
      if (line.rfind("Message-ID: <", 0) == 0 && line.size() > host.size() + 2 &&
          line.compare(line.size() - host.size() - 2, host.size() + 2, "@" + host + ">") == 0)
        idFound = true;
    EXPECT_TRUE(idFound);
  }
  zv::reg::deleteValue(zv::reg::Hive::LocalMachine, smtpKey, "Local Domain Name");

  // Sixty distinct addresses: the first fifty are sent.
  ObjectRef message = messageFor(peer);
  std::string to;
  for (int i = 1; i <= 60; ++i) to += (i > 1 ? ";" : "") + std::string("user") + std::to_string(i) + "@example.test";
  put(message, "MailTo", to);
  EXPECT_EQ(send(message).result, -1);
  EXPECT_EQ(get(message, "ErrorString").toText(),
            "Sent email to (127.0.0.1) Msg From: web@example.test Msg To: user50@example.test");
  std::vector<std::string> lines = peer.closedTranscript(++connections);
  std::vector<std::string> rcpts;
  bool afterLast = false;
  for (const std::string& line : commandsOf(lines)) {
    if (line.rfind("HELO", 0) == 0) {
      rcpts.clear();
      afterLast = true;
    }
    if (afterLast && line.rfind("RCPT TO:", 0) == 0) rcpts.push_back(line);
  }
  ASSERT_EQ(rcpts.size(), 50u);
  EXPECT_EQ(rcpts.front(), "RCPT TO:<user1@example.test>");
  EXPECT_EQ(rcpts.back(), "RCPT TO:<user50@example.test>");
}

// Each row of the body table, stored by the server and read back by a MIME
// parser: no defects, the parts in order, attachments decoded to the files'
// bytes.
TEST(SendMessage, StoredMessagesAreWellFormedMime) {
  Peer peer("store");
  const std::string folder = installation() + "/files";
  const std::string binary = std::string("\x00\x01\xff binary\r\n.\r\nend", 18) + std::string(300, 'x');
  testsupport::WriteBytes(folder + "/one.bin", binary);
  testsupport::WriteBytes(folder + "/two.txt", "second file\n");
  const std::string html = "<p>Hello<br>web&nbsp;page</p>";
  struct Case {
    const char* what;
    const char* contentType;
    bool mimeEncode;
    bool single;
    bool listed;
    bool multipart;
    std::vector<std::string> types;
  };
  const std::vector<Case> cases = {
      {"plain", "", false, false, false, false, {"text/plain"}},
      {"HTML", "text/html", false, false, false, true, {"multipart/alternative", "text/plain", "text/html"}},
      {"MIME-encoded", "", true, false, false, true, {"multipart/mixed", "text/plain"}},
      {"single attachment", "", false, true, false, true,
       {"multipart/mixed", "text/plain", "application/octet-stream"}},
      {"single attachment, HTML", "text/html;", false, true, false, true,
       {"multipart/mixed", "multipart/alternative", "text/plain", "text/html", "application/octet-stream"}},
      {"listed attachments", "", false, true, true, true,
       {"multipart/mixed", "text/plain", "application/octet-stream", "application/octet-stream"}},
      {"listed attachments, HTML", "text/html", false, false, true, true,
       {"multipart/mixed", "multipart/alternative", "text/plain", "text/html", "application/octet-stream",
        "application/octet-stream"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ObjectRef message = messageFor(peer);
    put(message, "ContentType", c.contentType);
    put(message, "MIMEEncode", Variant::boolean(c.mimeEncode));
    bool isHtml = std::string(c.contentType).rfind("text/html", 0) == 0;
    put(message, "MessageBody", isHtml ? html : "Body text");
    if (c.single) {
      put(message, "AttachmentFileName", folder + "/one.bin");
      put(message, "Attachmentname", "shown.bin");
    }
    if (c.listed) {
      call(message, "AddAttachment", {Variant::text(folder + "/one.bin"), Variant::text("")});
      call(message, "AddAttachment", {Variant::text(folder + "/two.txt"), Variant::text("named.txt")});
    }
    Outcome outcome = send(message);
    ASSERT_EQ(outcome.result, -1) << outcome.source << ": " << outcome.description;
    Json info = peer.messageInfo(++n);
    const Json& mime = *info.member("mime");
    EXPECT_EQ(mime.member("multipart")->boolean, c.multipart);
    EXPECT_TRUE(mime.member("defects")->items.empty()) << zv::automation::writeJson(mime);
    std::vector<std::string> types;
    for (const Json& part : mime.member("parts")->items) types.push_back(part.member("type")->text);
    EXPECT_EQ(types, c.types);
    for (const Json& part : mime.member("parts")->items) {
      const std::string type = part.member("type")->text;
      const std::string payload = part.member("payload") ? part.member("payload")->text : "";
      const Json* filename = part.member("filename");
      if (type == "text/plain") {
        EXPECT_EQ(payload.substr(0, payload.find_last_not_of("\r\n") + 1), isHtml ? "Hello\r\nweb page" : "Body text");
      } else if (type == "text/html") {
        EXPECT_EQ(payload.substr(0, html.size()), html);
      } else if (type == "application/octet-stream") {
        ASSERT_EQ(filename->kind, Json::Kind::String);
        if (filename->text == "two.txt" || filename->text == "named.txt") {
          EXPECT_EQ(filename->text, "named.txt");
          EXPECT_EQ(payload, "second file\n");
        } else {
          EXPECT_EQ(filename->text, c.listed ? "one.bin" : "shown.bin");
          // The payload comes back as latin-1 text of the bytes.
          std::string bytes;
          for (size_t i = 0; i < payload.size(); ++i) {
            unsigned char ch = static_cast<unsigned char>(payload[i]);
            if (ch == 0xC3 && i + 1 < payload.size()) {
              bytes += static_cast<char>(0xC0 | (static_cast<unsigned char>(payload[++i]) & 0x3F));
            } else if (ch == 0xC2 && i + 1 < payload.size()) {
              bytes += payload[++i];
            } else {
              bytes += payload[i];
            }
          }
          EXPECT_EQ(bytes, binary);
        }
      }
    }
    EXPECT_FALSE(headerValue(info, "Date").empty());
    EXPECT_EQ(headerValue(info, "X-Mailer"), "Zelvane");
    EXPECT_EQ(headerValue(info, "From"), "<web@example.test>");
  }
}

TEST(SendMessage, AddedHeadersDisplayNamesAndBodyLines) {
  Peer peer("store");
  ObjectRef message = messageFor(peer);
  put(message, "MailFromDisplayName", "Web Page");
  put(message, "MailTo", "ann@example.test;bob@example.test");
  put(message, "MailToDisplayName", "Ann Example");
  call(message, "AddHeader", {Variant::text("X-Mailer: Own mailer")});
  call(message, "AddHeader", {Variant::text("Message-ID: <own@example.test>")});
  call(message, "AddHeader", {Variant::text("X-Folded: first\r\n\tsecond")});
  // A lone dot, a bare LF, a bare CR and a line that would be a command.
  put(message, "MessageBody", "line one\n.\nQUIT\rlast .\r\n..two");
  ASSERT_EQ(send(message).result, -1);
  Json info = peer.messageInfo(1);
  EXPECT_EQ(headerValue(info, "X-Mailer"), "Own mailer");
  EXPECT_EQ(headerValue(info, "Message-ID"), "<own@example.test>");
  EXPECT_EQ(headerValue(info, "From"), "\"Web Page\" <web@example.test>");
  std::string bytes = peer.messageBytes(1);
  EXPECT_NE(bytes.find("To: \"Ann Example\" <ann@example.test>, \r\n\tbob@example.test\r\n"), std::string::npos);
  EXPECT_EQ(bytes.find("X-Mailer: Zelvane"), std::string::npos);
  EXPECT_NE(bytes.find("X-Folded: first\r\n\tsecond\r\n"), std::string::npos);
  EXPECT_EQ(bytes.substr(bytes.find("\r\n\r\n") + 4), "line one\r\n.\r\nQUIT\r\nlast .\r\n..two\r\n");
  // On the wire the dot lines were doubled and the message arrived whole.
  std::vector<std::string> lines = peer.closedTranscript();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), ".."), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "...two"), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "QUIT"), 2);  // the body line and the command
}

struct ShortReplyWait {
  ShortReplyWait() { setenv("ZELVANE_SMTP_REPLY_WAIT_MS", "1000", 1); }
  ~ShortReplyWait() { unsetenv("ZELVANE_SMTP_REPLY_WAIT_MS"); }
};

TEST(SendMessage, FailuresOfTheConversation) {
  const std::string from = " Msg From: web@example.test Msg To: ann@example.test";
  const std::string failed = "Failed to send email to (127.0.0.1)" + from +
                             ". For more information, please check your SMTP Debug and Activity Logs";
  struct Case {
    const char* mode;
    const char* to;
    bool shortWait;
    std::optional<int32_t> result;
    int32_t number;
    const char* source;
    std::string description;
    std::string errorString;  // "" when left as it was
    std::vector<std::pair<int, std::string>> events;
    const char* lastCommand;  // the last line the peer saw before QUIT or the end
  };
  const std::string unreachable = "SMTP Server is not contactable for domain: 127.0.0.1";
  const std::vector<Case> cases = {
      {"greet421", "ann@example.test", false, -1, 0, "", "", unreachable, {{1, unreachable}}, nullptr},
      {"silent", "ann@example.test", true, -1, 0, "", "", unreachable, {{1, unreachable}}, nullptr},
      {"auth-refused", "ann@example.test", false, std::nullopt, errorNumber(2010), "AUTH",
       "Could not Authenticate against remote host; Server returned: 504", "", {}, "AUTH LOGIN d2VidXNlcg=="},
      {"mail-refused", "ann@example.test", false, std::nullopt, errorNumber(2010), "MAIL",
       "Invalid Sender Address (web@example.test); Server returned: 501", "", {}, "MAIL FROM:<web@example.test>"},
      {"scripted", "refuse1@example.test;Refuse2@example.test", false, std::nullopt, errorNumber(2011), "RCPT",
       "Could not sent to any valid recipients", "",
       {{4, "Recipient failed to server (127.0.0.1) Msg From: web@example.test Msg To: refuse1@example.test"},
        {4, "Recipient failed to server (127.0.0.1) Msg From: web@example.test Msg To: refuse2@example.test"}},
       "RCPT TO:<refuse2@example.test>"},
      {"no354", "ann@example.test", false, 0, 0, "", "", failed, {{4, failed}}, "DATA"},
      {"data-refused", "ann@example.test", false, -1, 0, "", "", failed, {{4, failed}}, "."},
      {"no-end-reply", "ann@example.test", false, 0, 0, "", "", failed, {{4, failed}}, "."},
      {"scripted", "refuse1@example.test;ann@example.test", false, -1, 0, "", "",
       "Sent email to (127.0.0.1)" + from,
       {{4, "Recipient failed to server (127.0.0.1) Msg From: web@example.test Msg To: refuse1@example.test"},
        {4, "Sent email to (127.0.0.1)" + from}},
       "."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + c.to);
    Peer peer(c.mode);
    ObjectRef message = messageFor(peer);
    put(message, "MailTo", c.to);
    put(message, "ErrorString", "as it was");
    put(message, "AuthenticationMode", Variant::longValue(1));
    put(message, "UserName", "webuser");
    put(message, "Password", "Secret-Pass");
    size_t mark = eventMark();
    Outcome outcome;
    {
      std::optional<ShortReplyWait> shortWait;
      if (c.shortWait) shortWait.emplace();
      outcome = send(message);
    }
    EXPECT_EQ(outcome.result, c.result);
    EXPECT_EQ(outcome.number, c.number);
    EXPECT_EQ(outcome.source, c.source);
    EXPECT_EQ(outcome.description, c.description);
    EXPECT_EQ(get(message, "ErrorString").toText(), c.errorString.empty() ? "as it was" : c.errorString);
    EXPECT_EQ(eventsSince(mark), c.events);
    std::vector<std::string> commands = peer.closedTranscript();
    const bool passwordSent = c.lastCommand != nullptr && std::string(c.mode) != "auth-refused";
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "U2VjcmV0LVBhc3M="), passwordSent ? 1 : 0);
    if (c.lastCommand == nullptr) {
      EXPECT_EQ(commands, (std::vector<std::string>{"<closed>"}));
      continue;
    }
    ASSERT_GE(commands.size(), 2u);
    size_t end = commands.size() - 1;  // "<closed>"
    if (commands[end - 1] == "QUIT") --end;
    EXPECT_EQ(commands[end - 1], c.lastCommand);
  }
}

TEST(SendMessage, ErrorsRaisedBeforeConnecting) {
  Peer peer("scripted");
  struct Case {
    const char* what;
    const char* property;
    std::string value;
    int32_t number;
    const char* description;
  };
  const char* invalid = "Invalid characters in address or header";
  const std::vector<Case> cases = {
      {"no sender", "MailFrom", "", errorNumber(2001), "No From: address given"},
      {"no recipient", "MailTo", "", errorNumber(2002), "No To: address given"},
      {"command in the sender", "MailFrom", "web@example.test>\r\nRCPT TO:<x@example.test", errorNumber(2006),
       invalid},
      {"angle bracket in a recipient", "MailTo", "ann@example.test>", errorNumber(2006), invalid},
      {"line end in a copy recipient", "MailCC", "cy@example.test\nDATA", errorNumber(2006), invalid},
      {"angle bracket in a blind copy", "MailBCC", "<dee@example.test", errorNumber(2006), invalid},
      {"header in the subject", "Subject", "Hi\r\nBcc: x@example.test", errorNumber(2006), invalid},
      {"line end in a display name", "MailToDisplayName", "Ann\nX: y", errorNumber(2006), invalid},
      {"line end in the sender name", "MailFromDisplayName", "Web\r", errorNumber(2006), invalid},
      {"NUL in the HELO name", "LocalDomainName", std::string("web\0x", 5), errorNumber(2006), invalid},
      {"line end in the attachment name", "Attachmentname", "a\r\nX: y", errorNumber(2006), invalid},
      {"line end in the content type", "ContentType", "text/plain\r\nX: y", errorNumber(2006), invalid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ObjectRef message = messageFor(peer);
    put(message, "ErrorString", "as it was");
    put(message, c.property, Variant::text(c.value));
    size_t mark = eventMark();
    Outcome outcome = send(message);
    EXPECT_FALSE(outcome.result.has_value());
    EXPECT_EQ(outcome.number, c.number);
    EXPECT_EQ(outcome.source, "SendMessage");
    EXPECT_EQ(outcome.description, c.description);
    EXPECT_EQ(get(message, "ErrorString").toText(), "as it was");
    EXPECT_TRUE(eventsSince(mark).empty());
  }
  // AddHeader takes one header line, folded or not.
  ObjectRef message = messageFor(peer);
  for (const char* header : {"X-A: 1\r\nBcc: x@example.test", "X-A: 1\nX-B: 2", "X-A: 1\r\n", "X-A: 1\r"}) {
    SCOPED_TRACE(header);
    try {
      call(message, "AddHeader", {Variant::text(header)});
      ADD_FAILURE() << "taken";
    } catch (const zv::automation::AutomationError& e) {
      EXPECT_EQ(e.info().number, errorNumber(2006));
      EXPECT_EQ(e.info().description, invalid);
    }
  }
  // Nothing reached the peer; a message sent now carries none of it.
  ASSERT_EQ(send(message).result, -1);
  std::vector<std::string> lines = peer.closedTranscript();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "<closed>"), 1);
  for (const std::string& line : lines) EXPECT_EQ(line.find("X-A"), std::string::npos) << line;

  // A server nobody listens on.
  ObjectRef refused = newMessage();
  put(refused, "Server", "127.0.0.1");
  put(refused, "ServerPort", Variant::longValue(testsupport::FreePort()));
  put(refused, "MailFrom", "web@example.test");
  put(refused, "MailTo", "ann@example.test");
  Outcome outcome = send(refused);
  EXPECT_EQ(outcome.number, errorNumber(2004));
  EXPECT_EQ(outcome.source, "SMTPConnect");
  EXPECT_EQ(outcome.description, "Windows Sockets error 10061");
  EXPECT_EQ(get(refused, "ErrorString").toText(), "Failed to connect to mail server: Windows Sockets error 10061");
}

TEST(MailMessageObject, PropertiesDefaultsAndSmallMethods) {
  ObjectRef message = newMessage();
  struct Initial {
    const char* name;
    Variant value;
  };
  const std::vector<Initial> initial = {{"MailTo", Variant::text("")}, {"ServerPort", Variant::longValue(0)},
                                        {"NoEventLog", Variant::boolean(false)}, {"HTML", Variant::boolean(false)},
                                        {"AuthenticationMode", Variant::longValue(0)}, {"Password", Variant::text("")}};
  for (const Initial& i : initial) EXPECT_EQ(get(message, i.name), i.value) << i.name;

  put(message, "MailTo", "ann@example.test");
  put(message, "MessageBodyPlain", "plain");
  put(message, "Postoffice", "sales");
  put(message, "Mailbox", "ann");
  put(message, "MailboxPassword", "kept");
  put(message, "HTML", Variant::boolean(true));
  put(message, "MIMEEncode", Variant::boolean(true));
  put(message, "AuthenticationMode", Variant::longValue(1));
  call(message, "SetDefault");
  const std::vector<Initial> reset = {
      {"MailTo", Variant::text("")},          {"ServerPort", Variant::longValue(25)},
      {"NoEventLog", Variant::boolean(true)}, {"AuthenticationMode", Variant::longValue(0)},
      {"MIMEEncode", Variant::boolean(false)}, {"MessageBodyPlain", Variant::text("plain")},
      {"Postoffice", Variant::text("sales")}, {"Mailbox", Variant::text("ann")},
      {"MailboxPassword", Variant::text("kept")}, {"HTML", Variant::boolean(true)}};
  for (const Initial& i : reset) EXPECT_EQ(get(message, i.name), i.value) << i.name;

  try {
    call(message, "AddAttachment", {Variant::text("  "), Variant::text("x")});
    ADD_FAILURE() << "a blank file name was taken";
  } catch (const zv::automation::AutomationError&) {
    EXPECT_EQ(get(message, "ErrorString").toText(), "You must specify a filename for the attachment.");
  }
  std::string bytes(60, 'a');
  std::string encoded = call(message, "EncodeByteArr", {Variant::text(bytes)}).toText();
  EXPECT_EQ(encoded.size(), 76u + 2u + 4u);
  EXPECT_EQ(encoded.substr(76, 2), "\r\n");
}

}  // namespace
}  // namespace webmailtest
