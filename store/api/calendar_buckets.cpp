// The six appointment operations over the bucket files, the bucket rule and
// the Calendar folder's change flag. Lines are parsed into their three
// fields and written again from them; a line without three fields is kept as
// it is and never matches.
#include "store/api/calendar_buckets.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "common/remote_admin.h"
#include "platform/names.h"
#include "platform/paths.h"
#include "store/api/mail_layout.h"
#include "store/frame/host_forwarding.h"
#include "store/frame/store_library.h"

namespace zv::store {
namespace {

// Lines of the thread's last AppointmentFindNext that it has consumed.
thread_local unsigned findPosition = 0;

constexpr size_t kLineLimit = 1023;

struct BucketLine {
  bool parsed = false;
  int32_t start = 0;
  int32_t finish = 0;
  std::string itemName;
  std::string raw;  // a line that did not parse
};

bool SafeName(const char* name, size_t size, bool allowEmpty) {
  size_t length = strnlen(name, size);
  if (length == size) return false;
  std::string_view text(name, length);
  if (text.find("..") != std::string_view::npos) return false;
  return zv::names::isValidComponent(text, allowEmpty);
}

// An item name ends at its field and may not break the line format.
bool SafeItemName(const char* name) {
  size_t length = strnlen(name, 64);
  if (length == 64) return false;
  for (size_t i = 0; i < length; ++i)
    if (static_cast<unsigned char>(name[i]) < 0x20) return false;
  return true;
}

int32_t Decimal(const std::string& text) {
  long value = std::strtol(text.c_str(), nullptr, 10);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// Reads the file as a text stream in pieces of at most 1023 characters.
bool ReadBucket(const std::string& path, std::vector<BucketLine>& lines) {
  std::string content;
  if (!zv::path::readFile(path, content)) return false;
  std::string text;
  text.reserve(content.size());
  for (size_t i = 0; i < content.size(); ++i)
    if (!(content[i] == '\r' && i + 1 < content.size() && content[i + 1] == '\n')) text += content[i];
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    size_t take = end == std::string::npos ? text.size() - at : end - at + 1;
    if (take > kLineLimit) take = kLineLimit;
    std::string piece = text.substr(at, take);
    at += take;
    if (!piece.empty() && piece.back() == '\n') piece.pop_back();
    BucketLine line;
    size_t firstTab = piece.find('\t');
    size_t secondTab = firstTab == std::string::npos ? std::string::npos : piece.find('\t', firstTab + 1);
    if (secondTab != std::string::npos) {
      line.parsed = true;
      line.start = Decimal(piece.substr(0, firstTab));
      line.finish = Decimal(piece.substr(firstTab + 1, secondTab - firstTab - 1));
      size_t thirdEnd = piece.find('\t', secondTab + 1);
      line.itemName = piece.substr(secondTab + 1, thirdEnd == std::string::npos ? std::string::npos
                                                                                 : thirdEnd - secondTab - 1);
    } else {
      line.raw = piece;
    }
    lines.push_back(std::move(line));
  }
  return true;
}

bool Matches(const BucketLine& line, const char* itemName) {
  return line.parsed && (itemName[0] == '\0' || zv::path::equalNoCase(line.itemName, itemName));
}

std::string FormatLine(int32_t start, int32_t finish, const std::string& itemName) {
  return std::to_string(start) + "\t" + std::to_string(finish) + "\t" + itemName;
}

std::string Render(const std::vector<BucketLine>& lines) {
  std::string out;
  for (const BucketLine& line : lines) {
    if (!out.empty() || &line != &lines.front()) out += "\r\n";
    out += line.parsed ? FormatLine(line.start, line.finish, line.itemName) : line.raw;
  }
  return out;
}

// Writes the whole file, flushed to disk; false on any failure.
bool WriteWhole(const std::string& path, const std::string& data) {
  int fd = zv::path::openFile(path, O_WRONLY | O_CREAT | O_TRUNC);
  if (fd < 0) return false;
  size_t done = 0;
  bool ok = true;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (ok && ::fsync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  if (!ok) ::unlink(path.c_str());
  return ok;
}

// Writes the new contents to .TMP and commits them; false (lock released,
// bucket unchanged) when that fails.
bool ReplaceBucket(const std::string& relativeName, const std::vector<BucketLine>& lines) {
  if (!WriteWhole(CalendarBucketPath(relativeName, ".TMP"), Render(lines))) {
    CalendarBucket_Unblock(relativeName);
    return false;
  }
  return CalendarBucket_Commit(relativeName) == 1;
}

void CopyText(char* field, size_t size, const std::string& text) {
  std::snprintf(field, size, "%s", text.c_str());
}

template <class Local>
int Route(const char* name, std::initializer_list<ForwardedRecord> records, Local local) {
  try {
    {
      auto guard = zv::remote_admin::lockSession();
      if (RemoteAdmin_Open(kCalendarLibraryFileName) != REMOTE_ADMIN_LOCAL)
        return ForwardStoreCall(name, records);
    }
    return local();
  } catch (...) {
    return 0;
  }
}

int FindNextLocal(AppointmentRecord* record) {
  std::string relative;
  if (!CalendarBucket_Prepare(record, relative)) return 0;
  CalendarBucket_WaitUnblocked(relative);
  std::vector<BucketLine> lines;
  if (!ReadBucket(CalendarBucketPath(relative, ".CAL"), lines)) return 0;
  for (size_t number = findPosition + 1; number <= lines.size(); ++number) {
    findPosition = static_cast<unsigned>(number);
    const BucketLine& line = lines[number - 1];
    if (Matches(line, record->ItemName)) {
      CopyText(record->ItemName, sizeof record->ItemName, line.itemName);
      record->StartTime = line.start;
      record->FinishTime = line.finish;
      return 1;
    }
  }
  return 0;
}

}  // namespace

bool CalendarBucket_Prepare(const AppointmentRecord* record, std::string& relativeName) {
  relativeName.clear();
  if (!record || record->Postoffice[0] == '\0') return false;
  if (!SafeName(record->Postoffice, sizeof record->Postoffice, false) ||
      !SafeName(record->Mailbox, sizeof record->Mailbox, false) ||
      !SafeName(record->Bucket, sizeof record->Bucket, false) ||
      !SafeItemName(record->ItemName))
    return false;
  const std::string folder = MailLayout::current().calendarFolder(record->Postoffice, record->Mailbox);
  if (folder.empty()) return false;
  zv::path::createDirectories(folder);
  relativeName = zv::path::join(folder, record->Bucket);
  return true;
}

int WriteCalendarChangeFlag(const std::string& relativeName) {
  std::string folder = zv::path::parent(CalendarBucketPath(relativeName, ".CAL"));
  return zv::path::writeFileAtomic(zv::path::join(folder, "_CHANGE.DTY"),
                                   "This file has been written to denote configuration change\r\n")
             ? 1
             : 0;
}

int GetAppointmentBucket(AppointmentRecord* record) {
  time_t start = record->StartTime, finish = record->FinishTime;
  struct tm s {}, f {};
  gmtime_r(&start, &s);
  gmtime_r(&finish, &f);
  long yy = s.tm_year + 1900 - 2000;
  if (s.tm_year != f.tm_year)
    std::snprintf(record->Bucket, sizeof record->Bucket, "Y");
  else if (s.tm_mon != f.tm_mon)
    std::snprintf(record->Bucket, sizeof record->Bucket, "Y%ld", yy);
  else if (s.tm_mday == f.tm_mday)
    std::snprintf(record->Bucket, sizeof record->Bucket, "Y%02ldM%02dD%02d", yy, s.tm_mon + 1, s.tm_mday);
  else
    std::snprintf(record->Bucket, sizeof record->Bucket, "Y%02ldM%02d", yy, s.tm_mon + 1);
  return 1;
}

int AppointmentAddHere(AppointmentRecord* record) {
  std::string relative;
  if (!CalendarBucket_Prepare(record, relative) || !CalendarBucket_Block(relative)) return 0;
  const std::string bucket = CalendarBucketPath(relative, ".CAL");
  std::vector<BucketLine> lines;
  if (!zv::path::exists(bucket)) {
    BucketLine line{true, record->StartTime, record->FinishTime, record->ItemName, {}};
    bool written = ReplaceBucket(relative, {line});
    if (written) WriteCalendarChangeFlag(relative);
    return written ? 1 : 0;
  }
  if (!ReadBucket(bucket, lines)) {
    CalendarBucket_Unblock(relative);
    return 0;
  }
  for (const BucketLine& line : lines)
    if (Matches(line, record->ItemName)) {
      CalendarBucket_Unblock(relative);
      return 0;
    }
  lines.push_back({true, record->StartTime, record->FinishTime, record->ItemName, {}});
  if (!ReplaceBucket(relative, lines)) return 0;
  WriteCalendarChangeFlag(relative);
  return 1;
}

int AppointmentAdd(AppointmentRecord* record) {
  return Route("AppointmentAdd", {ReturnedRecord(record)}, [&] { return AppointmentAddHere(record); });
}

int AppointmentRemoveHere(AppointmentRecord* record) {
  std::string relative;
  if (!CalendarBucket_Prepare(record, relative) || !CalendarBucket_Block(relative)) return 0;
  const std::string bucket = CalendarBucketPath(relative, ".CAL");
  std::vector<BucketLine> lines, kept;
  if (!ReadBucket(bucket, lines)) {
    CalendarBucket_Unblock(relative);
    return 0;
  }
  for (BucketLine& line : lines)
    if (!Matches(line, record->ItemName)) kept.push_back(std::move(line));
  bool removed = kept.size() != lines.size();
  if (!removed) {
    CalendarBucket_Unblock(relative);
    WriteCalendarChangeFlag(relative);
    return 0;
  }
  if (kept.empty()) {
    // The bucket goes with its last line; its contents stay in .BAK.
    zv::path::copyFile(bucket, CalendarBucketPath(relative, ".BAK"));
    bool deleted = zv::path::removeFile(bucket);
    CalendarBucket_Unblock(relative);
    WriteCalendarChangeFlag(relative);
    return deleted ? 1 : 0;
  }
  if (!ReplaceBucket(relative, kept)) return 0;
  WriteCalendarChangeFlag(relative);
  return 1;
}

int AppointmentRemove(AppointmentRecord* record) {
  return Route("AppointmentRemove", {ReturnedRecord(record)}, [&] { return AppointmentRemoveHere(record); });
}

int AppointmentEditHere(AppointmentRecord* match, AppointmentRecord* newValues) {
  std::string relative;
  if (!SafeItemName(newValues->ItemName)) return 0;
  if (!CalendarBucket_Prepare(match, relative) || !CalendarBucket_Block(relative)) return 0;
  std::vector<BucketLine> lines;
  if (!ReadBucket(CalendarBucketPath(relative, ".CAL"), lines)) {
    CalendarBucket_Unblock(relative);
    return 0;
  }
  for (BucketLine& line : lines)
    if (Matches(line, match->ItemName)) line = {true, newValues->StartTime, newValues->FinishTime, newValues->ItemName, {}};
  if (!ReplaceBucket(relative, lines)) return 0;
  WriteCalendarChangeFlag(relative);
  return 1;
}

int AppointmentEdit(AppointmentRecord* match, AppointmentRecord* newValues) {
  return Route("AppointmentEdit", {SentRecord(match), SentRecord(newValues)},
               [&] { return AppointmentEditHere(match, newValues); });
}

int AppointmentGetHere(AppointmentRecord* record) {
  std::string relative;
  if (!CalendarBucket_Prepare(record, relative)) return 0;
  CalendarBucket_WaitUnblocked(relative);
  std::vector<BucketLine> lines;
  if (!ReadBucket(CalendarBucketPath(relative, ".CAL"), lines)) return 0;
  int found = 0;
  for (const BucketLine& line : lines)
    if (Matches(line, record->ItemName)) {
      CopyText(record->ItemName, sizeof record->ItemName, line.itemName);
      record->StartTime = line.start;
      record->FinishTime = line.finish;
      found = 1;
    }
  return found;
}

int AppointmentGet(AppointmentRecord* record) {
  return Route("AppointmentGet", {ReturnedRecord(record)}, [&] { return AppointmentGetHere(record); });
}

int AppointmentFindNextHere(AppointmentRecord* record) { return FindNextLocal(record); }

int AppointmentFindNext(AppointmentRecord* record) {
  return Route("AppointmentFindNext", {ReturnedRecord(record)}, [&] { return AppointmentFindNextHere(record); });
}

int AppointmentFindFirstHere(AppointmentRecord* record) {
  findPosition = 0;
  return FindNextLocal(record);
}

int AppointmentFindFirst(AppointmentRecord* record) {
  return Route("AppointmentFindFirst", {ReturnedRecord(record)}, [&] { return AppointmentFindFirstHere(record); });
}

}  // namespace zv::store
