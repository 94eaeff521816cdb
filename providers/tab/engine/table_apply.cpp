// The apply step of the writer protocol and its rolling backup.
#include "providers/tab/engine/table_apply.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "common/event_report.h"
#include "platform/paths.h"
#include "providers/tab/engine/file_age.h"
#include "providers/tab/engine/poll_wait.h"
#include "providers/tab/engine/table_events.h"
#include "providers/tab/engine/table_files.h"
#include "providers/tab/engine/table_timeouts.h"

namespace zv::tab {

bool CopyTableFile(const std::string& from, const std::string& to) {
  std::string contents;
  if (!zv::path::readFile(from, contents)) return false;
  return zv::path::writeFileAtomic(to, contents);
}

bool BackUpTableFile(const std::string& table, const std::string& backup) {
  // The table's own file becomes the backup when the new contents replace
  // it: a second name for it, put in place whole, copies nothing.
  const std::string named = backup + ".LNK";
  ::unlink(named.c_str());
  if (::link(table.c_str(), named.c_str()) == 0) {
    if (std::rename(named.c_str(), backup.c_str()) == 0) return true;
    ::unlink(named.c_str());
  }
  return CopyTableFile(table, backup);
}

int ApplyTableChanges(std::string_view table, TableBlock* handle) {
  std::string tablePath = TableFilePath(table, ".TAB");
  std::string newPath = TableFilePath(table, ".TMP");
  std::string backupPath = TableFilePath(table, ".SAV");

  if (!IsTableBlocked(table)) {
    ReportTableEvent(EVENTLOG_ERROR_TYPE_CODE, ZV_EVENT_DETAIL,
                     "About to apply changes for " + std::string(table) + " but no block file exists");
    CopyTableFile(backupPath, TableFilePath(table, ".OLD"));
    DropTableBlock(table, handle);
    return 0;
  }

  uint32_t rollover = ReadTableTimeout(TableTimeout::BackupRollover);
  if (GetTableFileSize(tablePath) > GetTableFileSize(backupPath) ||
      GetFileAgeDays(backupPath) >= static_cast<int64_t>(rollover))
    BackUpTableFile(tablePath, backupPath);

  bool replaced = false;
  PollWait wait(uint64_t{ReadTableTimeout(TableTimeout::Apply)} + 1);
  for (;;) {
    if (std::rename(newPath.c_str(), tablePath.c_str()) == 0) {
      replaced = true;
      break;
    }
    int err = errno;
    zv::path::setLastError(zv::path::win32Error(err));
    if (err == ENOENT || err == ENOTDIR || wait.expired()) break;
    wait.step();
  }

  ReleaseTableBlock(table, handle);
  if (!replaced) {
    ReportTableEvent(EVENTLOG_ERROR_TYPE_CODE, ZV_EVENT_DETAIL,
                     "Timed out waiting to apply changes for " + std::string(table) + ".");
    return 0;
  }
  return 1;
}

}  // namespace zv::tab
