// Message: the suite's self-contained mail sender. A caller fills the
// properties, adds header lines and attachments, and SendMessage composes
// the text (mime_composer.h), holds one SMTP dialogue with one server
// (greeting, HELO, optional AUTH LOGIN, MAIL FROM, RCPT TO per recipient,
// DATA, the text, QUIT) and tells the outcome in ErrorString, the event log
// and raised errors. Its three users (the language tool, the send tool and
// the web-page mail object) differ only in the Profile they pass.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/mime_composer.h"

namespace zv::mail {

// kErrorBase + offset, as the callers raise them.
inline constexpr int32_t kErrorBase = static_cast<int32_t>(0x80040000);
// The run time's "invalid procedure call or argument", for AddAttachment.
inline constexpr int32_t kInvalidArgument = static_cast<int32_t>(0x800A0005);
inline constexpr char kInvalidCharacters[] = "Invalid characters in address or header";
// Shortens every reply wait (milliseconds), for tests of a silent server.
inline constexpr char kReplyWaitVariable[] = "ZELVANE_SMTP_REPLY_WAIT_MS";

// An error raised to the caller: number, source and description.
class MailError : public std::runtime_error {
 public:
  MailError(int32_t number, std::string source, std::string description)
      : std::runtime_error(description), number(number), source(std::move(source)),
        description(std::move(description)) {}
  int32_t number;
  std::string source;
  std::string description;
};

// Where the HELO name and the Message-ID's domain come from.
enum class HeloNames {
  // LocalDomainName, else the root key's SMTPLocalDomainName, else the
  // computer's name, for both.
  RootSetting,
  // LocalDomainName, else Local Domain Name of connectors\smtp, else the
  // computer's name, for both.
  SmtpSetting,
  // HELO: Local Domain Name of connectors\smtp alone (maybe nothing);
  // Message-ID as SmtpSetting.
  SmtpSettingOnly,
};

struct Profile {
  const char* className;    // the source of AddAttachment's error
  const char* eventSource;  // of the event-log entries
  ComposerRules composer;
  HeloNames heloNames = HeloNames::RootSetting;
  // Blanks around a recipient are dropped before RCPT TO.
  bool trimRecipients = false;
  // AUTH LOGIN whenever AuthenticationMode is 1, also without a user name
  // or password.
  bool authWithoutCredentials = false;
  // DATA follows even when every recipient was refused (no RCPT error).
  bool dataWithoutRecipients = false;
  // The text follows a DATA that got no reply at all.
  bool textWithoutDataReply = true;
  // ErrorString takes the outcome ("Sent email to", "Failed to send") and
  // the socket errors' texts; else only "not contactable".
  bool outcomeInErrorString = true;
  // The connect error's description carries "Failed to connect to mail
  // server: " as ErrorString does; else only "Windows Sockets error N".
  bool connectErrorInDescription = true;
  // SendMessage returns 0 when the text got no final reply (or was not sent).
  bool zeroWithoutFinalReply = true;
  // An attachment file that cannot be read raises base + 1000 before the
  // connection is opened; else its part is sent empty.
  bool unreadableAttachmentRaises = false;
  // AddAttachment without a name and without a folder in the path names
  // the file by the path; else the name stays empty.
  bool bareFileNameNamesItself = false;
  // A blank file name in AddAttachment sets ErrorString before the error.
  bool attachmentErrorInErrorString = true;
  // SetDefault keeps LocalDomainName.
  bool resetKeepsLocalDomainName = false;
  const char* noRecipientsText = "Could not send to any valid recipients";
};

// The language tool's (the master form), the send tool's and the web-page
// object's.
const Profile& masterProfile();
const Profile& sendToolProfile();
const Profile& webPageProfile();

struct MessageProperties {
  std::string mailToDisplayName, mailTo, mailCCDisplayName, mailCC, mailBCC, mailFromDisplayName, mailFrom;
  std::string subject, messageBody, messageBodyPlain, errorString, contentType, attachmentFileName, attachmentName,
      server;
  int32_t serverPort = 0;
  bool noEventLog = false;
  int32_t authenticationMode = 0;
  std::string userName, password;
  bool mimeEncode = false;
  bool html = false;
  std::string localDomainName;
};

struct SendOutcome {
  int32_t result = -1;     // what SendMessage returns
  bool delivered = false;  // the server took the text with 250
  std::string text;        // the outcome as the event log has it
};

class Message {
 public:
  explicit Message(const Profile& profile) : profile_(&profile) {}

  MessageProperties p;

  // One header line (folded lines allowed); throws base + 2006 otherwise.
  void addHeader(const std::string& header);
  void clearHeaders() { extraHeaders_.clear(); }
  // Throws MailError for a blank file name.
  void addAttachment(const std::string& fileName, const std::string& attachmentName);
  void clearAttachments() { attachments_.clear(); }
  void setDefault();
  const std::vector<ListedAttachment>& attachments() const { return attachments_; }
  const std::string& extraHeaders() const { return extraHeaders_; }
  const Profile& profile() const { return *profile_; }

  // Composes and sends. check runs after the message's own checks, before
  // anything is read or sent (the web-page object's attachment policy).
  // Throws MailError.
  SendOutcome sendMessage(const std::function<void(const Message&)>& check = {});

 private:
  const Profile* profile_;
  std::string extraHeaders_;
  std::vector<ListedAttachment> attachments_;
};

// The event-log entry of the message senders: the local date and time, " - "
// and the text.
void logMailEvent(const Profile& profile, const std::string& text, uint16_t type);

}  // namespace zv::mail
