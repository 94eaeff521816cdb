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

int MoveToBadMail(const MessageContext& record) {
  const std::string item(zv::queue::FieldText(record.MessageID));
  if (!zv::names::isValidComponent(item) || Settings().OutgoingDirectory.empty()) return 0;
  const std::string badMail = Settings().BadMailDirectory;
  const std::string badMessages = zv::path::join(badMail, "Messages");
  zv::path::createDirectories(badMessages);
  // The message first: a crash in between leaves a command file whose next
  // delivery finds no message and follows it, never a message without one.
  const bool moved =
      moveIfPresent(zv::path::join(OutgoingMessagesDirectory(), item), zv::path::join(badMessages, item)) &&
      moveIfPresent(zv::path::join(Settings().OutgoingDirectory, item), zv::path::join(badMail, item));
  if (!moved) {
    WriteDebugLogFormat("Message (%s) could not be moved to the system BadMail directory (error %ld); it stays in the "
                        "queue.\n",
                        item.c_str(), static_cast<long>(zv::path::lastError()));
    return 0;
  }
  std::printf("Debug 113: Message (%s) has been moved to the system BadMail directory\n", item.c_str());
  return 1;
}

}  // namespace zv::postoffice
