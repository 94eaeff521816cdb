// Queue items of the console's folder lists.
#include "admin/console/queue_items.h"

#include <strings.h>

#include "admin/console/mod_config.h"
#include "platform/names.h"
#include "platform/paths.h"

namespace zv::console {
namespace {

bool plainName(const std::string& path) {
  return zv::names::isValidComponent(zv::path::fileName(zv::path::toNative(path)));
}

bool isFile(const std::string& path) {
  zv::path::DirEntry entry;
  return zv::path::stat(path, entry) && !entry.isDirectory;
}

bool ensureFolder(const std::string& folder) { return zv::path::createDirectories(folder); }

// Where the first empty line of a message starts: the offset just after the
// line end before it (0 when the message starts with one); npos when none.
size_t emptyLineAt(const std::string& message) {
  if (message.compare(0, 2, "\r\n") == 0 || message.compare(0, 1, "\n") == 0) return 0;
  for (size_t at = message.find('\n'); at != std::string::npos; at = message.find('\n', at + 1)) {
    size_t next = at + 1;
    if (message.compare(next, 2, "\r\n") == 0 || message.compare(next, 1, "\n") == 0) return next;
  }
  return std::string::npos;
}

// The command file moved into the target with its status reset: written
// whole under the target name (never replacing one), then the original
// removed.
bool placeCommandFile(const std::string& commandFile, const std::string& target) {
  std::string text;
  if (!zv::path::readFile(commandFile, text)) return false;
  if (!zv::path::writeFileNew(target, withStatusReset(text))) return false;
  return zv::path::removeFile(commandFile);
}

bool requeue(const std::string& commandFile, const std::string& targetDirectory, bool unfiltered) {
  if (!plainName(commandFile)) return false;
  const std::string name = zv::path::fileName(zv::path::toNative(commandFile));
  const std::string message = queueMessagePath(commandFile);
  // Without its message an item is not delivered: nothing moves.
  if (!isFile(message) || !isFile(commandFile)) return false;
  const std::string targetMessages = zv::path::join(targetDirectory, "messages");
  if (!ensureFolder(targetMessages)) return false;
  const std::string targetMessage = zv::path::join(targetMessages, name);
  const std::string targetCommand = zv::path::join(targetDirectory, name);
  if (zv::path::exists(targetCommand)) {
    zv::path::setLastError(80);
    return false;
  }
  bool placed = unfiltered ? copyMessageWithHeader(message, targetMessage, kFilterBypassHeader)
                           : zv::path::moveNoReplace(message, targetMessage);
  if (!placed) return false;
  return placeCommandFile(commandFile, targetCommand);
}

}  // namespace

std::string queueMessagePath(const std::string& commandFile) {
  const std::string native = zv::path::toNative(commandFile);
  return zv::path::join(zv::path::join(zv::path::parent(native), "messages"), zv::path::fileName(native));
}

bool deleteQueueItem(const std::string& commandFile) {
  if (!plainName(commandFile)) return true;
  if (!zv::path::exists(commandFile)) return true;
  if (!zv::path::removeFile(commandFile)) return false;
  const std::string message = queueMessagePath(commandFile);
  if (zv::path::exists(message) && !zv::path::removeFile(message)) return false;
  return true;
}

bool requeueQuarantinedMessage(const std::string& commandFile, const std::string& targetDirectory) {
  return requeue(commandFile, targetDirectory, false);
}

bool requeueQuarantinedMessageUnfiltered(const std::string& commandFile, const std::string& targetDirectory) {
  return requeue(commandFile, targetDirectory, true);
}

bool copyMessageWithHeader(const std::string& source, const std::string& target, const std::string& headerLine) {
  std::string message;
  if (!zv::path::readFile(source, message)) return false;
  size_t at = emptyLineAt(message);
  if (at != std::string::npos) message.insert(at, headerLine + "\r\n");
  if (!zv::path::writeFileNew(target, message)) return false;
  return zv::path::removeFile(source);
}

std::string withStatusReset(const std::string& commandText) {
  std::string out;
  out.reserve(commandText.size() + 16);
  size_t start = 0;
  while (start < commandText.size()) {
    size_t newline = commandText.find('\n', start);
    size_t next = newline == std::string::npos ? commandText.size() : newline + 1;
    // The line without its end (CR LF or LF), which is kept as it was.
    size_t end = newline == std::string::npos ? next : newline;
    if (end > start && commandText[end - 1] == '\r') --end;
    std::string_view line(commandText.data() + start, end - start);
    size_t equals = line.find('=');
    if (equals == 6 && strncasecmp(line.data(), "STATUS", 6) == 0) out += "Status=UnDelivered";
    else out += line;
    out.append(commandText, end, next - end);
    start = next;
  }
  return out;
}

void resetQueueItemStatus(const std::string& commandFile) {
  std::string text;
  if (!isFile(commandFile) || !zv::path::readFile(commandFile, text)) return;
  zv::path::writeFileAtomic(commandFile, withStatusReset(text));
}

int32_t deleteNodeFile(const ModConfig& config, const std::string& host, const std::string& nodeName,
                       const std::string& fileName) {
  std::string folder;
  if (nodeName == "nodBadMail") folder = config.text(Setting::BadMailDirectory, host);
  else if (nodeName == "nodManagementDebugLog") folder = config.text(Setting::AdminDebugLogDirectory, host);
  else return 0;
  if (folder.empty() || !zv::names::isValidComponent(fileName)) return 0;
  return zv::path::removeFile(zv::path::join(folder, fileName)) ? 1 : 0;
}

}  // namespace zv::console
