// Local hand-offs.
#include "connectors/router/local_handoff.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "common/sha256.h"
#include "connectors/queue/command_files.h"
#include "platform/names.h"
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

namespace {

std::unique_ptr<MessageContext> outgoingRecord(const std::string& connector, const std::string& name,
                                               const MessageContext& source, const std::string& recipients) {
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
  return item;
}

// Rewrites the file at path, which nobody else has open, as text, on disk
// before it returns. Written over what it holds and then cut, so that the
// blocks it has are kept (text is mostly the longer).
bool rewriteInPlace(const std::string& path, const std::string& text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  const bool written = ::fstat(fd, &info) == 0 && zv::path::writeAllAt(fd, text, 0) &&
                       (info.st_size <= static_cast<off_t>(text.size()) ||
                        ::ftruncate(fd, static_cast<off_t>(text.size())) == 0) &&
                       ::fdatasync(fd) == 0;
  return ::close(fd) == 0 && written;
}

}  // namespace

int QueueOutgoingItem(const std::string& root, const std::string& connector, const std::string& name,
                      const MessageContext& source, const std::string& messageFile, const std::string& recipients) {
  const std::string outgoing = zv::queue::QueueDirectory(root, connector, "Outgoing");
  if (outgoing.empty()) return 0;
  const std::string messages = zv::path::join(outgoing, "Messages");
  zv::path::createDirectories(messages);
  const std::string commandFile = zv::path::join(outgoing, name);
  if (zv::path::exists(commandFile)) return 1;
  if (!PlaceMessageFile(messageFile, zv::path::join(messages, name))) return 0;

  const std::unique_ptr<MessageContext> item = outgoingRecord(connector, name, source, recipients);
  if (zv::queue::WriteCommandFile(root, *item) != 1) {
    zv::path::removeFile(zv::path::join(messages, name));
    return 0;
  }
  return zv::path::syncFolder(outgoing) ? 1 : 0;
}

int QueueNewOutgoingItem(const std::string& root, const std::string& connector, const std::string& name,
                         const MessageContext& source, const std::string& recipients) {
  const std::string outgoing = zv::queue::QueueDirectory(root, connector, "Outgoing");
  std::string text;
  if (outgoing.empty() || !zv::names::isValidComponent(name) ||
      !zv::queue::FormatCommandFile(*outgoingRecord(connector, name, source, recipients), text))
    return 0;
  const std::string commandFile = zv::path::join(outgoing, name);
  {
    // A name just made has no other spelling in the queue to look for.
    const zv::path::SoleSpellings sole(outgoing, {name});
    if (!zv::path::writeFileNew(commandFile, text)) return 0;
  }
  if (zv::path::syncFolder(outgoing)) return 1;
  // Not known to be on disk: the transfer agent's copy stays the only one.
  const uint32_t error = zv::path::lastError();
  ::unlink(commandFile.c_str());
  zv::path::setLastError(error);
  return 0;
}

MoveOutcome MoveToOutgoingItem(const std::string& root, const std::string& connector, const std::string& name,
                               const MessageContext& source, const std::string& messageFile,
                               const std::string& commandFile, const std::string& commandText,
                               const std::string& recipients) {
  const std::string outgoing = zv::queue::QueueDirectory(root, connector, "Outgoing");
  std::string text;
  if (outgoing.empty() || commandText.empty() ||
      !zv::queue::FormatCommandFile(*outgoingRecord(connector, name, source, recipients), text))
    return MoveOutcome::Kept;
  const std::string messages = zv::path::join(outgoing, "Messages");
  zv::path::createDirectories(messages);
  // The item is new, so is the name derived from it: nothing is looked for
  // there (the renames below fail rather than replace an item).
  const std::string target = zv::path::join(outgoing, name);
  const std::string placed = zv::path::join(messages, name);
  // Moved to its new name at once; any failure (another file system, a
  // name in another spelling, the name taken) goes the usual way, a copy.
  const bool moved = ::renameat2(AT_FDCWD, messageFile.c_str(), AT_FDCWD, placed.c_str(), RENAME_NOREPLACE) == 0;
  // The message back at the item's name (false: it could not be, and is gone).
  auto putBack = [&] {
    if (!moved) {
      zv::path::removeFile(placed);
      return true;
    }
    if (::renameat2(AT_FDCWD, placed.c_str(), AT_FDCWD, messageFile.c_str(), RENAME_NOREPLACE) == 0) return true;
    ::unlink(placed.c_str());
    return false;
  };
  auto failed = [&](uint32_t error, bool commandRestored) {
    const bool restored = putBack() && commandRestored;
    zv::path::setLastError(error);
    return restored ? MoveOutcome::Kept : MoveOutcome::Lost;
  };
  if (!(moved ? zv::path::syncFolder(messages) : PlaceMessageFile(messageFile, placed)))
    return failed(zv::path::lastError(), true);
  // Out of its queue first: a half-rewritten file never carries the item's name.
  const std::string taken = commandFile + "." + std::to_string(::getpid()) + kHandOffSuffix;
  if (::rename(commandFile.c_str(), taken.c_str()) != 0) return failed(zv::path::win32Error(errno), true);
  // Never over another item: a name taken meanwhile fails the rename.
  if (rewriteInPlace(taken, text) &&
      ::renameat2(AT_FDCWD, taken.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
    if (zv::path::syncFolder(outgoing)) {
      if (!moved) zv::path::removeFile(messageFile);
      return MoveOutcome::Moved;
    }
    // Queued but not known to be on disk: the item is kept as well, with a
    // link to its message, and its next routing finds this one there.
    const uint32_t error = zv::path::lastError();
    const bool restored = (!moved || ::link(placed.c_str(), messageFile.c_str()) == 0) &&
                          zv::path::writeFileAtomic(commandFile, commandText);
    zv::path::setLastError(error);
    return restored ? MoveOutcome::Unsure : MoveOutcome::Lost;
  }
  // Put back whole, as it was.
  const uint32_t error = zv::path::win32Error(errno);
  const bool restored = zv::path::writeFileAtomic(commandFile, commandText);
  ::unlink(taken.c_str());
  return failed(error, restored);
}

}  // namespace zv::router
