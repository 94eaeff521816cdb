// Moving an item to bad mail.
#include "connectors/queue/bad_mail.h"

#include <unistd.h>

#include <cstdio>

#include "connectors/queue/command_files.h"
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

bool PlaceMessageFile(const std::string& source, const std::string& target) {
  const std::string folder = zv::path::parent(target);
  const std::string temporary = zv::path::join(folder, "." + zv::path::fileName(target) + ".link");
  ::unlink(temporary.c_str());
  if (::link(zv::path::resolve(source).c_str(), temporary.c_str()) == 0) {
    const bool renamed = ::rename(temporary.c_str(), target.c_str()) == 0;
    // A rename onto another link of the same file leaves both names.
    ::unlink(temporary.c_str());
    if (!renamed) return false;
  } else if (!zv::path::copyFile(source, target)) {
    return false;
  }
  if (zv::path::syncFolder(folder)) return true;
  // Its name is not known to be on disk: nothing is left named.
  const uint32_t error = zv::path::lastError();
  ::unlink(target.c_str());
  zv::path::setLastError(error);
  return false;
}

int KeepCopyInBadMail(const MessageContext& item, const std::string& messageFile,
                      const std::vector<std::string>& entries, const std::string& name, const std::string& badMail) {
  if (badMail.empty() || !zv::names::isValidComponent(name)) return 0;
  for (const std::string& entry : entries)
    if (entry.find_first_of("\r\n") != std::string::npos) return 0;
  const std::string messages = zv::path::join(badMail, "Messages");
  zv::path::createDirectories(messages);
  if (zv::path::exists(zv::path::join(badMail, name))) return 1;
  if (zv::path::exists(messageFile) && !PlaceMessageFile(messageFile, zv::path::join(messages, name))) return 0;
  std::string recipients;
  for (const std::string& entry : entries) recipients += (recipients.empty() ? "" : ";") + entry;
  const std::string command =
      "Recipients=" + recipients + "\r\nServer=" + std::string(FieldText(item.Server)) +
      "\r\nSender=" + std::string(FieldText(item.Sender)) + "\r\nTimeAcquired=" + std::to_string(item.TimeAcquired) +
      "\r\nMessageID=" + name + "\r\nStatus=UnDelivered\r\n";
  if (!WriteQueueFileWithRetry(zv::path::join(badMail, name), command)) return 0;
  return zv::path::syncFolder(badMail) ? 1 : 0;
}

}  // namespace zv::queue
