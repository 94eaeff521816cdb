// Inbound queue items of retrieved messages.
#include "connectors/popretrieval/spool_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <array>
#include <atomic>
#include <thread>
#include <vector>
#include <cstdlib>
#include <span>

#include "common/ascii.h"
#include "common/clock.h"
#include "common/item_names.h"
#include "connectors/popretrieval/retrieval_context.h"
#include "connectors/popretrieval/retrieval_history.h"
#include "connectors/popretrieval/spool_settle.h"
#include "connectors/popretrieval/retrieval_logs.h"
#include "connectors/popretrieval/retrieval_settings.h"
#include "connectors/queue/command_files.h"
#include "platform/file_modes.h"
#include "platform/names.h"
#include "platform/paths.h"

namespace zv::popc {

namespace {

// The ending of a message file while it is written.
constexpr std::string_view kPartEnding = ".part";

// Item names are new GUIDs, so the paths below are used as they are: a
// look-up without regard to case would read the whole queue folder for
// every new file.
std::string messagePath(const RetrievalContext& c) {
  return zv::path::join(zv::path::resolve(zv::path::join(InboundQueueDirectory(), "Messages")), c.MessageID);
}
std::string commandPath(const RetrievalContext& c) { return zv::path::join(InboundQueueDirectory(), c.MessageID); }

// Replaces the command file whole: written beside the message files (where
// no reader looks for items), then renamed into the queue. sync: on disk
// before the rename.
bool writeCommandFile(const RetrievalContext& c, const std::string& text, bool sync) {
  if (InboundQueueDirectory().empty()) return false;
  const std::string temporary = messagePath(c) + ".cmd" + std::string(kPartEnding);
  const int fd = zv::path::openFile(temporary, O_WRONLY | O_CREAT | O_TRUNC);
  if (fd < 0) return false;
  bool ok = zv::path::writeAll(fd, text);
  if (ok && sync) ok = ::fdatasync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (ok) ok = ::rename(temporary.c_str(), commandPath(c).c_str()) == 0;
  if (!ok) ::unlink(temporary.c_str());
  return ok;
}

bool closeMessageFile(RetrievalContext& c, bool startWriteback) {
  if (!c.MessageFile) return true;
  bool ok = std::fflush(c.MessageFile) == 0;
  // The data goes to the disk while the next message downloads; the sync
  // before QUIT then has little left to wait for.
  if (startWriteback && ok) ::sync_file_range(fileno(c.MessageFile), 0, 0, SYNC_FILE_RANGE_WRITE);
  ok = std::fclose(c.MessageFile) == 0 && ok;
  c.MessageFile = nullptr;
  return ok;
}

}  // namespace

std::string InboundQueueDirectory() {
  const std::string& root = RetrievalOptions().ConnectorRootDirectory;
  if (root.empty()) return {};
  return zv::queue::QueueDirectory(root, "POP", "Inbound");
}

bool OpenSpoolFile(RetrievalContext& c) {
  std::array<char, 40> name{};
  NewMessageFileName(name);
  c.MessageID = name.data();
  c.TimeAcquired = GetUnixTime();
  c.Status = "Spooling";
  const std::string folder = InboundQueueDirectory();
  const std::string path = folder.empty() ? std::string() : messagePath(c);
  if (!folder.empty() && !zv::path::exists(zv::path::join(folder, "Messages")))
    zv::path::createDirectories(zv::path::join(folder, "Messages"));
  c.MessageFilePath = path + std::string(kPartEnding);
  c.MessageFile = path.empty() ? nullptr : zv::path::openStream(c.MessageFilePath, "wb");
  if (!c.MessageFile) {
    WriteDebugLogFormat(kDebugLog, "Error: Could not save message file %s\n", path.c_str());
    return false;
  }
  if (RetrievalOptions().AddReceivedHeader == 1) {
    char* date = GetRFC822Date();
    const std::string line = "Received: from " + c.MailServer + " ([" + c.RemoteAddress + "]) by " +
                             RetrievalOptions().LocalDomainName + " ([" + c.LocalAddress +
                             "]) with Zelvane POP Retriever; " + (date ? date : "");
    std::free(date);
    WriteSpoolLine(c, line);
  }
  return true;
}

void WriteSpoolingCommandFile(RetrievalContext& c) {
  // Only a marker for the start-up clean-up: it need not reach the disk first.
  writeCommandFile(c,
                   "Recipients=" + c.Recipients + "\r\nTimeAcquired=" + std::to_string(c.TimeAcquired) +
                       "\r\nMessageID=" + c.MessageID + "\r\nStatus=" + c.Status + "\r\n",
                   false);
}

bool WriteSpoolBytes(RetrievalContext& c, std::string_view bytes) {
  if (!c.MessageFile) return false;
  return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), c.MessageFile) == bytes.size();
}

bool WriteSpoolLine(RetrievalContext& c, std::string_view line) {
  return WriteSpoolBytes(c, line) && WriteSpoolBytes(c, "\r\n");
}

