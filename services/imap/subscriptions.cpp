// The subscription list and its block-file protocol.
#include "services/imap/subscriptions.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/names.h"
#include "platform/paths.h"

namespace zv::imap {

namespace {

// Keeps a list of folder names in a tab-separated file that several processes may read and change.
// Adding and removing both go through change, which takes the block file, reads the list, builds
// the new one, commits it and releases the block file, in that order, so the decision rests on the
// list as it stands under the lock. Reading the names only waits for the block file to go and
// creates none. Nothing is held in memory between calls; the state is in the mailbox's directory.
constexpr int kLockWaits = 60;
constexpr size_t kLineLimit = 1023;

std::string fileIn(const std::string& directory, const char* name) { return zv::path::join(directory, name); }

// Waits while a writer holds the list; a block file that outlives the
// waits is removed.
void waitForLock(const std::string& directory) {
  const std::string block = fileIn(directory, "Subscription.BLK");
  for (int waits = 0; zv::path::exists(block); ++waits) {
    // A block file that stays is slept on 60 times, a second each, and removed at the 61st look.
    // Readers and writers both come through here, so either may remove it.
    if (waits >= kLockWaits) {
      zv::path::removeFile(block);
      return;
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
}

// Creates the block file; false when it cannot be made at all.
bool takeLock(const std::string& directory) {
  const std::string block = fileIn(directory, "Subscription.BLK");
  for (int attempt = 0; attempt <= kLockWaits + 1; ++attempt) {
    waitForLock(directory);
    // O_EXCL makes the file's creation the lock itself: when several waiters see the block file
    // vanish together, one open succeeds and the others get EEXIST and wait again.
    const int fd = ::open(block.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      const std::string text = kSubscriptionBlockText;
      const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
      ::close(fd);
      // A block file without its full text is not kept as a lock; it is removed so that others
      // need not wait for it to age out.
      if (!written) {
        zv::path::removeFile(block);
        return false;
      }
      return true;
    }
    // Errors other than EEXIST, such as a missing directory, would not pass by waiting, so they
    // end the attempts at once.
    if (errno != EEXIST) return false;
  }
  return false;
}

void releaseLock(const std::string& directory) { zv::path::removeFile(fileIn(directory, "Subscription.BLK")); }

struct Line {
  std::string folder;
  std::string rest;  // the second field and anything after it
};

std::vector<Line> readLines(const std::string& directory, bool& present) {
  std::vector<Line> lines;
  std::string text;
  present = zv::path::readFile(fileIn(directory, "Subscription.TAB"), text);
  if (!present) return lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    // The cut at kLineLimit shortens the entry only: start moves past the real line end, so the
    // remainder does not turn into a further name.
    std::string line = text.substr(start, std::min(end - start, kLineLimit));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    start = end + 1;
    if (line.empty()) continue;
    const size_t tab = line.find('\t');
    // "Work\tx" gives folder "Work" and rest "x"; a line without a TAB is all folder, with an
    // empty rest.
    lines.push_back({line.substr(0, tab), tab == std::string::npos ? "" : line.substr(tab + 1)});
  }
  return lines;
}

// Puts the new list in place while the caller holds the block file.
bool commit(const std::string& directory, const std::vector<Line>& lines, bool hadList) {
  std::string text;
  for (const Line& line : lines) {
    // Every entry adds at least its TAB, so text is empty only before the first one and no LF
    // leads or trails.
    if (!text.empty()) text += '\n';
    text += line.folder + "\t" + line.rest;
  }
  const std::string list = fileIn(directory, "Subscription.TAB");
  const std::string temporary = fileIn(directory, "Subscription.TMP");
  if (!zv::path::writeFileAtomic(temporary, text)) return false;
  // The backup is copied only after the new list is written in full, so a failed write leaves both
  // list and backup as they were. A first list has nothing to back up.
  if (hadList && !zv::path::copyFile(list, fileIn(directory, "Subscription.BAK"))) {
    zv::path::removeFile(temporary);
    return false;
  }
  if (!zv::path::moveReplace(temporary, list)) {
    zv::path::removeFile(temporary);
    return false;
  }
  return true;
}

SubscriptionResult change(const std::string& directory, const std::string& folder, bool add) {
  if (directory.empty() || folder.empty()) return SubscriptionResult::Failed;
  if (add && !zv::path::createDirectories(directory)) return SubscriptionResult::Failed;
  // Removing from a missing list ends here, without a block file being made.
  if (!add && !zv::path::exists(fileIn(directory, "Subscription.TAB"))) return SubscriptionResult::Unchanged;
  if (!takeLock(directory)) return SubscriptionResult::Failed;
  bool present = false;
  std::vector<Line> lines = readLines(directory, present);
  std::vector<Line> kept;
  bool matched = false;
  for (Line& line : lines) {
    const bool same = zv::path::equalNoCase(line.folder, folder);
    matched = matched || same;
    // Adding keeps all lines, duplicates included; removing "WORK" from Work, work, Sent keeps
    // Sent alone.
    if (add || !same) kept.push_back(std::move(line));
  }
  if (add && !matched) kept.push_back({folder, ""});
  const bool changed = add ? !matched : matched;
  SubscriptionResult result = SubscriptionResult::Unchanged;
  // An unchanged list is not rewritten, so its backup stays too.
  if (changed) result = commit(directory, kept, present) ? SubscriptionResult::Changed : SubscriptionResult::Failed;
  releaseLock(directory);
  return result;
}

}  // namespace

std::string SubscriptionDirectory(const std::string& configurationDirectory, const std::string& postoffice,
                                  const std::string& mailbox) {
  // Both names become parts of the path, so they are checked before the first join.
  if (configurationDirectory.empty() || !zv::names::isValidComponent(postoffice) ||
      !zv::names::isValidComponent(mailbox))
    return "";
  std::string directory = zv::path::join(zv::path::toNative(configurationDirectory), "POSTOFFICES");
  directory = zv::path::join(zv::path::join(zv::path::join(directory, postoffice), "MAILBOXES"), mailbox);
  return zv::path::resolve(directory);
}

SubscriptionResult SubscriptionAdd(const std::string& directory, const std::string& folder) {
  return change(directory, folder, true);
}

SubscriptionResult SubscriptionRemove(const std::string& directory, const std::string& folder) {
  return change(directory, folder, false);
}

std::vector<std::string> SubscribedFolders(const std::string& directory) {
  std::vector<std::string> folders;
  if (directory.empty()) return folders;
  waitForLock(directory);
  bool present = false;
  for (Line& line : readLines(directory, present)) folders.push_back(std::move(line.folder));
  return folders;
}

}  // namespace zv::imap
