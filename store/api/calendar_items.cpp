// Chunked item files and the free/busy list of the calendar front.
#include "store/api/calendar_items.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/names.h"
#include "platform/paths.h"
#include "store/api/mail_layout.h"
#include "store/frame/store_library.h"

namespace zv::store {
namespace {

thread_local int32_t readOffset = 0;

bool SafeName(const char* name, size_t size) {
  size_t length = strnlen(name, size);
  if (length == size) return false;
  std::string_view text(name, length);
  return text.find("..") == std::string_view::npos && zv::names::isValidComponent(text);
}

// The mailbox's calendar folder of the mail layout, "" for a refused name.
std::string CalendarFolder(const char* postoffice, const char* mailbox) {
  if (!SafeName(postoffice, 256) || !SafeName(mailbox, 256)) return "";
  return zv::store::MailLayout::current().calendarFolder(postoffice, mailbox);
}

std::string ItemPath(const AppointmentItemRecord* item) {
  if (!SafeName(item->ItemName, sizeof item->ItemName)) return "";
  std::string folder = CalendarFolder(item->Postoffice, item->Mailbox);
  return folder.empty() ? "" : zv::path::join(folder, item->ItemName);
}

int WriteChunk(AppointmentItemRecord* item, int flags) {
  std::string path = ItemPath(item);
  if (path.empty()) return 0;
  item->Length = static_cast<int32_t>(strnlen(item->Data, sizeof item->Data - 1));
  int fd = zv::path::openFile(path, O_WRONLY | O_CREAT | flags);
  if (fd < 0) return 0;
  size_t done = 0, length = static_cast<size_t>(item->Length);
  bool ok = true;
  while (done < length) {
    ssize_t n = ::write(fd, item->Data + done, length - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (::close(fd) != 0) ok = false;
  return ok ? 1 : 0;
}

}  // namespace

int CalendarItemGetFirstChunk(AppointmentItemRecord* item) {
  readOffset = 0;
  return CalendarItemGetNextChunk(item);
}

int CalendarItemGetNextChunk(AppointmentItemRecord* item) {
  std::string path = ItemPath(item);
  if (path.empty()) return 0;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  ssize_t n;
  do {
    n = ::pread(fd, item->Data, sizeof item->Data, readOffset);
  } while (n < 0 && errno == EINTR);
  ::close(fd);
  item->Length = n > 0 ? static_cast<int32_t>(n) : 0;
  if (n <= 0) return 0;
  readOffset += static_cast<int32_t>(n);
  return 1;
}

int CalendarItemGetSize(AppointmentItemRecord* item) {
  readOffset = 0;
  item->Length = 0;
  std::string path = ItemPath(item);
  zv::path::DirEntry entry;
  if (!path.empty() && zv::path::stat(path, entry) && !entry.isDirectory)
    item->Length = entry.size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(entry.size);
  return 0;
}

int32_t CalendarItemCurrentOffset() { return readOffset; }

int CalendarItemWriteFirstChunk(AppointmentItemRecord* item) { return WriteChunk(item, O_TRUNC); }
int CalendarItemWriteNextChunk(AppointmentItemRecord* item) { return WriteChunk(item, O_APPEND); }

int CalendarItemDelete(AppointmentItemRecord* item) {
  std::string path = ItemPath(item);
  if (path.empty()) return 0;
  zv::path::removeFile(path);
  return 1;
}

int CalendarFreeBusyData(FreeBusyRecord* record) {
  record->Data[0] = '\0';
  record->Length = 0;
  std::string folder = CalendarFolder(record->Postoffice, record->Mailbox);
  size_t prefixLength = strnlen(record->Prefix, sizeof record->Prefix);
  std::string_view prefix(record->Prefix, prefixLength);
  if (folder.empty() || prefixLength == sizeof record->Prefix || prefix.find_first_of("/\\") != std::string_view::npos ||
      prefix.find("..") != std::string_view::npos)
    return 0;
  std::string days;
  for (const zv::path::DirEntry& entry : zv::path::list(folder, std::string(prefix) + "*.CAL")) {
    if (entry.isDirectory) continue;
    size_t d = entry.name.find('D');
    if (d == std::string::npos) continue;
    size_t dot = entry.name.find('.', d + 1);
    std::string day = entry.name.substr(d + 1, dot == std::string::npos ? std::string::npos : dot - d - 1);
    if (day.empty()) continue;
    std::string next = days.empty() ? day : days + "," + day;
    if (next.size() >= sizeof record->Data) continue;
    days = next;
  }
  std::memcpy(record->Data, days.c_str(), days.size() + 1);
  record->Length = static_cast<int32_t>(days.size());
  return 1;
}

}  // namespace zv::store