bool FinishSpoolFile(RetrievalContext& c) {
  if (!closeMessageFile(c, true)) {
    WriteDebugLogFormat(kDebugLog, "Could not close the file %d\n", static_cast<int>(zv::path::lastError()));
    return false;
  }
  if (::rename(c.MessageFilePath.c_str(), messagePath(c).c_str()) != 0) return false;
  c.Status = "UnDelivered";
  return writeCommandFile(c, "Recipients=" + c.Recipients + "\r\nSender=" + c.Sender + "\r\nMessageID=" +
                                 c.MessageID + "\r\nTimeAcquired=" + std::to_string(c.TimeAcquired) +
                                 "\r\nStatus=" + c.Status + "\r\n",
                          false) &&
         (c.UnsettledFiles.push_back(messagePath(c)), c.UnsettledFiles.push_back(commandPath(c)), true);
}

namespace {

constexpr size_t kSyncThreads = 16;

bool syncPath(const std::string& path, int flags) {
  const int fd = zv::path::openFile(path, flags);
  if (fd < 0) return false;
  const bool ok = (flags & O_DIRECTORY ? ::fsync(fd) : ::fdatasync(fd)) == 0;
  return ::close(fd) == 0 && ok;
}

}  // namespace

bool SettleSpooledItems(RetrievalContext& c) {
  if (!c.UnsettledFiles.empty()) {
    // The files of this conversation only, then the folders that name them.
    // Syncs that run at once share the file system's journal commits, so
    // a few threads take the files between them.
    const std::vector<std::string>& files = c.UnsettledFiles;
    const size_t workers = std::min<size_t>(kSyncThreads, (files.size() + 63) / 64);
    std::atomic<size_t> next{0};
    std::atomic<bool> allSynced{true};
    auto work = [&] {
      for (size_t i = next++; i < files.size(); i = next++)
        if (!syncPath(files[i], O_RDONLY)) allSynced = false;
    };
    std::vector<std::thread> threads;
    for (size_t t = 1; t < workers; ++t) {
      try {
        threads.emplace_back(work);
      } catch (...) {
        break;  // the ones that started and this thread do it all
      }
    }
    work();
    for (std::thread& t : threads) t.join();
    bool synced = allSynced.load();
    const std::string folder = InboundQueueDirectory();
    synced = syncPath(zv::path::resolve(zv::path::join(folder, "Messages")), O_RDONLY | O_DIRECTORY) && synced;
    synced = syncPath(folder, O_RDONLY | O_DIRECTORY) && synced;
    if (!synced) return false;
    c.UnsettledFiles.clear();
  }
  if (!c.PendingHistory.empty()) RecordRetrievedMessages(c, c.PendingHistory);
  c.PendingHistory.clear();
  return true;
}

void DiscardSpoolFiles(RetrievalContext& c) {
  closeMessageFile(c, false);
  if (c.MessageID.empty() || InboundQueueDirectory().empty()) return;
  ::unlink(commandPath(c).c_str());
  ::unlink(c.MessageFilePath.c_str());
  ::unlink(messagePath(c).c_str());
}

void RemoveUnfinishedSpoolItems() {
  const std::string folder = InboundQueueDirectory();
  if (folder.empty()) return;
  const std::string messages = zv::path::join(folder, "Messages");
  for (const zv::path::DirEntry& entry : zv::path::list(folder)) {
    if (entry.isDirectory || !zv::names::isValidComponent(entry.name)) continue;
    std::string text;
    if (!zv::path::readFile(zv::path::join(folder, entry.name), text)) continue;
    bool spooling = false;
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      std::string_view line(text.data() + start, (end == std::string::npos ? text.size() : end) - start);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (zv::ascii::startsWithNoCase(line, "Status=")) spooling = zv::ascii::startsWithNoCase(line.substr(7), "Spooling");
      if (end == std::string::npos) break;
      start = end + 1;
    }
    if (!spooling) continue;
    WriteDebugLogFormat(kDebugLog, "Removed unfinished item %s\n", entry.name.c_str());
    zv::path::removeFile(zv::path::join(folder, entry.name));
    zv::path::removeFile(zv::path::join(messages, entry.name));
    zv::path::removeFile(zv::path::join(messages, entry.name + std::string(kPartEnding)));
  }
  // A message file being written when the process ended before its command
  // file was made.
  for (const zv::path::DirEntry& entry : zv::path::list(messages)) {
    const std::string& name = entry.name;
    if (entry.isDirectory || name.size() <= kPartEnding.size() ||
        !zv::path::equalNoCase(std::string_view(name).substr(name.size() - kPartEnding.size()), kPartEnding))
      continue;
    const std::string item = name.substr(0, name.size() - kPartEnding.size());
    if (!zv::path::exists(zv::path::join(folder, item))) zv::path::removeFile(zv::path::join(messages, name));
  }
}

}  // namespace zv::popc
