// Inbox clean-up.
#include "admin/console/inbox_cleanup.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "admin/console/mail_folder_walk.h"
#include "platform/names.h"
#include "platform/no_follow.h"
#include "platform/paths.h"
#include "store/api/mail_layout.h"
#include "store/api/mailbox_delivery.h"

namespace zv::console {
namespace {

struct Failure {
  std::string description;
};

[[noreturn]] void failFor(const std::string& path) {
  throw Failure{zv::path::errorText(zv::path::lastError()) + ": " + path};
}

// The day number of a moment's local date.
int64_t localDay(time_t when) {
  struct tm local {};
  localtime_r(&when, &local);
  // Days from the civil date (proleptic Gregorian).
  int64_t y = local.tm_year + 1900;
  const int m = local.tm_mon + 1, d = local.tm_mday;
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe;
}

void removeStoreCaches(const std::string& inbox) { zv::store::DiscardFolderIndex(inbox); }

[[noreturn]] void failWithErrno(const std::string& path) {
  zv::path::setLastError(zv::path::win32Error(errno));
  failFor(path);
}

// A folder that must exist, opened from the mail root (or the
// postoffice's own root) without following a link.
zv::nofollow::Folder openFolder(const std::string& mailRoot, const std::string& path) {
  zv::nofollow::Folder folder = openMailFolder(mailRoot, path);
  if (folder) return folder;
  if (folder.error == 5) throw Failure{folder.refusal};
  zv::path::setLastError(3);
  failFor(path);
}

// The subfolders of an opened folder whose names match (all for an empty
// name); a link in place of one is refused, naming it.
std::vector<std::string> subfoldersOf(int folder, const std::string& path, const std::string& only) {
  std::vector<std::string> folders, links;
  if (!zv::nofollow::subfolders(folder, folders, &links)) failWithErrno(path);
  for (const std::string& link : links)
    if (only.empty() || zv::path::equalNoCase(link, only)) throw Failure{zv::nofollow::linkRefusal(path + "/" + link)};
  if (only.empty()) return folders;
  std::vector<std::string> matching;
  for (const std::string& name : folders)
    if (zv::path::equalNoCase(name, only)) matching.push_back(name);
  // As a look-up without regard to case finds it: the exact spelling first.
  std::stable_partition(matching.begin(), matching.end(), [&](const std::string& name) { return name == only; });
  return matching;
}

void cleanInbox(int mailroot, const std::string& box, const std::string& boxPath, int32_t days, time_t date,
                int16_t mode) {
  zv::net::FileDescriptor boxFolder(::openat(mailroot, box.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!boxFolder) failWithErrno(boxPath);
  const std::vector<std::string> found = subfoldersOf(boxFolder.get(), boxPath, "Inbox");
  const std::string inbox = zv::path::join(boxPath, found.empty() ? std::string("Inbox") : found.front());
  zv::net::FileDescriptor inboxFolder;
  if (!found.empty())
    inboxFolder.reset(::openat(boxFolder.get(), found.front().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  std::vector<zv::nofollow::Entry> files;
  const bool present = inboxFolder && zv::nofollow::regularFiles(inboxFolder.get(), "*.MAI", files);
  if (mode == kDeleteAllMessages) {
    // Failures here are passed over: the first file that stays ends it.
    if (present)
      for (const zv::nofollow::Entry& file : files)
        if (!zv::nofollow::removeAt(inboxFolder.get(), file.name)) break;
    removeStoreCaches(inbox);
    return;
  }
  if (!present) {
    zv::path::setLastError(3);
    failFor(inbox);
  }
  const int64_t dateDay = localDay(date);
  for (const zv::nofollow::Entry& file : files) {
    const bool old = mode == kDeleteOlderThanDays ? dateDay - localDay(file.modified) > days : file.modified < date;
    if (!old) continue;
    if (!zv::nofollow::removeAt(inboxFolder.get(), file.name)) failWithErrno(zv::path::join(inbox, file.name));
  }
  removeStoreCaches(inbox);
}

void cleanPostoffice(const zv::store::MailLayout& layout, const std::string& postoffice, int32_t days, time_t date,
                     int16_t mode, const std::string& mailbox) {
  const std::string mailroot = layout.mailboxesDirectory(postoffice);
  const zv::nofollow::Folder folder = openFolder(layout.mailRoot(), mailroot);
  for (const std::string& box : subfoldersOf(folder.fd.get(), mailroot, mailbox))
    cleanInbox(folder.fd.get(), box, zv::path::join(mailroot, box), days, date, mode);
}

}  // namespace

int64_t calendarDaysBetween(time_t from, time_t to) { return localDay(to) - localDay(from); }

std::string deleteInboxMessages(const std::string& mailRoot, int32_t days, time_t date, const std::string& postoffice,
                                int16_t mode, const std::string& mailbox) {
  try {
    if (mode < kDeleteAllMessages || mode > kDeleteBeforeDate) return "Unknown clean-up mode.";
    const std::string root = zv::path::resolve(zv::path::toNative(mailRoot));
    const zv::store::MailLayout layout(root);
    if (!postoffice.empty()) {
      if (!zv::names::isValidComponent(postoffice)) return "Not a valid post office name: " + postoffice;
      cleanPostoffice(layout, postoffice, days, date, mode, mailbox);
    } else {
      const zv::nofollow::Folder folder = openFolder(root, root);
      for (const std::string& po : subfoldersOf(folder.fd.get(), root, ""))
        cleanPostoffice(layout, po, days, date, mode, mailbox);
    }
    return "";
  } catch (const Failure& failure) {
    return failure.description;
  }
}

}  // namespace zv::console
