// Filing messages into mailbox folders.
#include "store/api/mailbox_delivery.h"

#include <fcntl.h>
#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <system_error>
#include <thread>

#include "common/item_names.h"
#include "platform/names.h"
#include "platform/paths.h"
#include "store/api/mail_layout.h"
#include "store/api/message_file_listing.h"
#include "store/files/flag_files.h"
#include "store/index/index_document.h"

namespace zv::store {
namespace {

// The item name must stay one component of the folder.
bool targetOf(const std::string& folderDirectory, const std::string& itemName, std::string& target) {
  if (folderDirectory.empty() || !zv::names::isValidComponent(itemName)) {
    zv::path::setLastError(123);
    return false;
  }
  const std::string folder = zv::path::resolve(folderDirectory);
  if (!zv::path::exists(folder)) {
    zv::path::setLastError(3);
    return false;
  }
  target = zv::path::join(folder, itemName);
  return true;
}

// Writes data under a hidden temporary name in the folder, flushes it and
// renames it to target. The names are used as given: looking a missing name
// up without regard to case would read the whole folder for every message.
bool writeWhole(const std::string& target, std::string_view data) {
  std::string temporary;
  const int fd =
      zv::path::createTemporaryFile(zv::path::parent(target), ".", zv::path::fileName(target), 0600, temporary);
  if (fd < 0) {
    zv::path::setLastError(zv::path::win32Error(errno));
    return false;
  }
  bool ok = zv::path::writeAll(fd, data) && ::fsync(fd) == 0;
  if (ok && ::rename(temporary.c_str(), target.c_str()) != 0) ok = false;
  const int err = errno;
  // The writer's lock is held until the file is in place or removed.
  if (!ok) ::unlink(temporary.c_str());
  ::close(fd);
  if (!ok) zv::path::setLastError(zv::path::win32Error(err));
  return ok;
}

}  // namespace

void DiscardFolderIndex(const std::string& folderDirectory) {
  if (folderDirectory.empty()) return;
  const std::string folder = zv::path::resolve(zv::path::toNative(folderDirectory));
  ::unlink(zv::path::join(folder, kIndexFileName).c_str());
  RemoveSizeCaches(folder);
  ForgetMessageFiles(folder);
}

bool SyncFolder(const std::string& folderDirectory) {
  const int fd = ::open(zv::path::resolve(folderDirectory).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

int FileMessageCopy(const std::string& sourcePath, const std::string& folderDirectory, const std::string& itemName) {
  std::string target;
  if (!targetOf(folderDirectory, itemName, target)) return 0;
  std::string data;
  if (!zv::path::readFile(sourcePath, data)) return 0;
  if (!writeWhole(target, data)) return 0;
  return SyncFolder(zv::path::parent(target)) ? 1 : 0;
}

int FileMessageText(std::string_view data, const std::string& folderDirectory, const std::string& itemName) {
  std::string target;
  if (!targetOf(folderDirectory, itemName, target)) return 0;
  if (!writeWhole(target, data)) return 0;
  return SyncFolder(zv::path::parent(target)) ? 1 : 0;
}

std::string FiledMessagePath(const std::string& folderDirectory, const std::string& itemName) {
  if (folderDirectory.empty() || !zv::names::isValidComponent(itemName)) return {};
  return zv::path::join(zv::path::resolve(folderDirectory), itemName);
}

int RemoveFiledMessage(const std::string& folderDirectory, const std::string& itemName) {
  const std::string path = FiledMessagePath(folderDirectory, itemName);
  if (path.empty()) return 0;
  return ::unlink(path.c_str()) == 0 || errno == ENOENT ? 1 : 0;
}

void AnnounceRemovedMessages(const std::string& folderDirectory, bool markChanged) {
  if (folderDirectory.empty()) return;
  ForgetMessageFiles(zv::path::resolve(zv::path::toNative(folderDirectory)));
  RemoveSizeCaches(folderDirectory);
  if (markChanged) WriteDirtyFlag(folderDirectory);
}

std::string NewTimeOrderedMessageName() {
  static std::atomic<uint64_t> last{0};
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  uint64_t stamp = static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
  uint64_t previous = last.load();
  while (!last.compare_exchange_weak(previous, std::max(stamp, previous + 1))) {
  }
  stamp = std::max(stamp, previous + 1);
  std::array<char, 40> name{};
  NewMessageFileName(name);
  char prefix[17];
  std::snprintf(prefix, sizeof prefix, "%016llX", static_cast<unsigned long long>(stamp));
  std::string text = name.data();
  if (text.size() >= 16) text.replace(0, 16, prefix);
  return text;
}

NewMessageFile::~NewMessageFile() {
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  if (fd_ >= 0) ::close(fd_);
}

bool NewMessageFile::create(const std::string& folderDirectory, const std::string& itemName) {
  if (!targetOf(folderDirectory, itemName, target_)) {
    errno = ENOENT;
    return false;
  }
  std::string temporary;
  fd_ = zv::path::createTemporaryFile(zv::path::parent(target_), "_", itemName, 0600, temporary);
  if (fd_ < 0) return false;
  temporary_ = temporary;
  itemName_ = itemName;
  return true;
}

bool NewMessageFile::write(std::string_view data) {
  if (fd_ < 0 || failed_) return false;
  if (!zv::path::writeAll(fd_, data)) failed_ = true;
  return !failed_;
}

bool NewMessageFile::commit() {
  if (fd_ < 0) return false;
  const bool ok = !failed_ && ::fsync(fd_) == 0 && ::rename(temporary_.c_str(), target_.c_str()) == 0;
  if (ok) temporary_.clear();  // else the destructor removes it, lock still held
  if (!ok) return false;
  ::close(fd_);
  fd_ = -1;
  return true;
}

bool NewMessageFile::finish() {
  if (fd_ < 0 || failed_) return false;
  // Only a hint: a file system without it is synced at commitAll() alone.
  ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
  ::close(fd_);
  fd_ = -1;
  finished_ = true;
  return true;
}

std::vector<std::string> NewMessageFile::commitAll(const std::vector<std::unique_ptr<NewMessageFile>>& files) {
  std::vector<NewMessageFile*> finished;
  for (const auto& file : files)
    if (file && file->finished_ && !file->temporary_.empty()) finished.push_back(file.get());
  // Synced by a few threads at once: the device's cache is flushed once
  // for the syncs under way together, not once for each file in turn.
  // Closed since it was written, a file is kept off a sweep meanwhile by
  // its name's process number.
  std::vector<char> synced(finished.size(), 0);
  std::atomic<size_t> next{0};
  auto sync = [&] {
    for (size_t i; (i = next.fetch_add(1)) < finished.size();) {
      const int fd = ::open(finished[i]->temporary_.c_str(), O_RDONLY | O_CLOEXEC);
      synced[i] = fd >= 0 && ::fdatasync(fd) == 0;
      if (fd >= 0) ::close(fd);
    }
  };
  constexpr size_t kSyncThreads = 16;
  std::vector<std::thread> helpers;
  for (size_t n = 1; n < std::min(kSyncThreads, finished.size()); ++n) {
    try {
      helpers.emplace_back(sync);
    } catch (const std::system_error&) {
      break;  // the threads there are do the rest
    }
  }
  sync();
  for (std::thread& helper : helpers) helper.join();
  std::vector<std::string> placed;
  std::vector<NewMessageFile*> moved;
  for (size_t i = 0; i < finished.size(); ++i) {
    NewMessageFile* file = finished[i];
    if (!synced[i] || ::rename(file->temporary_.c_str(), file->target_.c_str()) != 0) continue;
    file->temporary_.clear();
    moved.push_back(file);
    placed.push_back(file->itemName_);
  }
  if (!moved.empty() && !SyncFolder(zv::path::parent(moved.front()->target_))) {
    for (NewMessageFile* file : moved) ::unlink(file->target_.c_str());
    placed.clear();
  }
  return placed;
}

}  // namespace zv::store
