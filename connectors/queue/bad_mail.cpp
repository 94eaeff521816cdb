// Moving an item to bad mail.
#include "connectors/queue/bad_mail.h"

#include <cstdio>

#include "platform/names.h"
#include "platform/paths.h"

namespace zv::queue {
namespace {

// Moves from over to, replacing an older copy; a missing source is no failure.
bool moveIfPresent(const std::string& from, const std::string& to) {
  if (!zv::path::exists(from)) return true;
  return zv::path::moveReplace(from, to);
}

}  // namespace

int MoveQueueItemToBadMail(const MessageContext& record, const std::string& queue, const std::string& badMail) {
  const std::string item(FieldText(record.MessageID));
  if (!zv::names::isValidComponent(item) || queue.empty() || badMail.empty()) return 0;
  const std::string badMessages = zv::path::join(badMail, "Messages");
  zv::path::createDirectories(badMessages);
  // The message first: a crash in between leaves a command file whose next
  // delivery finds no message and follows it, never a message without one.
  const bool moved =
      moveIfPresent(zv::path::join(zv::path::join(queue, "Messages"), item), zv::path::join(badMessages, item)) &&
      moveIfPresent(zv::path::join(queue, item), zv::path::join(badMail, item));
  if (!moved) return 0;
  std::printf("Debug 113: Message (%s) has been moved to the system BadMail directory\n", item.c_str());
  std::fflush(stdout);
  return 1;
}

}  // namespace zv::queue
