// Mail folder sizes, walked through folder descriptors: a link is neither
// counted nor entered, so a size never tells of a folder elsewhere and no
// cache is written there.
#include "admin/console/mail_folder_sizes.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>
#include <vector>

#include "admin/console/small_modules.h"
#include "platform/no_follow.h"
#include "platform/paths.h"
#include "store/api/folder_caches.h"

namespace zv::console {
namespace {

using zv::net::FileDescriptor;

struct Child {
  std::string name;
  bool folder = false;
  uint64_t size = 0;
};

// The entries of an opened folder as they are (links left out), in
// listing order.
std::vector<Child> children(int folder) {
  std::vector<Child> out;
  std::vector<zv::nofollow::Listed> entries;
  if (!zv::nofollow::listed(folder, entries)) return out;
  for (const zv::nofollow::Listed& entry : entries) {
    if (zv::path::isTemporaryFileName(entry.name)) continue;
    // A folder needs no look of its own: the listing tells (a link shows as one).
    if (entry.type == DT_DIR) {
      out.push_back({entry.name, true, 0});
      continue;
    }
    if (entry.type != DT_REG && entry.type != DT_UNKNOWN) continue;
    struct stat info {};
    if (::fstatat(folder, entry.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(info.st_mode)) out.push_back({entry.name, true, 0});
    else if (S_ISREG(info.st_mode)) out.push_back({entry.name, false, static_cast<uint64_t>(info.st_size)});
  }
  std::sort(out.begin(), out.end(), [](const Child& a, const Child& b) { return zv::path::listingLess(a.name, b.name); });
  return out;
}

FileDescriptor openChild(int folder, const std::string& name) {
  return FileDescriptor(::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

struct InboxCount {
  double messages = 0;
  bool found = false;
};

// inbox: the *.MAI files of the folder's own Inbox (found under that exact
// name) are counted there, in the same pass.
double treeBytes(int folder, int depth, InboxCount* inbox = nullptr, bool countMessages = false) {
  if (depth > 64) return 0;
  double sum = 0;
  for (const Child& child : children(folder)) {
    if (!child.folder) {
      sum += static_cast<double>(child.size);
      if (countMessages && zv::path::wildcardMatch(child.name, "*.mai")) ++inbox->messages;
      continue;
    }
    FileDescriptor below = openChild(folder, child.name);
    if (!below) continue;
    const bool isInbox = inbox != nullptr && !countMessages && depth == 0 && child.name == "Inbox";
    if (isInbox) inbox->found = true;
    sum += treeBytes(below.get(), depth + 1, isInbox ? inbox : nullptr, isInbox);
  }
  return sum;
}

// The first line of a size cache as kilobytes; false when it is no number.
bool cachedKilobytes(int folder, double& kilobytes) {
  const int fd = zv::nofollow::openAt(folder, zv::store::kFolderSizeFileName, O_RDONLY | O_NONBLOCK);
  if (fd < 0) return false;
  std::string text;
  char buffer[256];
  ssize_t n;
  while (text.size() < 4096 && (n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  ::close(fd);
  std::string_view line(text);
  line = line.substr(0, line.find_first_of("\r\n"));
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  if (line.empty()) return false;
  double value = 0;
  for (char c : line) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    value = value * 10 + (c - '0');
  }
  kilobytes = value;
  return true;
}

bool hasCache(int folder) {
  struct stat info {};
  return ::fstatat(folder, zv::store::kFolderSizeFileName, &info, AT_SYMLINK_NOFOLLOW) == 0;
}

// path: the opened folder's path, for the caches the scan writes.
double walk(int folder, const std::string& path, int depth) {
  if (depth > 64) return 0;
  double sum = 0;
  for (const Child& child : children(folder)) {
    if (!child.folder) continue;
    FileDescriptor sub = openChild(folder, child.name);
    if (!sub) return sum;
    const std::string subPath = zv::path::join(path, child.name);
    if (hasCache(sub.get())) {
      double kilobytes = 0;
      if (!cachedKilobytes(sub.get(), kilobytes)) return sum;
      sum += kilobytes * 1024;
    } else {
      double bytes = 0, count = 0;
      scanMessageFolder(subPath, bytes, count);
      sum += bytes;
    }
    sum += walk(sub.get(), subPath, depth + 1);
  }
  return sum;
}

zv::nofollow::Folder openMeasured(const std::string& root, const std::string& path) {
  const std::string folder = zv::path::resolve(zv::path::toNative(path));
  const std::string from = root.empty() ? zv::path::parent(folder) : zv::path::toNative(root);
  return zv::nofollow::openBelow(from.empty() ? "/" : from, folder);
}

}  // namespace

double getFolderSize(const std::string& path) { return getFolderSize("", path); }

double getFolderSize(const std::string& root, const std::string& path) {
  zv::nofollow::Folder folder = openMeasured(root, path);
  return folder ? treeBytes(folder.fd.get(), 0) : 0;
}

double getMailFolderSize(const std::string& path) { return getMailFolderSize("", path); }

double getMailFolderSize(const std::string& root, const std::string& path) {
  zv::nofollow::Folder folder = openMeasured(root, path);
  return folder ? walk(folder.fd.get(), zv::path::resolve(zv::path::toNative(path)), 0) : 0;
}

double getInboxMessageCount(const std::string& root, const std::string& mailboxFolder) {
  zv::nofollow::Folder folder = openMeasured(root, zv::path::join(zv::path::toNative(mailboxFolder), "Inbox"));
  std::vector<zv::nofollow::Entry> messages;
  if (!folder || !zv::nofollow::regularFiles(folder.fd.get(), "*.mai", messages)) return 0;
  return static_cast<double>(messages.size());
}

namespace {

MailboxFigures figuresOf(const zv::nofollow::Folder& folder, const std::string& root,
                         const std::string& mailboxFolder) {
  MailboxFigures figures;
  InboxCount inbox;
  if (folder) figures.bytes = treeBytes(folder.fd.get(), 0, &inbox);
  // An Inbox spelt otherwise, or not reached on the way, is looked up alone.
  figures.inboxMessages = inbox.found ? inbox.messages : getInboxMessageCount(root, mailboxFolder);
  return figures;
}

}  // namespace

MailboxFigures getMailboxFigures(const std::string& root, const std::string& mailboxFolder) {
  return figuresOf(openMeasured(root, mailboxFolder), root, mailboxFolder);
}

MailboxFigures getMailboxFigures(const zv::nofollow::Folder& openedRoot, const std::string& root,
                                 const std::string& mailboxFolder) {
  if (root.empty()) return getMailboxFigures(root, mailboxFolder);
  return figuresOf(zv::nofollow::openBelow(openedRoot, root, zv::path::toNative(mailboxFolder)), root, mailboxFolder);
}

}  // namespace zv::console
