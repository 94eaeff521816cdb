// zvdeliver's way through the content filters.
#include "connectors/router/filtered_intake.h"

#include <strings.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>

#include "common/event_report.h"
#include "common/item_names.h"
#include "connectors/queue/command_files.h"
#include "connectors/router/address_map_binding.h"
#include "connectors/router/item_routing.h"
#include "connectors/router/local_handoff.h"
#include "connectors/router/message_intake.h"
#include "connectors/router/router_logs.h"
#include "connectors/router/router_settings.h"
#include "platform/paths.h"

namespace zv::router {
namespace {

constexpr const char kMarker[] = "X-ZVFilter:";

}  // namespace

bool IsFilterMarkerLine(std::string_view line) {
  return line.size() >= sizeof kMarker - 1 && strncasecmp(line.data(), kMarker, sizeof kMarker - 1) == 0;
}

namespace {

// The message a hand-off of item had moved to its outgoing item before that
// item was queued (an outgoing message without a command file).
void removePlacedMessages(const std::string& root, const std::string& item) {
  for (const char* connector : {"SF", "LS"}) {
    const std::string outgoing = zv::queue::QueueDirectory(root, connector, "Outgoing");
    const std::string name = HandOffName(kFilteredConnector, item, connector, 0);
    if (!outgoing.empty() && !zv::path::exists(zv::path::join(outgoing, name)))
      zv::path::removeFile(zv::path::join(zv::path::join(outgoing, "Messages"), name));
  }
}

// The process number in "<item>.<process><suffix>" and the item; 0 when none.
long takenBy(const std::string& fileName, const char* suffix, std::string& item) {
  const std::string taken = fileName.substr(0, fileName.size() - std::strlen(suffix));
  const size_t dot = taken.rfind('.');
  if (dot == std::string::npos) return 0;
  item = taken.substr(0, dot);
  return std::strtol(taken.c_str() + dot + 1, nullptr, 10);
}

void reportRemoval(const std::string& line) {
  WriteDebugLog(line.c_str());
  ReportEventLog(EVENTLOG_WARNING_TYPE_CODE, kRouterEventSource, nullptr, ZV_EVENT_GENERAL, line.c_str());
}

}  // namespace

int RemoveLeftItems(const std::string& root) {
  // An item without an owner was written by a zvdeliver that wrote none.
  constexpr time_t kOwnerlessSeconds = 3600;
  const std::string inbound = zv::queue::QueueDirectory(root, kFilteredConnector, "Inbound");
  if (inbound.empty()) return 0;
  int removed = 0;
  for (const zv::path::DirEntry& entry : zv::path::list(inbound, "*.MAI")) {
    if (entry.isDirectory) continue;
    const std::string commandFile = zv::path::join(inbound, entry.name);
    std::string text;
    if (!zv::path::readFile(commandFile, text)) continue;
    const std::optional<std::string> status = zv::queue::CommandFileValue(text, "Status");
    if (!status || strcasecmp(status->c_str(), kFilteringStatus) != 0) continue;
    const std::optional<std::string> owner = zv::queue::CommandFileValue(text, "Owner");
    const long pid = owner ? std::strtol(owner->c_str(), nullptr, 10) : 0;
    const bool gone = pid > 0 ? zv::path::processEndedSince(static_cast<pid_t>(pid), static_cast<double>(entry.modified))
                              : std::time(nullptr) - entry.modified >= kOwnerlessSeconds;
    if (!gone) continue;
    // The message first: a command file without one is never delivered.
    const std::string messageFile = zv::path::join(zv::path::join(inbound, "Messages"), entry.name);
    if ((zv::path::exists(messageFile) && !zv::path::removeFile(messageFile)) ||
        !zv::path::removeFile(commandFile))
      continue;
    removePlacedMessages(root, entry.name);
    ++removed;
    const std::string sender = zv::queue::CommandFileValue(text, "Sender").value_or("");
    const std::string recipients = zv::queue::CommandFileValue(text, "Recipients").value_or("");
    reportRemoval("The item " + entry.name + " from " + (sender.empty() ? std::string("<>") : sender) + " to " +
                  recipients + " that zvdeliver" +
                  (pid > 0 ? " (process " + std::to_string(pid) + ")" : std::string()) +
                  " left while filtering was removed: it ended before it answered the transfer agent, "
                  "which still holds the message.\n");
  }
  // A command file a zvdeliver that ended had taken out for its hand-off
  // (<item>.<process>.handoff): the item and the message it had placed for
  // an item that was never queued go with it.
  for (const zv::path::DirEntry& entry : zv::path::list(inbound, std::string("*") + kHandOffSuffix)) {
    if (entry.isDirectory) continue;
    std::string item;
    const long pid = takenBy(entry.name, kHandOffSuffix, item);
    if (pid <= 0 || !zv::path::processEndedSince(static_cast<pid_t>(pid), static_cast<double>(entry.modified)))
      continue;
    const std::string messageFile = zv::path::join(zv::path::join(inbound, "Messages"), item);
    if (zv::path::exists(messageFile) && !zv::path::removeFile(messageFile)) continue;
    removePlacedMessages(root, item);
    if (!zv::path::removeFile(zv::path::join(inbound, entry.name))) continue;
    ++removed;
    reportRemoval("The item " + item + " that zvdeliver (process " + std::to_string(pid) +
                  ") was handing on when it ended was removed: the transfer agent still holds the message.\n");
  }
  // A command file a writer that ended was writing under its staging name
  // (<item>.<process>.staging) never became an item: it goes, with the
  // message of an item that has no command file.
  for (const zv::path::DirEntry& entry : zv::path::list(inbound, std::string("*") + zv::queue::kStagingSuffix)) {
    if (entry.isDirectory) continue;
    std::string item;
    const long pid = takenBy(entry.name, zv::queue::kStagingSuffix, item);
    if (pid <= 0 || !zv::path::processEndedSince(static_cast<pid_t>(pid), static_cast<double>(entry.modified)))
      continue;
    const std::string messageFile = zv::path::join(zv::path::join(inbound, "Messages"), item);
    if (!zv::path::exists(zv::path::join(inbound, item)) && zv::path::exists(messageFile) &&
        !zv::path::removeFile(messageFile))
      continue;
    if (!zv::path::removeFile(zv::path::join(inbound, entry.name))) continue;
    ++removed;
    reportRemoval("The command file " + entry.name + " that process " + std::to_string(pid) +
                  " was writing when it ended was removed.\n");
  }
  return removed;
}

bool DeliverThroughFilters(const FilterPlan& plan, int fd, const std::vector<std::string>& recipients,
                           const MessageContext& source, std::string& failure) {
  const std::string root = zv::queue::ConnectorRootDirectory();
  const std::string inbound = zv::queue::QueueDirectory(root, kFilteredConnector, "Inbound");
  const std::string messages = zv::path::join(inbound, "Messages");
  if (inbound.empty() || !zv::path::createDirectories(messages)) {
    failure = "the queue " + inbound + " cannot be made";
    return false;
  }
  char name[64] = "";
  NewMessageFileName(name);
  const std::string messageFile = zv::path::join(messages, name);
  const std::string commandFile = zv::path::join(inbound, name);
  auto undo = [&] {
    zv::path::removeFile(commandFile);
    zv::path::removeFile(messageFile);
  };
  MessageContext record = source;
  zv::queue::SetFieldText(record.ConnectorName, kFilteredConnector);
  zv::queue::SetFieldText(record.MessageID, name);
  std::string joined;
  for (const std::string& entry : recipients) joined += (joined.empty() ? "" : ";") + entry;
  if (joined.size() >= sizeof record.Recipients) {
    failure = "the recipients do not fit one command file";
    return false;
  }
  zv::queue::SetFieldText(record.Recipients, joined);
  zv::queue::SetFieldText(record.Status, kFilteringStatus);
  record.NextSendTime = 0;
  // The command file first, so that every file of the item names the
  // process it belongs to: a crash before the hand-off leaves the message
  // with the transfer agent anyway, and what was made to RemoveLeftItems.
  // Only the filters read it.
  if (zv::queue::WriteInboundCommandFile(root, record, zv::queue::GetDSNStatus() != 0, false,
                                         std::to_string(::getpid())) != 1) {
    failure = "the command file cannot be written to " + inbound + ": " + zv::path::errorText(zv::path::lastError());
    return false;
  }
  uint64_t bytes = 0;
  // The name that must last is the one the hand-off gives it (its folder is
  // flushed then); this one only lives while the filters run, and they may
  // replace the file: what they leave is flushed before the hand-off.
  if (!ReceiveMessage(fd, messageFile, bytes, ReceiveSync::Nothing, IsFilterMarkerLine, ReceiveNaming::Nameless)) {
    failure = "the message cannot be written to " + messages + ": " + zv::path::errorText(zv::path::lastError());
    undo();
    return false;
  }

  const FilterOutcome outcome = FilterItem(plan, root, kFilteredConnector, name);
  OpenRouterLogs();
  switch (outcome.verdict) {
    case FilterVerdict::Failed:
      // Whatever the filters did to it, the transfer agent still has the message.
      failure = "the content filters failed (" + outcome.detail + ")";
      while (!failure.empty() && failure.back() == '\n') failure.pop_back();
      undo();
      return false;
    case FilterVerdict::Quarantined:
      // The transfer agent lets its copy go once told: the quarantined one
      // is on disk first.
      if (const std::string kept = QuarantinedMessage(name); !kept.empty() && !zv::path::syncFile(kept)) {
        failure = "the quarantined message " + kept + " cannot be flushed to disk: " +
                  zv::path::errorText(zv::path::lastError());
        return false;
      }
      [[fallthrough]];
    case FilterVerdict::Deleted:
      ReportFilteredMessage(record, outcome.verdict, outcome.detail, "ZVDELIVER");
      return true;
    case FilterVerdict::Passed:
      break;
  }
  // What the filters left, read again (they may have added recipients),
  // is routed now; what the router must retry stays in its queue.
  MessageContext left{};
  zv::queue::SetFieldText(left.ConnectorName, kFilteredConnector);
  zv::queue::SetFieldText(left.MessageID, name);
  std::string text;
  if (!zv::path::readFile(commandFile, text)) {
    failure = "the filtered command file cannot be read: " + zv::path::errorText(zv::path::lastError());
    undo();
    return false;
  }
  zv::queue::ParseCommandFileText(text, left, zv::queue::GetDSNStatus() != 0, true);
  if (!zv::path::syncFile(messageFile)) {
    failure = "the message " + messageFile + " cannot be flushed to disk: " + zv::path::errorText(zv::path::lastError());
    undo();
    return false;
  }
  // The item is this process's alone: its command file may become the hand-off's.
  if (RouteItem(left, MappedDestination, kFilteringStatus, text).lost) {
    // Neither queued on nor kept for the router: the transfer agent keeps it.
    failure = "the filtered item could not be handed on or kept: " + zv::path::errorText(zv::path::lastError());
    undo();
    return false;
  }
  return true;
}

}  // namespace zv::router
