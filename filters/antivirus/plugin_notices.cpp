// Notices about infected messages as new queue items.
#include "filters/antivirus/plugin_notices.h"

#include <cstdlib>
#include <cstring>

#include "common/clock.h"
#include "common/item_names.h"
#include "common/mail_text_routines.h"
#include "common/registry_access.h"
#include "common/settings/tables/smtp.h"
#include "filters/antivirus/plugin_report_log.h"
#include "filters/antivirus/scanner_run.h"
#include "platform/paths.h"
#include "store/api/message_lines.h"

namespace zv::antivirus {

namespace {

// Writes mail notices about an infected message into the inbound queue of the given connector.
// Both senders read the infected item's command file, build headers and body as one text with
// plain line feeds, and pass it to queueNotice, which stores it under a new item name. Server and
// time are carried over from the infected item, so its command file should still be there when a
// notice is sent; without it those fields are empty or 0.
constexpr size_t kLineLimit = 24999;

std::string postmasterAddress() {
  return RegistryText(zv::settings::smtp::BadMailNotificationSenderAddress);
}

std::string newItemName() {
  char name[40];
  NewMessageFileName(name);
  return name;
}

// The date text belongs to the caller and is released with free once copied; a null result becomes
// an empty date, and free accepts null.
std::string rfc822Date() {
  char* date = GetRFC822Date();
  std::string text = date ? date : "";
  free(date);
  return text;
}

// The address between "[SMTP:" and the next "]"; "" when there is none.
std::string bareAddress(const std::string& value) {
  // For "[SMTP:a@b]" the marker is at 0, the address starts at 6 and the bracket is at 9, which
  // gives "a@b". When there are several addresses only the first is taken.
  size_t start = value.find("[SMTP:");
  if (start == std::string::npos) return "";
  start += 6;
  size_t end = value.find(']', start);
  return end == std::string::npos ? "" : value.substr(start, end - start);
}

// The same folder QueuedCommandPath builds, so a notice is queued beside the infected item's
// command file.
std::string inboundFolder(const PluginSettings& settings, const std::string& connector) {
  return zv::path::join(zv::path::join(zv::path::toNative(settings.extraction.connectorRoot), connector), "Inbound");
}

// The notice's message file, then its command file; a command file that
// cannot be written takes its message file with it.
void queueNotice(const PluginSettings& settings, const std::string& connector, const std::string& itemName,
                 const std::string& message, const QueuedCommand& infected, const std::string& recipients,
                 const std::string& postmaster) {
  const std::string inbound = zv::path::resolve(inboundFolder(settings, connector));
  const std::string messagePath = zv::path::join(zv::path::join(inbound, "Messages"), itemName);
  // Nothing has been queued yet at this point, so a failed write just ends the notice. The callers
  // get no result from here: their 1 means that a notice was due, not that it was written.
  if (!zv::path::writeFileAtomic(messagePath, zv::mailtext::textModeLineEnds(message))) return;
  // One value serves as both acquisition time and next send time; it is 0 when the infected item
  // had no readable TimeAcquired.
  const std::string times = std::to_string(infected.timeAcquired);
  const std::string command = "Recipients=" + recipients + "\nServer=" + infected.server + "\nSender=[SMTP:" +
                              postmaster + "]\nTimeAcquired=" + times + "\nNextSendTime=" + times +
                              "\nMessageID=" + itemName + "\nStatus=UnDelivered\n";
  if (!zv::path::writeFileAtomic(zv::path::join(inbound, itemName), zv::mailtext::textModeLineEnds(command)))
    zv::path::removeFile(messagePath);
}

}  // namespace

QueuedCommand ReadQueuedCommandFile(const PluginSettings& settings, const std::string& connector,
                                    const std::string& messageFileName) {
  QueuedCommand record;
  const std::string path = QueuedCommandPath(settings, connector, messageFileName);
  zv::store::MessageLineReader reader;
  // An empty path means the connector or file name was refused by QueuedCommandPath. The caller
  // sees the same default record as for a file that cannot be opened.
  if (path.empty() || !reader.Open(path)) return record;
  struct Field {
    const char* key;
    std::string* value;
    size_t width;
  };
  // The width is the most characters kept of a value; the rest is dropped. The widest value with
  // its key, 11 + 23999 = 24010 characters, is still within kLineLimit.
  const Field fields[] = {{"Recipients=", &record.recipients, 23999}, {"ClientIP=", &record.clientIP, 63},
                          {"Sender=", &record.sender, 511},           {"Server=", &record.server, 255},
                          {"Status=", &record.status, 15}};
  std::string_view line;
  while (reader.Next(line, kLineLimit)) {
    std::string_view text = zv::store::WithoutLineEnd(line);
    for (const Field& field : fields) {
      size_t at = text.find(field.key);
      // The key may stand anywhere in the line, and a later line with the same key replaces the
      // earlier value. A key at the very end of a line gives an empty value.
      if (at != std::string_view::npos) *field.value = std::string(text.substr(at + strlen(field.key), field.width));
    }
    size_t at = text.find("TimeAcquired=");
    // 13 is the length of "TimeAcquired=". The view has no terminating zero, so it is copied to a
    // string for atoi; text that does not start with a number gives 0.
    if (at != std::string_view::npos) record.timeAcquired = std::atoi(std::string(text.substr(at + 13)).c_str());
  }
  return record;
}

int SendAdminNotification(const PluginSettings& settings, const std::string& filterName,
                          const std::string& connector, const std::string& messageFileName, int action) {
  const QueuedCommand infected = ReadQueuedCommandFile(settings, connector, messageFileName);
  const std::string postmaster = postmasterAddress();
  const std::string itemName = newItemName();
  const std::string address = RegistryText(filterKey::NotificationAddress, filterName);
  // The filter's notification address decides whether there is a notice; nothing has been written
  // when this returns.
  if (address.empty()) return 0;
  // The Message-ID is built from the item name that also names both queue files, so a delivered
  // notice can be matched to its item. The empty line after X-AVAgent ends the headers. The sender
  // is shown as a bare address, the recipients as the command file has them.
  std::string message = "From: \"Postmaster\" <" + postmaster + ">\nTo: " + address +
                        "\nSubject: Notification - Virus detected in email\nMessage-ID: <" + itemName + "@" +
                        settings.localDomain + ">\nDate: " + rfc822Date() + "\nX-AVAgent: " + filterName +
                        "\n\nEmail sent from " + bareAddress(infected.sender) + " to " + infected.recipients +
                        " contained a virus.\n\n";
  // Any other code leaves the notice without a sentence on what was done.
  if (action == kNoticeCleaned) message += "The email was cleaned.\n";
  else if (action == kNoticeDeleted) message += "The email was deleted.\n";
  else if (action == kNoticeQuarantined) message += "The email was quarantined.\n";
  // The setting is wrapped in the bracket form of the command file: "a@b" becomes "[SMTP:a@b]".
  queueNotice(settings, connector, itemName, message, infected, "[SMTP:" + address + "]", postmaster);
  return 1;
}

// Does not look at the filter's setting for sender warnings; the caller decides whether to call
// it.
int SendSenderNotification(const PluginSettings& settings, const std::string& filterName,
                           const std::string& connector, const std::string& messageFileName, int action) {
  const QueuedCommand infected = ReadQueuedCommandFile(settings, connector, messageFileName);
  const std::string itemName = newItemName();
  const std::string postmaster = postmasterAddress();
  std::string message = "From: \"Postmaster\" <" + postmaster + ">\nTo: " + bareAddress(infected.sender) +
                        "\nSubject: Warning - Virus detected in email\nMessage-ID: <" + itemName + "@" +
                        settings.localDomain + ">\nX-AVAgent: " + filterName + "\nDate: " + rfc822Date() +
                        "\n\nOur viruschecker detected a virus in your email sent to " + infected.recipients +
                        ".\n\n";
  // Quarantine adds no sentence here, unlike in the administrator's notice, so the sender is not
  // told of it.
  if (action == kNoticeCleaned) message += "The email was cleaned.\n";
  else if (action == kNoticeDeleted) message += "The email was deleted.\n";
  message += "\nPlease check your system for viruses.\n";
  // The sender comes from the command file with its brackets, so it is passed on as it is, not
  // wrapped again.
  queueNotice(settings, connector, itemName, message, infected, infected.sender, postmaster);
  return 1;
}

}  // namespace zv::antivirus
