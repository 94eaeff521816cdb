#include "common/mail_message.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "common/charset.h"
#include "common/clock.h"
#include "common/mail_text_routines.h"
#include "common/settings/tables/root.h"
#include "common/settings/tables/smtp.h"
#include "common/smtp_message_client.h"
#include "platform/eventlog.h"

namespace zv::mail {
namespace {

[[noreturn]] void fail(int32_t offset, const char* source, const std::string& description) {
  throw MailError(kErrorBase + offset, source, description);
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
    if (c == '\0' || c == '\n') return false;
    if (c == '\r') {
      if (i + 2 >= header.size() || header[i + 1] != '\n' || (header[i + 2] != ' ' && header[i + 2] != '\t'))
        return false;
      ++i;
    }
  }
  return true;
}

// Nothing that reaches a header or a command may end its line.
bool headersAreSafe(const MessageProperties& p, const std::vector<ListedAttachment>& attachments) {
  for (const std::string* list : {&p.mailFrom, &p.mailTo, &p.mailCC, &p.mailBCC})
    if (badAddressList(*list)) return false;
  for (const std::string* text : {&p.mailFromDisplayName, &p.mailToDisplayName, &p.mailCCDisplayName, &p.subject,
                                  &p.attachmentName, &p.localDomainName, &p.contentType})
    if (hasLineBreakOrNul(*text)) return false;
  for (const ListedAttachment& a : attachments)
    if (hasLineBreakOrNul(a.name)) return false;
  return true;
}

// A setting that would end the HELO line or a header counts as missing.
std::string settingText(const zv::settings::Setting& setting) {
  std::string value = zv::settings::readText(setting);
  return hasLineBreakOrNul(value) ? std::string() : value;
}

std::string computerName() {
  char name[200] = "";
  GetLocalComputerName(name);
  return name;
}

std::string firstOf(std::initializer_list<std::string> choices) {
  for (const std::string& c : choices)
    if (!c.empty()) return c;
  return "";
}

std::string messageIdDomain(const Profile& profile, const MessageProperties& p) {
  if (!p.localDomainName.empty()) return p.localDomainName;
  if (profile.heloNames == HeloNames::RootSetting)
    return firstOf({settingText(zv::settings::root::SMTPLocalDomainName), computerName()});
  return firstOf({settingText(zv::settings::smtp::LocalDomainName), computerName()});
}

std::string heloName(const Profile& profile, const MessageProperties& p) {
  if (profile.heloNames == HeloNames::SmtpSettingOnly) return settingText(zv::settings::smtp::LocalDomainName);
  return messageIdDomain(profile, p);
}

// Base64 of a whole file into encoded; false with the reason in error.
bool encodeFile(const std::string& path, std::string& encoded, std::string& error) {
  FILE* file = fopen(path.c_str(), "rb");
  if (file == nullptr) {
    error = strerror(errno);
    return false;
  }
  std::string bytes;
  char buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
  bool failed = ferror(file) != 0;
  int readError = errno;
  fclose(file);
  if (failed) {
    error = strerror(readError);
    return false;
  }
  if (bytes.empty()) {
    error = "The attachment file is empty";
    return false;
  }
  encoded = mailtext::base64Lines(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  return true;
}

std::chrono::milliseconds replyWait() {
  const char* text = getenv(kReplyWaitVariable);
  if (text != nullptr && *text != '\0') {
    long ms = strtol(text, nullptr, 10);
    if (ms > 0) return std::chrono::milliseconds(ms);
  }
  return std::chrono::seconds(60);
}

std::string left50(const std::string& s) { return s.substr(0, 50); }

// Texts leave the program as bytes of the ANSI code page.
std::string ansi(const std::string& text) { return Utf8ToWindows1252KeepingBytes(text); }

}  // namespace

void logMailEvent(const Profile& profile, const std::string& text, uint16_t type) {
  time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  char stamp[64];
  strftime(stamp, sizeof stamp, "%m/%d/%Y %H:%M:%S", &local);
  eventlog::write(type, profile.eventSource, 0, {std::string(stamp) + " - " + text});
}

void Message::addHeader(const std::string& header) {
  if (header.empty()) return;
  if (!isOneHeaderLine(header)) fail(2006, "SendMessage", kInvalidCharacters);
  extraHeaders_ += header + "\r\n";
}

void Message::addAttachment(const std::string& fileName, const std::string& attachmentName) {
  const std::string missing = "You must specify a filename for the attachment.";
  if (fileName.find_first_not_of(' ') == std::string::npos) {
    if (profile_->attachmentErrorInErrorString) p.errorString = missing;
    throw MailError(kInvalidArgument, profile_->className, missing);
  }
  std::string name = attachmentName;
  if (name.find_first_not_of(' ') == std::string::npos) {
    // The folder separator of the platform, and the one paths from Windows carry.
    size_t slash = fileName.find_last_of("/\\");
    if (slash != std::string::npos)
      name = fileName.substr(slash + 1);
    else if (profile_->bareFileNameNamesItself)
      name = fileName;
  }
  attachments_.push_back({fileName, name});
}

void Message::setDefault() {
  MessageProperties fresh;
  fresh.serverPort = 25;
  fresh.noEventLog = true;
  fresh.messageBodyPlain = p.messageBodyPlain;
  fresh.html = p.html;
  if (profile_->resetKeepsLocalDomainName) fresh.localDomainName = p.localDomainName;
  p = fresh;
  extraHeaders_.clear();
  attachments_.clear();
}

SendOutcome Message::sendMessage(const std::function<void(const Message&)>& check) {
  const Profile& profile = *profile_;
  if (p.mailFrom.empty()) fail(2001, "SendMessage", "No From: address given");
  if (p.mailTo.empty()) fail(2002, "SendMessage", "No To: address given");
  if (!headersAreSafe(p, attachments_)) fail(2006, "SendMessage", kInvalidCharacters);
  if (check) check(*this);
  if (profile.composer.contentTypeSemicolon && !p.contentType.empty() && p.contentType.back() != ';')
    p.contentType += ';';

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
  content.attachments = attachments_;
  content.mimeEncode = p.mimeEncode;
  content.extraHeaders = extraHeaders_;
  content.heloDomain = messageIdDomain(profile, p);

  // The files are read before anything is sent, so one that cannot be read
  // ends the call with nothing on the wire (or goes out as an empty part).
  std::vector<std::pair<std::string, std::string>> encoded;
  auto encodeOnce = [&](const std::string& path) {
    for (const auto& e : encoded)
      if (e.first == path) return;
    std::string text, error;
    if (!encodeFile(path, text, error) && profile.unreadableAttachmentRaises)
      fail(1000, "Message.EncodeFromFile", error);
    encoded.emplace_back(path, std::move(text));
  };
  if (!attachments_.empty())
    for (const ListedAttachment& a : attachments_) encodeOnce(a.path);
  else if (!p.attachmentFileName.empty())
    encodeOnce(p.attachmentFileName);
  FileEncoder encoder = [&](const std::string& path) {
    for (const auto& e : encoded)
      if (e.first == path) return e.second;
    return std::string();
  };

  // The header is composed before the connection is opened: the Date is
  // the time of composition.
  std::string boundary;
  const std::string header =
      buildHeader(profile.composer, content, boundary, formatRfc822Date(time(nullptr)), newMessageIdName());

  std::string joined;
  for (const std::string* list : {&p.mailTo, &p.mailCC, &p.mailBCC}) {
    if (list->empty()) continue;
    if (!joined.empty()) joined += ';';
    joined += *list;
  }
  const std::vector<std::string> recipients = mailtext::recipientList(joined, profile.trimRecipients);
  const std::string lastRecipient = recipients.empty() ? std::string() : recipients.back();

  const std::string server = p.server.empty() ? "localhost" : p.server;
  if (p.serverPort == 0) p.serverPort = 25;
  smtpclient::Connection connection(replyWait());
  SendOutcome outcome;
  try {
    if (connection.connect(ansi(server), p.serverPort) != "220") {
      outcome.text = "SMTP Server is not contactable for domain: " + server;
      logMailEvent(profile, outcome.text, eventlog::EVENTLOG_ERROR_TYPE);
      p.errorString = outcome.text;
      connection.disconnect();
      return outcome;
    }
    connection.command(ansi("HELO " + heloName(profile, p)), "250,500,501,504,421");

    if (p.authenticationMode == 1 &&
        (profile.authWithoutCredentials || (!p.userName.empty() && !p.password.empty()))) {
      const char* authCodes = "334,235,552,451,452,500,501,504,421";
      std::string code = connection.command("AUTH LOGIN " + mailtext::base64Text(ansi(p.userName)), authCodes);
      // The password goes only to a server that asked for it.
      // An empty password is a line of its own, CR LF alone.
      if (code == "334")
        code = connection.sendText(mailtext::base64Text(ansi(p.password)) + "\r\n", authCodes, "AUTH LOGIN password");
      if (code != "235" && code != "334") {
        connection.disconnect();
        fail(2010, "AUTH", "Could not Authenticate against remote host; Server returned: " + code);
      }
    }

    std::string code = connection.command(ansi("MAIL FROM:<" + p.mailFrom + ">"), "250,552,451,452,500,501,421");
    if (code != "250") {
      connection.disconnect();
      fail(2010, "MAIL", "Invalid Sender Address (" + p.mailFrom + "); Server returned: " + code);
    }

    int accepted = 0;
    for (const std::string& recipient : recipients) {
      std::string reply = connection.command(ansi("RCPT TO:<" + recipient + ">"),
                                             "250,251,550,551,552,553,450,451,452,500,501,503,421");
      if (reply == "250" || reply == "251") {
        ++accepted;
        continue;
      }
      logMailEvent(profile,
                   "Recipient failed to server (" + server + ") Msg From: " + left50(p.mailFrom) +
                       " Msg To: " + left50(recipient),
                   eventlog::EVENTLOG_INFORMATION_TYPE);
    }
    if (accepted == 0 && !profile.dataWithoutRecipients) {
      connection.disconnect();
      fail(2011, "RCPT", profile.noRecipientsText);
    }

    // The text follows only a DATA the server took (or left unanswered,
    // where the profile says so): after a refusal its lines would be read
    // as commands.
    const std::string dataCode = connection.command("DATA", "354,250,500,501,503,552,554,451,452");
    std::string endCode;
    if (dataCode == "354" || (dataCode.empty() && profile.textWithoutDataReply)) {
      const std::string inner = mailtext::newMimeBoundary();
      if (boundary.empty()) boundary = mailtext::newMimeBoundary();
      const std::string text =
          mailtext::smtpTransparent(ansi(header + buildBody(profile.composer, content, boundary, inner, encoder))) +
          ".\r\n";
      endCode = connection.sendText(text, "250,451,554,500,501,503,421,552,452", "DATA");
    }
    connection.command("QUIT", "");
    const std::string pieces =
        "(" + server + ") Msg From: " + left50(p.mailFrom) + " Msg To: " + left50(lastRecipient);
    if (endCode == "250") {
      outcome.delivered = true;
      outcome.text = "Sent email to " + pieces;
    } else {
      outcome.text = "Failed to send email to " + pieces +
                     ". For more information, please check your SMTP Debug and Activity Logs";
      if (endCode.empty() && profile.zeroWithoutFinalReply) outcome.result = 0;
    }
    if (profile.outcomeInErrorString) p.errorString = outcome.text;
    logMailEvent(profile, outcome.text, eventlog::EVENTLOG_INFORMATION_TYPE);
    connection.disconnect();
    return outcome;
  } catch (const smtpclient::SmtpError& e) {
    if (profile.outcomeInErrorString) p.errorString = e.errorString;
    connection.disconnect();
    const bool connecting = e.number == kErrorBase + 2004;
    throw MailError(e.number, e.source, connecting && profile.connectErrorInDescription ? e.errorString : e.description);
  }
}

}  // namespace zv::mail
