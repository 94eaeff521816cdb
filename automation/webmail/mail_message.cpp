#include "automation/webmail/mail_message.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "automation/webmail/attachment_policy.h"
#include "automation/webmail/message_text.h"
#include "common/clock.h"
#include "common/item_names.h"
#include "common/mail_text_routines.h"
#include "common/smtp_message_client.h"
#include "platform/eventlog.h"
#include "platform/registry.h"

namespace zv::webmail {
namespace {

using automation::AutomationError;
using automation::AutomationObject;
using automation::MemberTable;
using automation::Parameter;
using automation::Variant;
using Type = Variant::Type;
using smtpclient::kErrorBase;

constexpr char kSmtpKey[] = "SOFTWARE\\Zelvane\\Zelvane\\connectors\\smtp";
constexpr char kInvalidCharacters[] = "Invalid characters in address or header";

struct Properties {
  std::string mailToDisplayName, mailTo, mailCCDisplayName, mailCC, mailBCC, mailFromDisplayName, mailFrom;
  std::string subject, messageBody, messageBodyPlain, errorString, contentType, attachmentFileName,
      attachmentName, server;
  int32_t serverPort = 0;
  bool noEventLog = false;
  int32_t authenticationMode = 0;
  std::string userName, password;
  bool mimeEncode = false;
  bool html = false;
  std::string localDomainName, postoffice, mailbox, mailboxPassword;
};

class MailMessage : public AutomationObject {
 public:
  explicit MailMessage(const MemberTable& table) : AutomationObject(kProgId, table) {}
  Properties p;
  std::string extraHeaders;
  std::vector<ListedAttachment> attachments;
};

MailMessage& self(AutomationObject& o) { return static_cast<MailMessage&>(o); }

[[noreturn]] void fail(int32_t offset, const char* source, const std::string& description) {
  throw AutomationError(kErrorBase + offset, source, description);
}

void logEvent(const std::string& text, uint16_t type) {
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  char stamp[64];
  strftime(stamp, sizeof stamp, "%m/%d/%Y %H:%M:%S", &local);
  eventlog::write(type, kEventSource, 0, {std::string(stamp) + " - " + text});
}

bool hasLineBreakOrNul(const std::string& s) { return s.find_first_of(std::string("\r\n\0", 3)) != std::string::npos; }

bool badAddressList(const std::string& list) {
  return hasLineBreakOrNul(list) || list.find_first_of("<>") != std::string::npos;
}

// One header line; a line end is allowed only as folding (CR LF, then a
// blank or TAB).
bool isOneHeaderLine(const std::string& header) {
  for (size_t i = 0; i < header.size(); ++i) {
    char c = header[i];
    if (c == '\0') return false;
    if (c == '\n') return false;
    if (c == '\r') {
      if (i + 2 >= header.size() || header[i + 1] != '\n' || (header[i + 2] != ' ' && header[i + 2] != '\t'))
        return false;
      ++i;
    }
  }
  return true;
}

// Nothing that reaches a header or a command may end its line.
bool headersAreSafe(const MailMessage& m) {
  const Properties& p = m.p;
  for (const std::string* list : {&p.mailFrom, &p.mailTo, &p.mailCC, &p.mailBCC})
    if (badAddressList(*list)) return false;
  for (const std::string* text : {&p.mailFromDisplayName, &p.mailToDisplayName, &p.mailCCDisplayName, &p.subject,
                                  &p.attachmentName, &p.localDomainName, &p.contentType})
    if (hasLineBreakOrNul(*text)) return false;
  for (const ListedAttachment& a : m.attachments)
    if (hasLineBreakOrNul(a.name)) return false;
  return true;
}

std::string heloDomain(const Properties& p) {
  if (!p.localDomainName.empty()) return p.localDomainName;
  std::string configured = reg::getString(reg::Hive::LocalMachine, kSmtpKey, "Local Domain Name").value_or("");
  if (!configured.empty() && !hasLineBreakOrNul(configured)) return configured;
  char name[200];
  GetLocalComputerName(name);
  return name;
}

std::string encodeFromFile(const std::string& path) {
  FILE* file = fopen(path.c_str(), "rb");
  if (file == nullptr) fail(1000, "Message.EncodeFromFile", std::string(strerror(errno)));
  std::vector<uint8_t> bytes;
  uint8_t buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  bool failed = ferror(file) != 0;
  int error = errno;
  fclose(file);
  if (failed) fail(1000, "Message.EncodeFromFile", std::string(strerror(error)));
  if (bytes.empty()) fail(1000, "Message.EncodeFromFile", "The attachment file is empty");
  return mailtext::base64Lines(bytes.data(), bytes.size());
}

std::chrono::milliseconds replyWait() {
  const char* text = getenv(kReplyWaitVariable);
  if (text != nullptr && *text != '\0') {
    long ms = strtol(text, nullptr, 10);
    if (ms > 0) return std::chrono::milliseconds(ms);
  }
  return std::chrono::seconds(60);
}

bool among(const std::string& code, std::initializer_list<const char*> codes) {
  for (const char* c : codes)
    if (code == c) return true;
  return false;
}

std::string left50(const std::string& s) { return s.substr(0, 50); }

void checkAttachmentPolicy(MailMessage& m) {
  std::vector<std::string> paths;
  for (const ListedAttachment& a : m.attachments) paths.push_back(a.path);
  if (!m.p.attachmentFileName.empty()) paths.push_back(m.p.attachmentFileName);
  if (paths.empty()) return;
  if (preventParentPaths())
    for (const std::string& path : paths)
      if (path.find("..") != std::string::npos) fail(2005, "SendMessage", "Cannot use parent paths for attachments");
  if (!pathsPermitted(attachmentFolder(m.p.postoffice, m.p.mailbox), paths))
    fail(2005, "SendMessage", "Attachment not in permitted path");
  if (!attachmentsAllowed()) fail(2004, "SendMessage", "Attachment specified but attachments have been blocked");
}

int32_t sendMessage(MailMessage& m) {
  Properties& p = m.p;
  if (p.mailFrom.empty()) fail(2001, "SendMessage", "No From: address given");
  if (p.mailTo.empty()) fail(2002, "SendMessage", "No To: address given");
  if (!headersAreSafe(m)) fail(2006, "SendMessage", kInvalidCharacters);
  checkAttachmentPolicy(m);

  MessageContent content;
  content.mailFrom = p.mailFrom;
  content.mailFromDisplayName = p.mailFromDisplayName;
  content.mailTo = p.mailTo;
  content.mailToDisplayName = p.mailToDisplayName;
  content.mailCC = p.mailCC;
  content.mailCCDisplayName = p.mailCCDisplayName;
  content.subject = p.subject;
  content.messageBody = p.messageBody;
  content.messageBodyPlain = p.messageBodyPlain;
  content.contentType = p.contentType;
  content.attachmentFileName = p.attachmentFileName;
  content.attachmentName = p.attachmentName;
  content.attachments = m.attachments;
  content.mimeEncode = p.mimeEncode;
  content.extraHeaders = m.extraHeaders;
  content.heloDomain = heloDomain(p);

  // The files are read before anything is sent, so an unreadable one ends
  // the call with nothing on the wire.
  std::vector<std::pair<std::string, std::string>> encoded;
  auto encodeOnce = [&](const std::string& path) {
    for (const auto& e : encoded)
      if (e.first == path) return;
    encoded.emplace_back(path, encodeFromFile(path));
  };
  if (!m.attachments.empty())
    for (const ListedAttachment& a : m.attachments) encodeOnce(a.path);
  else if (!p.attachmentFileName.empty())
    encodeOnce(p.attachmentFileName);
  FileEncoder encoder = [&](const std::string& path) {
    for (const auto& e : encoded)
      if (e.first == path) return e.second;
    return encodeFromFile(path);
  };

  std::string boundary;
  char* date = GetRFC822Date();
  char idName[40] = "";
  NewMessageFileName(idName);
  std::string header = buildHeader(content, boundary, date != nullptr ? date : "", idName);
  free(date);

  std::string joined;
  for (const std::string* list : {&p.mailTo, &p.mailCC, &p.mailBCC}) {
    if (list->empty()) continue;
    if (!joined.empty()) joined += ';';
    joined += *list;
  }
  std::vector<std::string> recipients = mailtext::uniqueAddresses(joined);
  if (recipients.size() > 50) recipients.resize(50);

  const std::string server = p.server.empty() ? "localhost" : p.server;
  smtpclient::Connection connection(replyWait());
  try {
    if (connection.connect(server, p.serverPort) != "220") {
      std::string text = "SMTP Server is not contactable for domain: " + server;
      logEvent(text, eventlog::EVENTLOG_ERROR_TYPE);
      p.errorString = text;
      connection.disconnect();
      return -1;
    }
    connection.command("HELO " + content.heloDomain, "250,500,501,502,504,421");

    if (p.authenticationMode == 1 && !p.userName.empty() && !p.password.empty()) {
      std::string code =
          connection.command("AUTH LOGIN " + mailtext::base64Text(p.userName), "334,235,500,501,504,421");
      // The password goes only to a server that asked for it.
      if (code == "334") code = connection.command(mailtext::base64Text(p.password), "235,500,501,504,421");
      if (code != "235" && code != "334") {
        connection.disconnect();
        fail(2010, "AUTH", "Could not Authenticate against remote host; Server returned: " + code);
      }
    }

    std::string code = connection.command("MAIL FROM:<" + p.mailFrom + ">", "250,552,451,452,500,501,421");
    if (code.empty() || among(code, {"552", "451", "452", "500", "501", "421"})) {
      connection.disconnect();
      fail(2010, "MAIL", "Invalid Sender Address (" + p.mailFrom + "); Server returned: " + code);
    }

    int accepted = 0;
    std::string lastRecipient;
    for (const std::string& recipient : recipients) {
      lastRecipient = recipient;
      std::string reply =
          connection.command("RCPT TO:<" + recipient + ">", "250,251,550,551,552,553,450,451,452,500,501,503,421");
      if (reply.empty() ||
          among(reply, {"550", "551", "552", "553", "450", "451", "452", "500", "501", "503", "421"})) {
        logEvent("Recipient failed to server (" + server + ") Msg From: " + left50(p.mailFrom) +
                     " Msg To: " + left50(recipient),
                 eventlog::EVENTLOG_INFORMATION_TYPE);
        continue;
      }
      ++accepted;
    }
    if (accepted == 0) {
      connection.disconnect();
      fail(2011, "RCPT", "Could not sent to any valid recipients");
    }

    std::string dataCode = connection.command("DATA", "354,250,500,501,503,552,554,451,452");
    std::string endCode;
    if (dataCode == "354") {
      std::string inner = mailtext::newMimeBoundary();
      if (boundary.empty()) boundary = mailtext::newMimeBoundary();
      std::string text = mailtext::smtpTransparent(header + buildBody(content, boundary, inner, encoder)) + ".\r\n";
      endCode = connection.sendText(text, "250,451,554,500,501,503,421,552,452", "DATA");
    }
    std::string pieces = "(" + server + ") Msg From: " + left50(p.mailFrom) + " Msg To: " + left50(lastRecipient);
    int32_t result = -1;
    connection.command("QUIT", "");
    if (endCode == "250") {
      p.errorString = "Sent email to " + pieces;
    } else {
      p.errorString = "Failed to send email to " + pieces +
                      ". For more information, please check your SMTP Debug and Activity Logs";
      if (endCode.empty()) result = 0;
    }
    logEvent(p.errorString, eventlog::EVENTLOG_INFORMATION_TYPE);
    connection.disconnect();
    return result;
  } catch (const smtpclient::SmtpError& e) {
    p.errorString = e.errorString;
    connection.disconnect();
    throw AutomationError(e.number, e.source, e.description);
  }
}

void setDefault(MailMessage& m) {
  Properties& p = m.p;
  Properties fresh;
  fresh.serverPort = 25;
  fresh.noEventLog = true;
  fresh.messageBodyPlain = p.messageBodyPlain;
  fresh.postoffice = p.postoffice;
  fresh.mailbox = p.mailbox;
  fresh.mailboxPassword = p.mailboxPassword;
  fresh.html = p.html;
  p = fresh;
  m.extraHeaders.clear();
  m.attachments.clear();
}

template <typename Field>
void textProperty(MemberTable& t, const char* name, Field field) {
  t.property(
      name, Type::String, [field](AutomationObject& o) { return Variant::text(self(o).p.*field); },
      [field](AutomationObject& o, const Variant& v) { self(o).p.*field = v.rawText(); });
}

const MemberTable& messageMembers() {
  static const MemberTable table = [] {
    MemberTable t;
    textProperty(t, "MailToDisplayName", &Properties::mailToDisplayName);
    textProperty(t, "MailTo", &Properties::mailTo);
    textProperty(t, "MailCCDisplayName", &Properties::mailCCDisplayName);
    textProperty(t, "MailCC", &Properties::mailCC);
    textProperty(t, "MailBCC", &Properties::mailBCC);
    textProperty(t, "MailFromDisplayName", &Properties::mailFromDisplayName);
    textProperty(t, "MailFrom", &Properties::mailFrom);
    textProperty(t, "Subject", &Properties::subject);
    textProperty(t, "MessageBody", &Properties::messageBody);
    textProperty(t, "MessageBodyPlain", &Properties::messageBodyPlain);
    textProperty(t, "ErrorString", &Properties::errorString);
    textProperty(t, "ContentType", &Properties::contentType);
    textProperty(t, "AttachmentFileName", &Properties::attachmentFileName);
    textProperty(t, "Attachmentname", &Properties::attachmentName);
    textProperty(t, "Server", &Properties::server);
    auto longProperty = [&t](const char* name, int32_t Properties::*field) {
      t.property(
          name, Type::Long, [field](AutomationObject& o) { return Variant::longValue(self(o).p.*field); },
          [field](AutomationObject& o, const Variant& v) { self(o).p.*field = v.rawNumber(); });
    };
    auto boolProperty = [&t](const char* name, bool Properties::*field) {
      t.property(
          name, Type::Boolean, [field](AutomationObject& o) { return Variant::boolean(self(o).p.*field); },
          [field](AutomationObject& o, const Variant& v) { self(o).p.*field = v.rawBool(); });
    };
    longProperty("ServerPort", &Properties::serverPort);
    boolProperty("NoEventLog", &Properties::noEventLog);
    longProperty("AuthenticationMode", &Properties::authenticationMode);
    textProperty(t, "UserName", &Properties::userName);
    textProperty(t, "Password", &Properties::password);
    boolProperty("MIMEEncode", &Properties::mimeEncode);
    boolProperty("HTML", &Properties::html);
    textProperty(t, "LocalDomainName", &Properties::localDomainName);
    textProperty(t, "Postoffice", &Properties::postoffice);
    textProperty(t, "Mailbox", &Properties::mailbox);
    textProperty(t, "MailboxPassword", &Properties::mailboxPassword);

    t.method("SendMessage", {}, [](AutomationObject& o, std::vector<Variant>&) {
      return Variant::longValue(sendMessage(self(o)));
    });
    t.method("AddHeader", {{"sHeader", Type::String, false, false, {}}}, [](AutomationObject& o, std::vector<Variant>& args) {
      const std::string& header = args[0].rawText();
      if (!header.empty()) {
        if (!isOneHeaderLine(header)) fail(2006, "SendMessage", kInvalidCharacters);
        self(o).extraHeaders += header + "\r\n";
      }
      return Variant();
    });
    t.method("ClearHeaders", {}, [](AutomationObject& o, std::vector<Variant>&) {
      self(o).extraHeaders.clear();
      return Variant();
    });
    t.method("AddAttachment", {{"Filename", Type::String, false, false, {}}, {"Attachmentname", Type::String, false, true, Variant::text("")}},
             [](AutomationObject& o, std::vector<Variant>& args) {
               MailMessage& m = self(o);
               std::string path = args[0].rawText();
               if (path.find_first_not_of(' ') == std::string::npos) {
                 m.p.errorString = "You must specify a filename for the attachment.";
                 throw AutomationError(automation::kInvalidArgument, kProgId, m.p.errorString);
               }
               std::string name = args[1].rawText();
               if (name.find_first_not_of(' ') == std::string::npos) {
                 size_t slash = path.find_last_of("/\\");
                 name = slash == std::string::npos ? path : path.substr(slash + 1);
               }
               m.attachments.push_back({path, name});
               return Variant();
             });
    t.method("ClearAttachments", {}, [](AutomationObject& o, std::vector<Variant>&) {
      self(o).attachments.clear();
      return Variant();
    });
    t.method("SetDefault", {}, [](AutomationObject& o, std::vector<Variant>&) {
      setDefault(self(o));
      return Variant();
    });
    // The script's byte array arrives as a text of those bytes.
    t.method("EncodeByteArr", {{"bytInput", Type::String, false, false, {}}}, [](AutomationObject&, std::vector<Variant>& args) {
      const std::string& bytes = args[0].rawText();
      return Variant::text(mailtext::base64Lines(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    });
    return t;
  }();
  return table;
}

}  // namespace

automation::Dispatch* newMessage() { return new MailMessage(messageMembers()); }

}  // namespace zv::webmail
