// Failure notices and bad-mail copies.
#include "connectors/router/failure_notices.h"

#include <unistd.h>

#include <cstring>
#include <ctime>

#include "common/ascii.h"
#include "connectors/queue/bad_mail.h"
#include "connectors/queue/command_files.h"
#include "connectors/router/local_handoff.h"
#include "connectors/router/recipient_routes.h"
#include "connectors/router/router_settings.h"
#include "platform/paths.h"
#include "platform/resolver.h"

namespace zv::router {
namespace {

using zv::queue::FieldText;
using zv::queue::SetFieldText;

// What a notice quotes of the message: its header and the start of its body.
constexpr size_t kQuotedLimit = 64 * 1024;

// Local time with its numeric offset, such as +0100, the form a mail Date field takes.
std::string rfc822Date() {
  char text[64];
  const time_t now = std::time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S %z", &local);
  return text;
}

}  // namespace

std::string NoticeSender() {
  const RouterSettings& s = Settings();
  // A configured value that PlainAddress finds no address in counts as unset, so the fallback
  // below is used instead of a broken From.
  if (!PlainAddress(s.BadMailSender).empty()) return PlainAddress(s.BadMailSender);
  return "MAILER-DAEMON@" + (s.LocalDomainName.empty() ? zv::net::thisMachineName() : s.LocalDomainName);
}

bool NoticeWouldLoop(const std::string& sender) {
  const std::string address = PlainAddress(sender);
  if (address.empty()) return true;
  // Only the part before the @ is compared, ignoring case, so Postmaster@ any domain matches, not
  // just the local one.
  const std::string local = address.substr(0, address.find('@'));
  return zv::path::equalNoCase(local, "postmaster") || zv::path::equalNoCase(local, "mailer-daemon") ||
         zv::path::equalNoCase(address, NoticeSender());
}

int QueueFailureNotice(const MessageContext& item, const std::string& messageFile,
                       const std::vector<RecipientOutcome>& failed) {
  const std::string id(FieldText(item.MessageID));
  // The name is built from the item's connector and ID with a fixed tag and number, so a second
  // attempt for the same item arrives at the same name.
  const std::string name = HandOffName(std::string(FieldText(item.ConnectorName)), id, "NOTICE", 0);
  const std::string inbound = QueueFolder("SF", "Inbound");
  const std::string messages = QueueMessagesFolder("SF", "Inbound");
  if (inbound.empty() || messages.empty()) return 0;
  // A notice still queued from an earlier attempt counts as success; the sender does not get a
  // second one.
  if (zv::path::exists(zv::path::join(inbound, name))) return 1;

  const std::string from = NoticeSender();
  // Callers need to ask NoticeWouldLoop first: a sender without a usable address leaves this
  // empty, and the notice would be addressed to nobody.
  const std::string to = PlainAddress(std::string(FieldText(item.Sender)));
  std::string original;
  zv::path::readFile(messageFile, original);
  const size_t headerEnd = original.find("\r\n\r\n");
  // A message of up to 65536 bytes is quoted whole. A longer one is cut to its header: with the
  // blank line found at 1000, 1004 bytes stay. If no header end lies within the limit, the first
  // 65536 bytes are kept.
  if (original.size() > kQuotedLimit) original.resize(headerEnd != std::string::npos && headerEnd < kQuotedLimit
                                                          ? headerEnd + 4
                                                          : kQuotedLimit);
  // Auto-Submitted and Precedence tell automatic responders not to answer. X-ZVFilter is the
  // marker line that IsFilterMarkerLine recognises.
  std::string text = "From: \"Mail Delivery Subsystem\" <" + from + ">\r\nTo: <" + to +
                     ">\r\nSubject: Message Delivery Failure\r\nDate: " + rfc822Date() + "\r\nMessage-ID: <" +
                     name.substr(0, 32) + "@" + from.substr(from.find('@') + 1) +
                     ">\r\nAuto-Submitted: auto-replied\r\nPrecedence: bulk\r\nX-ZVFilter: 1\r\n\r\n"
                     "Your message could not be delivered to the following recipient(s):\r\n\r\n";
  for (const RecipientOutcome& r : failed) text += "\t" + r.address + "\r\n\t\t" + r.reason + "\r\n";
  text += "\r\nMessage contents follow:\r\n\r\n" + original;
  // The message and its folder entry are flushed before the command file exists, so a crash cannot
  // leave a queued item without its text.
  if (!zv::path::writeFileAtomic(zv::path::join(messages, name), text) || !zv::path::syncFolder(messages)) return 0;

  std::string recipients = "[SMTP:" + to + "]";
  // The null sender: nothing answers a notice, so no notice can loop.
  std::string command = "Recipients=" + recipients + "\r\nServer=\r\nSender=[SMTP:]\r\nRetries=0\r\nTimeAcquired=" +
                        std::to_string(std::time(nullptr)) + "\r\nNextSendTime=0\r\nMessageID=" + name +
                        "\r\nPriority=Normal\r\nStatus=UnDelivered\r\n";
  // Without a command file the message would lie in the queue unclaimed, so it is taken back
  // before failure is reported.
  if (!zv::queue::WriteQueueFileWithRetry(zv::path::join(inbound, name), command)) {
    zv::path::removeFile(zv::path::join(messages, name));
    return 0;
  }
  // Success is reported only once the command file's own folder entry is flushed, as the caller
  // may then let the failed recipients go.
  return zv::path::syncFolder(inbound) ? 1 : 0;
}

int KeepInBadMail(const MessageContext& item, const std::string& messageFile, const std::vector<std::string>& entries,
                  const std::string& name) {
  return zv::queue::KeepCopyInBadMail(item, messageFile, entries, name, Settings().BadMailDirectory);
}

}  // namespace zv::router
