// Inbox clean-up.
#include "admin/console/inbox_cleanup.h"

#include <vector>

#include "platform/names.h"
#include "platform/paths.h"
#include "store/mail_layout.h"
#include "store/mailbox_delivery.h"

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

// The subfolders of a folder that must exist.
std::vector<zv::path::DirEntry> subfolders(const std::string& folder) {
  zv::path::DirEntry self;
  if (!zv::path::stat(folder, self) || !self.isDirectory) {
    zv::path::setLastError(3);
    failFor(folder);
  }
  std::vector<zv::path::DirEntry> out;
  for (zv::path::DirEntry& entry : zv::path::list(folder))
    if (entry.isDirectory) out.push_back(std::move(entry));
  return out;
}

void removeStoreCaches(const std::string& inbox) { zv::store::DiscardFolderIndex(inbox); }

void cleanInbox(const std::string& mailboxFolder, int32_t days, time_t date, int16_t mode) {
  const std::string inbox = zv::path::resolve(zv::path::join(mailboxFolder, "Inbox"));
  zv::path::DirEntry self;
  const bool present = zv::path::stat(inbox, self) && self.isDirectory;
  if (mode == kDeleteAllMessages) {
    // Failures here are passed over: the first file that stays ends it.
    if (present)
      for (const zv::path::DirEntry& file : zv::path::list(inbox, "*.MAI"))
        if (!file.isDirectory && !zv::path::removeFile(zv::path::join(inbox, file.name))) break;
    removeStoreCaches(inbox);
    return;
  }
  if (!present) {
    zv::path::setLastError(3);
    failFor(inbox);
  }
  const int64_t dateDay = localDay(date);
  for (const zv::path::DirEntry& file : zv::path::list(inbox, "*.MAI")) {
    if (file.isDirectory) continue;
    const bool old = mode == kDeleteOlderThanDays ? dateDay - localDay(file.modified) > days : file.modified < date;
    if (!old) continue;
    const std::string path = zv::path::join(inbox, file.name);
    if (!zv::path::removeFile(path)) failFor(path);
  }
  removeStoreCaches(inbox);
}

void cleanPostoffice(const zv::store::MailLayout& layout, const std::string& postoffice, int32_t days, time_t date,
                     int16_t mode, const std::string& mailbox) {
  const std::string mailroot = layout.mailboxesDirectory(postoffice);
  for (const zv::path::DirEntry& box : subfolders(mailroot)) {
    if (!mailbox.empty() && !zv::path::equalNoCase(box.name, mailbox)) continue;
    cleanInbox(zv::path::join(mailroot, box.name), days, date, mode);
  }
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
      for (const zv::path::DirEntry& po : subfolders(root))
        cleanPostoffice(layout, po.name, days, date, mode, mailbox);
    }
    return "";
  } catch (const Failure& failure) {
    return failure.description;
  }
}

}  // namespace zv::console
