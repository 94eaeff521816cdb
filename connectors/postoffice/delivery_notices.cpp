// Quota notices, quota bounces and delivery failure notices.
#include "connectors/postoffice/delivery_notices.h"

#include <cstdlib>
#include <memory>
#include <string_view>

#include "common/ascii.h"
#include "common/clock.h"
#include "common/item_names.h"
#include "connectors/postoffice/bad_mail.h"
#include "connectors/postoffice/inbound_items.h"
#include "connectors/postoffice/kept_reason.h"
#include "connectors/postoffice/mailbox_delivery.h"
#include "connectors/postoffice/poc_logs.h"
#include "connectors/postoffice/poc_providers.h"
#include "connectors/postoffice/poc_settings.h"
#include "connectors/postoffice/queue_collector.h"
#include "connectors/queue/bad_mail.h"
#include "connectors/queue/command_files.h"
#include "platform/paths.h"
#include "platform/resolver.h"
#include "store/api/mailbox_delivery.h"

namespace zv::poc {
namespace {

using zv::queue::FieldText;
using zv::queue::SetFieldText;

// Composes the mail that tells people about refused or undeliverable messages and sends it by one
// of two routes. The quota notice is filed straight into the owner's Inbox, while the quota bounce
// and the failure notice are queued as a message file with a command file. Both queued kinds first
// extract the sender's address and turn to a bad-mail copy when it is empty, so that notices are
// not answered by notices. The address helpers translate between the bracketed queue forms and
// plain Internet addresses. Failures that should keep the item go through KeepForLater, which
// holds the reason for the delivery thread.
const std::string kSeparator(81, '-');
// Notices go out from the null sender: nothing answers them, so none loops.
constexpr const char* kNullSender = "[SMTP:]";

std::string id(const MessageContext& record) { return std::string(FieldText(record.MessageID)); }

// The domain of the notices' own addresses and Message-IDs: Local Domain
// Name, else the machine's name (never an empty domain).
std::string noticeDomain() {
  return Settings().LocalDomainName.empty() ? zv::net::thisMachineName() : Settings().LocalDomainName;
}

// The mailbox a notice's From names: its return address, or when it has
// none (the envelope sender stays empty) the mailer daemon of this domain.
std::string noticeFrom(const std::string& returnAddress) {
  // A return address without "@", for instance an empty one, is replaced here so that the From
  // header names a full mailbox.
  return returnAddress.find('@') != std::string::npos ? returnAddress : "MAILER-DAEMON@" + noticeDomain();
}

// The Internet address of a failed recipient: [SMTP:a@b] as it is, a
// mailbox or list of this machine ([SF:po/mbx]) as the address the address
// map points at it; the text itself when it has none.
std::string internetFormOf(const std::string& failed) {
  std::string address = SMTPAddressOf(failed);
  if (!address.empty()) return address;
  AddressMapRecord map{};
  // The text must be shorter than the field, which leaves room for its terminator; a longer one
  // skips the lookup and comes back unchanged.
  if (!failed.empty() && failed.front() == '[' && failed.size() < sizeof map.DestinationAddress) {
    SetFieldText(map.DestinationAddress, failed);
    map.Status = -1;
    // The map is read backwards here: the local address is given as the destination, and the
    // source address of the record found is the answer.
    if (AddressMapGet(map) == 1) address = SMTPAddressOf(std::string(FieldText(map.SourceAddress)));
  }
  return address.empty() ? failed : address;
}

// The address of a mailbox of this machine: the Internet address the
// address map points at it, else <mailbox>@<notice domain> (quoted where
// the name is no atom).
std::string mailboxAddress(const std::string& postoffice, const std::string& mailbox) {
  const std::string mapped = internetFormOf("[SF:" + postoffice + "/" + mailbox + "]");
  // internetFormOf gives its input back when nothing is mapped. A mailbox named "a@b" then yields
  // "[SF:po/a@b]", which holds an "@" but is no Internet address, so the leading bracket is tested
  // too.
  if (mapped.find('@') != std::string::npos && mapped.front() != '[') return mapped;
  // Dots may only stand between other characters: "john.smith" stays bare, while ".john", "john."
  // and "a..b" are quoted, and so is an empty name.
  bool atom = !mailbox.empty() && mailbox.front() != '.' && mailbox.back() != '.' &&
              mailbox.find("..") == std::string::npos;
  for (unsigned char c : mailbox)
    atom = atom && c > 32 && c < 127 && std::string_view("()<>[]:;@\\,\"").find(c) == std::string_view::npos;
  if (atom) return mailbox + "@" + noticeDomain();
  std::string quoted = "\"";
  // Quotes and backslashes inside the name are escaped, so that a"b becomes "a\"b" before the
  // domain is added.
  for (char c : mailbox) quoted += (c == '"' || c == '\\') ? std::string("\\") + c : std::string(1, c);
  return quoted + "\"@" + noticeDomain();
}

// The failed recipient's copy of the item in bad mail, in place of a notice;
// the item's other recipients go on. Named as the item when it holds only
// that recipient.
int keepInBadMail(const MessageContext& record, const std::string& failed, const std::string& freshName) {
  // The whole Recipients text is compared, not one entry of it. With further recipients on the
  // item the copy takes the fresh name, so copies kept for two failed recipients of one item do
  // not share a name.
  const std::string name = FieldText(record.Recipients) == failed ? id(record) : freshName;
  const std::string messageFile = zv::path::join(OutgoingMessagesDirectory(), id(record));
  if (zv::queue::KeepCopyInBadMail(record, messageFile, {failed}, name, Settings().BadMailDirectory) != 1)
    return KeepForLater("a copy for bad mail could not be written: " + LastFileError());
  WriteDebugLogFormat(kDebugLog, "[%s] No failure notice for %s; a copy was kept in bad mail as %s.\n",
                      id(record).c_str(), failed.c_str(), name.c_str());
  return 1;
}

}  // namespace

void ExtractAddress(const std::string& text, std::string& out) {
  const size_t colon = text.find(':');
  const size_t close = text.find(']');
  if (colon == std::string::npos || close == std::string::npos || close < colon) return;
  out = text.substr(colon + 1, close - colon - 1);
}

// Sets both outputs on every path, so a caller can use them without looking at the result. A
// source route loses its first hop, a plain address stays whole, and text with neither ":" nor "@"
// becomes the local postmaster.
int ResolveSMTPAddress(const std::string& address, std::string& domain, std::string& resolved) {
  const size_t colon = address.find(':');
  if (colon != std::string::npos) {
    // A source route: "@relay1,@relay2:user@host".
    const std::string route = address.substr(0, colon);
    const std::string final = address.substr(colon + 1);
    const size_t comma = route.find(',');
    const std::string first = route.substr(0, comma);
    // Drops the leading "@" of the hop. The empty case is split off because substr(1) on an empty
    // string throws.
    domain = first.empty() ? std::string() : first.substr(1);
    // "@relay1,@relay2:user@host" goes to domain relay1 with "@relay2:user@host" left to resolve;
    // "@relay1:user@host" leaves just "user@host".
    resolved = comma == std::string::npos ? final : route.substr(comma + 1) + ":" + final;
    return 1;
  }
  const size_t at = address.find('@');
  if (at != std::string::npos) {
    domain = address.substr(at + 1);
    resolved = address;
    return 1;
  }
  WriteDebugLogFormat(kDebugLog,
                      "ZV-E0117: ERR:Error resolving SMTP Address for %s. Message directed to Postmaster@%s.\n",
                      address.c_str(), Settings().LocalDomainName.c_str());
  domain = Settings().LocalDomainName;
  resolved = "POSTMASTER@" + Settings().LocalDomainName;
  return 0;
}

// Reads the whole file but looks at no more than its first 99 lines, and stops at the blank line
// that ends the headers so that body text cannot pass for a subject. On 0 the output is untouched.
int GetMessageSubjectLine(const MessageContext& record, std::string& out) {
  std::string data;
  if (!zv::path::readFile(zv::path::join(OutgoingMessagesDirectory(), id(record)), data)) return 0;
  size_t start = 0;
  for (int n = 0; n < 99 && start < data.size(); ++n) {
    size_t end = data.find('\n', start);
    // One past the line feed, so the line keeps its ending and the next search starts on the
    // following line: in "A: b\nSubject: Hi\n" the first line ends at 4 and the next starts at 5.
    // A last line without a line feed runs to the end of the data.
    size_t stop = end == std::string::npos ? data.size() : end + 1;
    std::string line = data.substr(start, stop - start);
    if (line == "\n" || line == "\r\n") return 0;
    if (zv::ascii::startsWithNoCase(line, "Subject: ")) {
      out = line;
      return 1;
    }
    start = stop;
  }
  return 0;
}

// The message file must already be in place when this is called, since the command file is what
// announces the item. An empty inbound directory gives 0 before anything is written.
int WriteNoticeCommandFile(const MessageContext& record) {
  const std::string folder = InboundDirectory();
  if (folder.empty()) return 0;
  std::string text;
  text += "Recipients=" + std::string(FieldText(record.Recipients)) + "\n";
  text += "Server=" + std::string(FieldText(record.Server)) + "\n";
  text += "Sender=" + std::string(FieldText(record.Sender)) + "\n";
  text += "TimeAcquired=" + std::to_string(record.TimeAcquired) + "\n";
  // The same time as TimeAcquired, so the notice brings no delay of its own.
  text += "NextSendTime=" + std::to_string(record.TimeAcquired) + "\n";
  text += "MessageID=" + id(record) + "\n";
  text += "Status=UnDelivered\n";
  return zv::queue::WriteQueueFileWithRetry(zv::path::join(folder, id(record)), text);
}

// The notification mode is shared with SendQuotaBounce: 1 sends both, 2 only the bounce to the
// sender, 3 only this notice to the owner, and other values neither. The result 0 covers an
// unwanted notice as well as one that could not be filed.
int SendQuotaNotice(const MessageContext& record, const MailboxRecord& mailbox) {
  const uint32_t mode = Settings().QuotaExceededNotificationMode;
  if (mode != 1 && mode != 3) return 0;
  const std::string postoffice(FieldText(mailbox.Postoffice)), name(FieldText(mailbox.Mailbox));
  const std::string inbox = MailboxFolder(postoffice, name, "Inbox");
  if (inbox.empty()) return 0;
  const std::string sender(FieldText(record.Sender));
  std::string m = "From: \"Postmaster\" <Postmaster@" + noticeDomain() + ">\nTo: <" +
                  mailboxAddress(postoffice, name) +
                  ">\nSubject: Delivery to your mailbox was refused because it would exceed its quota\nDate: " +
                  Rfc822Date() + "\nMessage-ID: <" + id(record) + "@" + noticeDomain() +
                  ">\nPrecedence: bulk\n\n\n" + kSeparator + "\n";
  // The setting changes only the advice in the text: with 1 the owner is told that the
  // administrator can recover the message.
  if (zv::settings::readNumber(sf::PostmasterReceivesMailWhenQuotaExceeded) == 1)
    m += "E-Mail to your mailbox was rejected because it would exceed its quota. A message from " + sender +
         " was rejected. Please contact your system administrator to recover the message or clean your mailbox and "
         "ask the user to re-send.";
  else
    m += "E-Mail to your mailbox was rejected because it would exceed its quota. A message from " + sender +
         " was rejected. Please clean your mailbox and ask the user to re-send.";
  m += "\n" + kSeparator + "\n";
  if (zv::store::FileMessageText(m, inbox, id(record)) != 1) return 0;
  // Marked only after the message has been filed, so the folder is not reported as changed for a
  // file that is not there.
  MarkFolderDirty(postoffice, name, "Inbox", "ADD", id(record));
  return 1;
}

// An unwanted bounce returns 1, unlike the 0 of SendQuotaNotice, because here the result tells the
// caller whether the item may be let go.
int SendQuotaBounce(const MessageContext& record, const MailboxRecord& mailbox, const std::string& refused) {
  const uint32_t mode = Settings().QuotaExceededNotificationMode;
  if (mode != 1 && mode != 2) return 1;
  // Made before the sender is checked because its MessageID has two uses: it names the notice, or
  // the bad-mail copy when there is nobody to notify.
  auto item = NewInboundItem(record);
  std::string senderAddress;
  ExtractAddress(std::string(FieldText(record.Sender)), senderAddress);
  // No bounce answers a notice (the null sender): the refused copy is kept.
  if (senderAddress.empty()) return keepInBadMail(record, refused, id(*item));
  SetFieldText(item->Recipients, FieldText(record.Sender));
  SetFieldText(item->Sender, kNullSender);
  std::string subject;
  // The result is ignored on purpose of the text alone: without a subject line the string stays
  // empty and the bounce goes out with an empty line there.
  GetMessageSubjectLine(record, subject);
  const std::string m = "From: \"Postmaster\" <" + noticeFrom(Settings().BadMailSender) + ">\nTo: <" +
                        SMTPAddressOf(std::string(FieldText(record.Sender))) +
                        ">\nSubject: Delivery Failure\nDate: " + Rfc822Date() + "\nMessage-ID: <" + id(*item) + "@" +
                        noticeDomain() + ">\nPrecedence: bulk\n\n\n" + kSeparator +
                        "\nThe message you sent to " + std::string(FieldText(mailbox.Postoffice)) + "/" +
                        std::string(FieldText(mailbox.Mailbox)) +
                        " was rejected because it would exceed the quota for the mailbox.\n\n"
                        "The subject of the message follows: \n" +
                        subject + "\n" + kSeparator + "\n";
  // Never a command file without its message: a notice that cannot be
  // written fails, and the caller keeps the item.
  return QueueInboundItem(*item, m);
}

int SendDeliveryFailure(MessageContext& record, const std::string& failed, const std::string& error) {
  // Returning 1 makes the recipient count as dealt with, so the item can leave the queue without a
  // notice.
  if (NoNDRGeneration() == 1) {
    WriteDebugLogFormat(kDebugLog, "[%s] was deleted as NDRs disabled.\n", id(record).c_str());
    return 1;
  }
  auto item = NewInboundItem(record);
  std::string senderAddress;
  ExtractAddress(std::string(FieldText(record.Sender)), senderAddress);
  // No notice answers a notice (the null sender).
  if (senderAddress.empty()) return keepInBadMail(record, failed, id(*item));
  // Without the SMTP provider no notice can be addressed: the item waits.
  if (!SMTPProviderLoaded()) return KeepForLater("ZVAISM is not loaded, so no failure notice can be made");
  std::string domain, resolved;
  ResolveSMTPAddress(senderAddress, domain, resolved);
  SetFieldText(item->Recipients, "[SMTP:" + resolved + "]");

  std::string returnAddress;
  const size_t at = senderAddress.find('@');
  if (at != std::string::npos) {
    SMTPDomainRecord query{};
    SetFieldText(query.DomainName, senderAddress.substr(at + 1));
    query.Status = 1;
    query.RedirectionStatus = -1;
    const int found = SMTPDomainGet(query);
    // A negative result means the provider gave no answer, which is not the same as an unknown
    // domain; guessing here could pick the wrong return address.
    if (found < 0) return KeepForLater(LastProviderFailure());
    returnAddress = found == 1 ? "POSTMASTER@" + senderAddress.substr(at + 1) : Settings().BadMailSender;
  } else {
    returnAddress = "POSTMASTER@" + Settings().LocalDomainName;
    WriteDebugLogFormat(kDebugLog, "ZV-E0003: [%s] Could not resolve return path address for %s.\n", id(record).c_str(),
                        record.Sender);
  }
  // A notice that would go back to its own sender would loop.
  if (zv::path::equalNoCase(senderAddress, returnAddress)) return keepInBadMail(record, failed, id(*item));
  SetFieldText(item->Sender, kNullSender);
  item->Retries = 0;

  const std::string failedAddress = internetFormOf(failed);
  std::string original;
  std::string m;
  // Shared by both forms of the notice. It ends after its last header line, so each form's text
  // must begin with the line feed that closes the headers.
  const std::string header = "Subject: Message Delivery Failure\nDate: " + Rfc822Date() + "\nMessage-ID: <" +
                             id(*item) + "@" + noticeDomain() + ">\nPrecedence: bulk\n";
  // An unreadable original does not stop the notice; the sender is then asked to resend instead of
  // getting the contents back.
  if (zv::path::readFile(zv::path::join(OutgoingMessagesDirectory(), id(record)), original)) {
    m = "From: <" + noticeFrom(returnAddress) + ">\nTo: <" + senderAddress + ">\n" + header +
        "\n\nMessage could not be delivered. Error was: " + error +
        "\n\nThe following recipient(s) could not be reached:\n\n\t" + failedAddress +
        "\n\nMessage contents follow:\n\n" + original;
  } else {
    m = "From: \"Delivery Subsystem\" <" + noticeFrom(returnAddress) + ">\nTo: <" + senderAddress + ">\n" + header +
        "\nZelvane: Message Delivery Failure.\n\nMessage file was corrupted... Please resend.\n\n";
    WriteDebugLogFormat(kDebugLog, "ZV-F0004: [%s] No input message file contents found.\n", id(*item).c_str());
  }
  if (!WriteInboundMessage(*item, m))
    return KeepForLater("the failure notice could not be written to SF/Inbound: " + LastFileError());
  if (WriteNoticeCommandFile(*item) != 1) {
    // Read before the removal, which is a file operation of its own, so that the reason tells of
    // the failed write. The message file is then taken back so that it does not stay behind
    // without a command file.
    const std::string error = LastFileError();
    zv::path::removeFile(zv::path::join(InboundMessagesDirectory(), id(*item)));
    return KeepForLater("the failure notice's command file could not be written to SF/Inbound: " + error);
  }
  // Counted only once both files are written.
  CountStatistic(sf::InboundDeliveryCount);
  return 1;
}

}  // namespace zv::poc
