// The delivery thread, recipients and groups.
#include "connectors/postoffice/delivery_thread.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "common/item_names.h"
#include "common/service_names.h"
#include "common/tokens.h"
#include "connectors/postoffice/bad_mail.h"
#include "connectors/postoffice/delivery_notices.h"
#include "connectors/postoffice/kept_reason.h"
#include "connectors/postoffice/mailbox_delivery.h"
#include "connectors/postoffice/poc_logs.h"
#include "connectors/postoffice/poc_providers.h"
#include "connectors/postoffice/poc_settings.h"
#include "connectors/postoffice/queue_collector.h"
#include "connectors/queue/command_files.h"
#include "connectors/queue/kept_items.h"
#include "platform/paths.h"

namespace zv::poc {
namespace {

using zv::queue::FieldText;
using zv::queue::SetFieldText;

// Delivers one queued item to its local recipients and decides whether it leaves the queue.
// DeliveryThread walks the list, and DeliverToRecipient sends each entry to a mailbox, a group or
// a failure notice. ExpandGroup calls back into DeliverToRecipient for members on this connector
// and gathers other addresses into blocks queued as new inbound items. DeliveryState carries the
// nesting depth and the groups already visited through that recursion. A result of -1 travels up
// to DeliveryThread, which takes the recorded reason and keeps the item for the waiting recipients
// only.
constexpr const char* kNotAvailable = "The email address is not available on this system";

std::string id(const MessageContext& record) { return std::string(FieldText(record.MessageID)); }

// Writes the block out as a new inbound item and empties it.
bool dispatchBlock(MessageContext& item, MessageContext& block, bool last) {
  char name[64] = "";
  NewMessageFileName(name);
  SetFieldText(block.MessageID, name);
  SetFieldText(block.Priority, "Normal");
  SetFieldText(block.Status, "UnDelivered");
  SetFieldText(block.Server, "");
  block.Retries = 0;
  block.TimeAcquired = item.TimeAcquired;
  block.NextSendTime = item.TimeAcquired;
  const std::string source = zv::path::join(OutgoingMessagesDirectory(), id(item));
  const std::string inboundMessages = InboundMessagesDirectory();
  // The message is copied before the command file is written, so no command file announces a
  // message that is not there yet; if the command file fails, the copy is removed again.
  bool written = !inboundMessages.empty() && zv::path::copyFile(source, zv::path::join(inboundMessages, name));
  std::string line = "[" + id(item) + "] Dispatched message to group member block as " +
                     (last ? "[" : "MessageID [") + name + "]\n";
  WriteDebugAndActivity(line);
  if (written && zv::queue::WriteInboundCommandFile(Settings().ConnectorRoot, block) != 1) {
    zv::path::removeFile(zv::path::join(inboundMessages, name));
    written = false;
  }
  if (written) CountStatistic(sf::InboundDeliveryCount);
  SetFieldText(block.Recipients, "");
  block.RecipientCount = 0;
  return written;
}

// The recipients of a list, joined as a command file holds them.
std::string joined(const std::vector<std::string>& recipients) {
  // {"[SF:po/a]", "[SF:po/b]"} becomes "[SF:po/a];[SF:po/b]", the form DeliveryThread splits at
  // ";" on the next try.
  std::string text;
  for (const std::string& recipient : recipients) text += (text.empty() ? "" : ";") + recipient;
  return text;
}

}  // namespace

// "[SF:po/alice]" gives "SF". On 0 the output stays as it was.
int GetAddressConnector(const std::string& address, std::string& connector) {
  const size_t open = address.find('[');
  if (open == std::string::npos) return 0;
  const size_t colon = address.find(':', open + 1);
  if (colon == std::string::npos) return 0;
  connector = address.substr(open + 1, colon - open - 1);
  return 1;
}

// Returns 1 with both parts set, 0 when the text does not have the local form at all, and -1 when
// it does but its mailbox part is empty or not closed. In "[SF:po/alice]" the colon is at 3, the
// slash at 6 and the bracket at 12, which gives "po" and "alice".
int ParseLocalRecipient(const std::string& recipient, std::string& postoffice, std::string& mailbox) {
  const size_t colon = recipient.find(':');
  const size_t slash = recipient.find('/');
  if (colon == std::string::npos || slash == std::string::npos || slash < colon) return 0;
  postoffice = recipient.substr(colon + 1, slash - colon - 1);
  // The search starts two past the slash so that the mailbox has at least one character:
  // "[SF:po/]" finds no bracket from there and gives -1.
  const size_t close = slash + 2 <= recipient.size() ? recipient.find(']', slash + 2) : std::string::npos;
  if (close == std::string::npos || close <= slash + 1) return -1;
  mailbox = recipient.substr(slash + 1, close - slash - 1);
  return mailbox.empty() ? -1 : 1;
}

// A file that is already gone counts as deleted, so an earlier run that stopped halfway does not
// block the removal of the command file. On 0 DeliveryThread leaves the command file in place.
int DeleteQueuedMessageFile(const MessageContext& record) {
  const std::string path = zv::path::join(OutgoingMessagesDirectory(), id(record));
  if (!zv::path::exists(path)) return 1;
  if (zv::path::removeFile(path)) return 1;
  WriteDebugLogFormat(kDebugLog, "Error! - Could not delete Inbound Message (%s). The return code was: %ld\n",
                      path.c_str(), static_cast<long>(zv::path::lastError()));
  return 0;
}

int ExpandGroup(DeliveryState& state, MessageContext& record, const std::string& recipient) {
  WriteDebugLogFormat(kDebugLog, "[%s] Processing Message for Group (%s)\n", id(record).c_str(), recipient.c_str());
  if (!PostofficeProviderLoaded()) return KeepForLater("ZVAIPO is not loaded, so the group cannot be expanded");
  if (!GroupMemberFindBound()) return KeepForLater("ZVAIPO cannot list group members");
  // A group that holds itself, directly or through others, is expanded once.
  const std::string key = zv::path::upperCase(recipient);
  // The key is in upper case, so spellings that differ only in case are one group. If A holds B
  // and B holds A, the second visit to A fails to insert and returns 1 as finished. A group beyond
  // the depth limit ends the same way, without an error.
  if (state.groupDepth >= kMaximumGroupDepth || !state.visitedGroups.insert(key).second) return 1;
  auto block = std::make_unique<MessageContext>(record);
  SetFieldText(block->Status, "Unsent");
  SetFieldText(block->Recipients, "");
  block->RecipientCount = 0;

  std::string postoffice, group;
  if (ParseLocalRecipient(recipient, postoffice, group) != 1) return 1;
  GroupMemberRecord query{};
  SetFieldText(query.Postoffice, postoffice);
  SetFieldText(query.Mailbox, group);
  // The search fills in the record it is given, so query stays untouched and member is reset from
  // it before each call.
  GroupMemberRecord member = query;
  const int first = GroupMemberFindFirst(member);
  if (first < 0) return KeepForLater(LastProviderFailure());
  if (first != 1) {
    std::printf("Could not locate any group members\n");
    return 1;
  }
  // Each way out after this point must lower the depth again, the early returns included, or later
  // groups of the item would reach the limit too soon.
  ++state.groupDepth;
  for (bool more = true; more;) {
    const std::string address(FieldText(member.Address));
    std::string connector;
    if (GetAddressConnector(address, connector) && zv::path::equalNoCase(connector, "SF")) {
      // Members on this connector may be groups themselves, which is where the recursion starts.
      // The reason for a -1 was recorded further down, so it is passed up as it is.
      if (DeliverToRecipient(state, record, address) == -1) {
        --state.groupDepth;
        return -1;
      }
    } else if (!address.empty()) {
      int added = zv::queue::AddRecipient(*block, address, static_cast<int32_t>(Settings().MaximumInboundRecipients));
      if (added == zv::queue::kRecipientsFull) {
        // A block that could not be queued whole keeps the group for a later try.
        if (!dispatchBlock(record, *block, false)) {
          --state.groupDepth;
          return KeepForLater("a block of group members could not be queued in SF/Inbound: " + LastFileError());
        }
        // The address that met the full block has not been added yet; it becomes the first entry
        // of the emptied one. If 100 fit, the 101st address sends off the first 100 and starts the
        // next block.
        zv::queue::AddRecipient(*block, address, static_cast<int32_t>(Settings().MaximumInboundRecipients));
      }
      WriteDebugAndActivity("[" + id(record) + "] Addressing message to group member (" + address + ")\n");
    }
    member = query;
    const int next = GroupMemberFindNext(member);
    // A negative result is a failed search, not the end of the list; taking it for the end would
    // drop the remaining members unnoticed.
    if (next < 0) {
      --state.groupDepth;
      return KeepForLater(LastProviderFailure());
    }
    more = next == 1;
  }
  --state.groupDepth;
  // Queues the last, partly filled block. A group with only local members leaves it empty and
  // queues nothing.
  if (block->RecipientCount > 0 && block->Recipients[0] && !dispatchBlock(record, *block, true))
    return KeepForLater("a block of group members could not be queued in SF/Inbound: " + LastFileError());
  return 1;
}

// Only -1 keeps the recipient for a later try; both 0 and 1 mean that it has been dealt with. The
// postoffice is checked before the group lookup, and the mailbox comes last.
int DeliverToRecipient(DeliveryState& state, MessageContext& record, const std::string& recipient) {
  std::string postoffice, mailbox;
  const int parsed = ParseLocalRecipient(recipient, postoffice, mailbox);
  if (parsed == 0) return 0;
  if (parsed < 0) {
    if (!MoveToBadMail(record)) return KeepForLater("the item could not be moved to bad mail: " + LastFileError());
    WriteDebugLogFormat(kDebugLog, "Message %s has corrupted recipient %s. Recipient ignored.\n", id(record).c_str(),
                        recipient.c_str());
    return 0;
  }
  if (Settings().DisabledPostofficeBounceMode == 1) {
    PostofficeRecord query{};
    SetFieldText(query.Name, postoffice);
    query.Status = 1;
    const int result = PostofficeGet(query);
    // No answer says nothing about the postoffice: the recipient waits.
    if (result < 0) return KeepForLater(LastProviderFailure());
    // A postoffice that is not found is treated like one whose Status came back as something other
    // than 1.
    if (result == 0 || (result == 1 && query.Status != 1)) {
      WriteDebugLogFormat(kDebugLog,
          "[%s] Message to (%s) could not be delivered because the Postoffice (%s) has been disabled by the system "
          "administrator.\n",
          id(record).c_str(), recipient.c_str(), postoffice.c_str());
      if (SendDeliveryFailure(record, std::string(FieldText(record.Recipients)), kNotAvailable) < 0) return -1;
      return 0;
    }
  }
  GroupRecord group{};
  SetFieldText(group.RecipientAddress, recipient);
  SetFieldText(group.Postoffice, postoffice);
  SetFieldText(group.GroupName, mailbox);
  group.GroupStatus = -1;
  const int found = GroupGet(group);
  if (found < 0) return KeepForLater(LastProviderFailure());
  // Only a name that is no group is tried as a mailbox, so a group takes precedence over a mailbox
  // of the same name.
  if (found == 0) return DeliverToMailbox(record, postoffice, mailbox, recipient);
  if (found == 1 && group.GroupStatus != 0) return ExpandGroup(state, record, recipient);
  if (found == 1) {
    WriteDebugLogFormat(kDebugLog, "Message %s sent to disabled group %s.\n", id(record).c_str(), recipient.c_str());
    if (SendDeliveryFailure(record, std::string(FieldText(record.Recipients)), kNotAvailable) < 0) return -1;
  }
  return 0;
}

uint32_t RetryDelaySeconds() {
  return zv::settings::readNumber(sf::DeferredRetryInterval);
}

// Owns the record through the pointer, so the record lives exactly as long as this delivery.
void DeliveryThread(std::unique_ptr<MessageContext> copy) {
  MessageContext& record = *copy;
  DeliveryState state;
  const std::string recipients(FieldText(record.Recipients));
  const int count = CountTokens(recipients.c_str(), ";");
  WriteDebugLogAbove(6, "Delivering %s to message store (%ld Recipients)\n", id(record).c_str(),
                     static_cast<long>(count));
  // Discards a reason left from before, so that it cannot be reported as the cause of this item's
  // failure.
  TakeKeptReason();
  std::vector<std::string> kept;
  std::string reason;
  for (int n = 1; n <= count; ++n) {
    char recipient[24000] = "";
    GetToken(recipients.c_str(), ";", n, recipient);
    if (DeliverToRecipient(state, record, recipient) != -1) continue;
    // This recipient waits for a later try; the others go on.
    kept.push_back(recipient);
    const std::string why = TakeKeptReason();
    // The first reason is the one reported; later ones are still taken so that they do not linger.
    if (reason.empty()) reason = why.empty() ? "a failure without a name" : why;
    // The failed recipient may have marked groups as visited. Without the reset, a later recipient
    // that is one of those groups would be skipped as already expanded.
    state.visitedGroups.clear();
    state.groupDepth = 0;
  }
  // Counted once for each run over the item, however many recipients it has; the delivery count
  // follows only when none is left waiting.
  CountStatistic(sf::OutboundDeliveryAttempts);
  if (kept.empty()) {
    CountStatistic(sf::OutboundDeliveryCount);
    // Every copy is on disk by now; only then does the item leave the queue,
    // the message file first so that a crash in between leaves a command file
    // whose delivery finds no message rather than a message nobody delivers.
    if (DeleteQueuedMessageFile(record)) zv::queue::DeleteCommandFile(Settings().ConnectorRoot, record);
    return;
  }
  const uint32_t delay = RetryDelaySeconds();
  WriteDebugLogFormat(
      kDebugLog, "[%s] Message kept in the queue for %ld recipient(s), tried again in %lu seconds: %s\n",
      id(record).c_str(), static_cast<long>(kept.size()), static_cast<unsigned long>(delay), reason.c_str());
  zv::queue::ReportKeptItem(zv::services::kPostofficeConnector, id(record), reason);
  // Only the waiting recipients are written back: if b fails in a;b;c, the next try sees b alone
  // and does not deliver to a and c again.
  zv::queue::ReleaseOrKeepForRetry(Settings().OutgoingDirectory, record, joined(kept), delay, "Unsent", "Delivering");
}

}  // namespace zv::poc
