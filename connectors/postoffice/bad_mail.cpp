// Moving an item to bad mail.
#include "connectors/postoffice/bad_mail.h"

#include <cstdio>
#include <string>

#include "connectors/postoffice/poc_logs.h"
#include "connectors/postoffice/poc_settings.h"
#include "connectors/queue/message_context.h"
#include "platform/names.h"
#include "platform/paths.h"

namespace zv::postoffice {
namespace {

// Moves from over to, replacing an older copy; a missing source is no failure.
bool moveIfPresent(const std::string& from, const std::string& to) {
  if (!zv::path::exists(from)) return true;
  return zv::path::moveReplace(from, to);
}

}  // namespace

int MoveQueueItemToBadMail(const MessageContext& record, const std::string& outgoing, const std::string& badMail) {
  const std::string item(zv::queue::FieldText(record.MessageID));
  if (!zv::names::isValidComponent(item) || outgoing.empty() || badMail.empty()) return 0;
  const std::string badMessages = zv::path::join(badMail, "Messages");
  zv::path::createDirectories(badMessages);
  // The message first: a crash in between leaves a command file whose next
  // delivery finds no message and follows it, never a message without one.
  const bool moved =
      moveIfPresent(zv::path::join(zv::path::join(outgoing, "Messages"), item), zv::path::join(badMessages, item)) &&
      moveIfPresent(zv::path::join(outgoing, item), zv::path::join(badMail, item));
  if (!moved) return 0;
  std::printf("Debug 113: Message (%s) has been moved to the system BadMail directory\n", item.c_str());
  std::fflush(stdout);
  return 1;
}

int MoveToBadMail(const MessageContext& record) {
  if (MoveQueueItemToBadMail(record, Settings().OutgoingDirectory, Settings().BadMailDirectory)) return 1;
  WriteDebugLogFormat("Message (%s) could not be moved to the system BadMail directory (error %ld); it stays in the "
                      "queue.\n",
                      std::string(zv::queue::FieldText(record.MessageID)).c_str(),
                      static_cast<long>(zv::path::lastError()));
  return 0;
}

}  // namespace zv::postoffice
