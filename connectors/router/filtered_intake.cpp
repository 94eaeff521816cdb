// zvdeliver's way through the content filters.
#include "connectors/router/filtered_intake.h"

#include <strings.h>

#include <cstring>

#include "common/item_names.h"
#include "connectors/queue/command_files.h"
#include "connectors/router/address_map_binding.h"
#include "connectors/router/item_routing.h"
#include "connectors/router/message_intake.h"
#include "connectors/router/router_logs.h"
#include "platform/paths.h"

namespace zv::router {
namespace {

constexpr const char kMarker[] = "X-ZVFilter:";

bool isMarkerLine(std::string_view line) {
  return line.size() >= sizeof kMarker - 1 && strncasecmp(line.data(), kMarker, sizeof kMarker - 1) == 0;
}

}  // namespace

bool DropFilterMarkers(const std::string& messageFile) {
  std::string text;
  if (!zv::path::readFile(messageFile, text)) return false;
  std::string kept;
  size_t at = 0;
  bool dropped = false, skipping = false;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    const std::string_view line(text.data() + at, end - at);
    if (line == "\r\n" || line == "\n") break;  // the header ends
    const bool continuation = line[0] == ' ' || line[0] == '\t';
    if (!continuation) skipping = isMarkerLine(line);
    if (skipping)
      dropped = true;
    else
      kept.append(line);
    at = end;
  }
  if (!dropped) return true;
  kept.append(text, at, std::string::npos);
  return zv::path::writeFileAtomic(messageFile, kept);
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
  uint64_t bytes = 0;
  // The name that must last is the link the hand-off makes (its folder is
  // flushed then); this one only lives while the filters run.
  if (!ReceiveMessage(fd, messageFile, bytes, false) || !DropFilterMarkers(messageFile)) {
    failure = "the message cannot be written to " + messages + ": " + zv::path::errorText(zv::path::lastError());
    undo();
    return false;
  }

  MessageContext record = source;
  zv::queue::SetFieldText(record.ConnectorName, kFilteredConnector);
  zv::queue::SetFieldText(record.MessageID, name);
  std::string joined;
  for (const std::string& entry : recipients) joined += (joined.empty() ? "" : ";") + entry;
  if (joined.size() >= sizeof record.Recipients) {
    failure = "the recipients do not fit one command file";
    undo();
    return false;
  }
  zv::queue::SetFieldText(record.Recipients, joined);
  zv::queue::SetFieldText(record.Status, kFilteringStatus);
  record.NextSendTime = 0;
  // Only the filters read it; a crash before the hand-off leaves the
  // message with the transfer agent anyway.
  if (zv::queue::WriteInboundCommandFile(root, record, zv::queue::GetDSNStatus() != 0, false) != 1) {
    failure = "the command file cannot be written to " + inbound + ": " + zv::path::errorText(zv::path::lastError());
    undo();
    return false;
  }

  const FilterOutcome outcome = FilterItemIsolated(plan, root, kFilteredConnector, name);
  // The logs are opened after the filters' process has gone its own way.
  OpenRouterLogs();
  switch (outcome.verdict) {
    case FilterVerdict::Failed:
      // Whatever the filters did to it, the transfer agent still has the message.
      failure = "the content filters failed (" + outcome.detail + ")";
      while (!failure.empty() && failure.back() == '\n') failure.pop_back();
      undo();
      return false;
    case FilterVerdict::Deleted:
    case FilterVerdict::Quarantined:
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
  if (zv::queue::ReadCommandFileAt(commandFile, left, zv::queue::GetDSNStatus() != 0, true) != 1) {
    failure = "the filtered command file cannot be read: " + zv::path::errorText(zv::path::lastError());
    undo();
    return false;
  }
  RouteItem(left, MappedDestination, kFilteringStatus);
  return true;
}

}  // namespace zv::router
