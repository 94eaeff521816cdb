// Items queued in SF\Inbound.
#include "connectors/postoffice/inbound_items.h"

#include <cstdlib>

#include "common/clock.h"
#include "common/item_names.h"
#include "connectors/postoffice/kept_reason.h"
#include "connectors/postoffice/queue_collector.h"
#include "connectors/postoffice/poc_settings.h"
#include "connectors/queue/command_files.h"
#include "platform/paths.h"

namespace zv::poc {

using zv::queue::FieldText;
using zv::queue::SetFieldText;

std::string Rfc822Date() {
  char* date = GetRFC822Date();
  std::string text = date ? date : "";
  std::free(date);
  return text;
}

std::unique_ptr<MessageContext> NewInboundItem(const MessageContext& record) {
  auto item = std::make_unique<MessageContext>(record);
  char name[64] = "";
  NewMessageFileName(name);
  SetFieldText(item->MessageID, name);
  SetFieldText(item->Priority, "Normal");
  SetFieldText(item->Status, "UnDelivered");
  SetFieldText(item->Server, "");
  item->Retries = 0;
  item->TimeAcquired = record.TimeAcquired;
  item->NextSendTime = record.TimeAcquired;
  item->MessageStream = nullptr;
  return item;
}

bool WriteInboundMessage(const MessageContext& item, const std::string& text) {
  const std::string folder = InboundMessagesDirectory();
  return !folder.empty() && zv::path::writeFileAtomic(zv::path::join(folder, FieldText(item.MessageID)), text);
}

int QueueInboundItem(const MessageContext& item, const std::string& message) {
  if (!WriteInboundMessage(item, message))
    return KeepForLater("a message for SF/Inbound could not be written: " + LastFileError());
  if (zv::queue::WriteInboundCommandFile(Settings().ConnectorRoot, item) != 1) {
    const std::string error = LastFileError();
    // No message without its command file is left behind.
    zv::path::removeFile(zv::path::join(InboundMessagesDirectory(), FieldText(item.MessageID)));
    return KeepForLater("a command file for SF/Inbound could not be written: " + error);
  }
  CountStatistic(sf::InboundDeliveryCount);
  return 1;
}

}  // namespace zv::poc
