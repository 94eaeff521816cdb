// Local hand-offs.
#include "connectors/router/local_handoff.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "common/sha256.h"
#include "connectors/queue/command_files.h"
#include "platform/paths.h"

namespace zv::router {
namespace {

using zv::queue::FieldText;
using zv::queue::SetFieldText;

constexpr size_t kRecipientsLimit = sizeof(MessageContext::Recipients) - 1;

}  // namespace

std::string HandOffName(const std::string& fromConnector, const std::string& item, const std::string& connector,
                        int chunk) {
  const std::string input = fromConnector + "\n" + item + "\n" + connector + "\n" + std::to_string(chunk);
  const std::array<uint8_t, 32> digest = zv::Sha256(input);
  char name[64];
  for (int i = 0; i < 16; ++i) std::snprintf(name + 2 * i, 3, "%02X", digest[i]);
  return std::string(name) + ".MAI";
}

std::vector<std::string> RecipientChunks(const std::vector<std::string>& entries) {
  std::vector<std::string> chunks;
  std::string current;
  for (const std::string& entry : entries) {
    if (entry.size() > kRecipientsLimit) continue;  // no command file could hold it
    if (!current.empty() && current.size() + 1 + entry.size() > kRecipientsLimit) {
      chunks.push_back(current);
      current.clear();
    }
    current += (current.empty() ? "" : ";") + entry;
  }
  if (!current.empty()) chunks.push_back(current);
  return chunks;
}

int QueueOutgoingItem(const std::string& root, const std::string& connector, const std::string& name,
                      const MessageContext& source, const std::string& messageFile, const std::string& recipients) {
  const std::string outgoing = zv::queue::QueueDirectory(root, connector, "Outgoing");
  if (outgoing.empty()) return 0;
  const std::string messages = zv::path::join(outgoing, "Messages");
  zv::path::createDirectories(messages);
  const std::string commandFile = zv::path::join(outgoing, name);
  if (zv::path::exists(commandFile)) return 1;
  if (!PlaceMessageFile(messageFile, zv::path::join(messages, name))) return 0;

  auto item = std::make_unique<MessageContext>();
  std::memset(item.get(), 0, sizeof *item);
  SetFieldText(item->ConnectorName, connector);
  SetFieldText(item->MessageID, name);
  SetFieldText(item->Recipients, recipients);
  SetFieldText(item->Sender, FieldText(source.Sender));
  SetFieldText(item->ClientIP, FieldText(source.ClientIP));
  SetFieldText(item->Server, FieldText(source.Server));
  SetFieldText(item->Priority, FieldText(source.Priority).empty() ? "Normal" : FieldText(source.Priority));
  SetFieldText(item->Status, "Unsent");
  item->AuthenticationStatus = source.AuthenticationStatus;
  item->TimeAcquired = source.TimeAcquired;
  item->NextSendTime = 0;
  item->Retries = 0;
  if (zv::queue::WriteCommandFile(root, *item) != 1) {
    zv::path::removeFile(zv::path::join(messages, name));
    return 0;
  }
  return zv::path::syncFolder(outgoing) ? 1 : 0;
}

}  // namespace zv::router
