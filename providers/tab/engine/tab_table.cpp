// Reading and writing table files, and the reader's and writer's steps.
#include "providers/tab/engine/tab_table.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/net/file_descriptor.h"
#include "platform/paths.h"
#include "platform/change_batch.h"
#include "providers/tab/engine/line_index.h"
#include "providers/tab/engine/table_apply.h"
#include "providers/tab/engine/table_batch.h"
#include "providers/tab/engine/table_block.h"
#include "providers/tab/engine/read_failures.h"
#include "providers/tab/engine/table_files.h"

namespace zv::tab {

namespace {

void setLastErrorFromErrno(int err) { zv::path::setLastError(zv::path::win32Error(err)); }

}  // namespace

TableLines SplitTableLines(std::string_view contents) {
  TableLines lines;
  size_t start = 0;
  while (start < contents.size()) {
    size_t end = contents.find('\n', start);
    size_t next = end == std::string_view::npos ? contents.size() : end + 1;
    if (end == std::string_view::npos) end = contents.size();
    size_t textEnd = end;
    if (end < contents.size() && textEnd > start && contents[textEnd - 1] == '\r') --textEnd;
    lines.emplace_back(contents.substr(start, textEnd - start));
    start = next;
  }
  return lines;
}

void WriteTableLine(std::string& file, std::string_view text, int index) {
  if (index != 1) file.append("\r\n");
  file.append(text);
}

std::string JoinTableLines(const TableLines& lines) {
  std::string file;
  int index = 0;
  for (const std::string& line : lines) WriteTableLine(file, line, ++index);
  return file;
}

TableOpen ReadTableFile(const std::string& path, TableLines& lines) {
  lines.clear();
  if (zv::batch::IsOpen()) {
    if (const HeldTable* held = HeldTableOf(path)) {
      lines = held->lines;
      return held->exists ? TableOpen::Ok : TableOpen::Missing;
    }
    YieldTableToCaller(path, false);
  }
  zv::net::FileDescriptor fd;
  do fd.reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  while (!fd && errno == EINTR);
  if (!fd) {
    int err = errno;
    setLastErrorFromErrno(err);
    if (err == ENOENT || err == ENOTDIR) return TableOpen::Missing;
    NoteTableReadFailure(path, err);
    return TableOpen::Failed;
  }
  std::string contents;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      setLastErrorFromErrno(err);
      NoteTableReadFailure(path, err);
      return TableOpen::Failed;
    }
    if (n == 0) break;
    contents.append(buffer, static_cast<size_t>(n));
  }
  fd.reset();
  lines = SplitTableLines(contents);
  return TableOpen::Ok;
}

bool ReadTable(std::string_view table, TableLines& lines) {
  WaitForTableUnblocked(table);
  return ReadTableFile(TableFilePath(table, ".TAB"), lines) == TableOpen::Ok;
}

namespace {

struct KeptTable {
  std::string path;
  struct stat stamp {};
  uint64_t lastUse = 0;
  TableLines lines;
  LineIndexes indexes;
};

std::vector<KeptTable>& keptTables() {
  thread_local std::vector<KeptTable> kept;
  return kept;
}

// A few tables per thread, so that a walk inside another walk keeps both.
constexpr size_t kKeptTables = 4;

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

}  // namespace

const TableLines* ReadTableForWalk(std::string_view table, TableOpen* outcome) {
  TableOpen ignored;
  TableOpen& opened = outcome != nullptr ? *outcome : ignored;
  std::vector<KeptTable>& kept = keptTables();
  thread_local uint64_t uses = 0;
  // Room for all of them at once: a kept table never moves while a caller
  // reads it and asks for another.
  if (kept.capacity() < kKeptTables) kept.reserve(kKeptTables);
  WaitForTableUnblocked(table);
  std::string path = TableFilePath(table, ".TAB");
  // The thread's own batch: its changed lines, never the file.
  if (HeldTable* held = HeldTableOf(path)) {
    opened = held->exists ? TableOpen::Ok : TableOpen::Missing;
    return held->exists ? &held->lines : nullptr;
  }
  struct stat now {};
  // Taken before the read: a file replaced in between is read again next time.
  const bool stamped = ::stat(path.c_str(), &now) == 0;
  auto entry = std::find_if(kept.begin(), kept.end(), [&](const KeptTable& k) { return k.path == path; });
  if (entry != kept.end() && stamped && sameFile(entry->stamp, now)) {
    opened = TableOpen::Ok;
    entry->lastUse = ++uses;
    return &entry->lines;
  }
  if (entry == kept.end()) {
    if (kept.size() < kKeptTables)
      entry = kept.emplace(kept.end());
    else
      entry = std::min_element(kept.begin(), kept.end(),
                               [](const KeptTable& a, const KeptTable& b) { return a.lastUse < b.lastUse; });
  }
  entry->path.clear();
  entry->indexes.Clear();
  opened = ReadTableFile(path, entry->lines);
  if (opened != TableOpen::Ok) return nullptr;
  // A table without a stamp is handed out but never kept.
  if (stamped) entry->path = std::move(path);
  entry->stamp = now;
  entry->lastUse = ++uses;
  return &entry->lines;
}

namespace {

// The writer's steps on a table of the thread's batch: in memory.
RewriteResult rewriteHeld(HeldTable& held, const TableEditor& edit, const std::string* lineForNewTable) {
  if (!held.exists) {
    if (lineForNewTable == nullptr) return RewriteResult::Missing;
    ForgetHeldOrder(held);
    held.lines.assign(1, *lineForNewTable);
    held.exists = held.changed = true;
    return RewriteResult::Created;
  }
  edit(held.lines);
  // What the edit changed is not known: the indexes are made again when asked.
  ForgetHeldOrder(held);
  held.changed = true;
  return RewriteResult::Applied;
}

std::vector<size_t> everyPosition(const TableLines& lines) {
  std::vector<size_t> positions(lines.size());
  for (size_t i = 0; i < positions.size(); ++i) positions[i] = i;
  return positions;
}

}  // namespace

RewriteResult RewriteKeyed(std::string_view table, LineKey keyOf, const std::string& key, const KeyedEditor& edit,
                           const std::string* lineForNewTable, LineTidy tidy) {
  std::string tablePath = TableFilePath(table, ".TAB");
  RewriteResult failure = RewriteResult::Applied;
  if (HeldTable* held = HoldTableForRewrite(table, tablePath, failure)) {
    if (!held->exists) return rewriteHeld(*held, {}, lineForNewTable);
    if (tidy != nullptr && held->tidiedBy != tidy) {
      tidy(held->lines);
      ForgetHeldOrder(*held);
    }
    held->tidiedBy = tidy;
    const std::vector<size_t> ofKey = held->indexes.Positions(held->lines, keyOf, key);
    std::vector<std::string> before;
    before.reserve(ofKey.size());
    for (size_t at : ofKey) before.push_back(held->lines[at]);
    const size_t oldSize = held->lines.size();
    edit(held->lines, ofKey);
    held->changed = true;
    held->indexes.Follow(held->lines, ofKey, before, oldSize);
    if (held->lines.size() < oldSize) held->tidiedBy = nullptr;
    return RewriteResult::Applied;
  }
  if (failure != RewriteResult::Applied) return failure;
  return RewriteTable(
      table,
      [&](TableLines& lines) {
        if (tidy != nullptr) tidy(lines);
        edit(lines, everyPosition(lines));
      },
      lineForNewTable);
}

const std::vector<size_t>* KeyedPositions(const TableLines& lines, LineKey keyOf, const std::string& key) {
  if (HeldTable* held = HeldTableWithLines(lines)) return &held->indexes.Positions(lines, keyOf, key);
  for (KeptTable& kept : keptTables())
    if (&kept.lines == &lines) return &kept.indexes.Positions(lines, keyOf, key);
  return nullptr;
}

RewriteResult RewriteTable(std::string_view table, const TableEditor& edit, const std::string* lineForNewTable) {
  std::string tablePath = TableFilePath(table, ".TAB");
  RewriteResult failure = RewriteResult::Applied;
  if (HeldTable* held = HoldTableForRewrite(table, tablePath, failure)) return rewriteHeld(*held, edit, lineForNewTable);
  if (failure != RewriteResult::Applied) return failure;

  if (!AcquireTableBlock(table, nullptr, false)) return RewriteResult::NotBlocked;

  std::string newPath = TableFilePath(table, ".TMP");
  TableLines lines;
  switch (ReadTableFile(tablePath, lines)) {
    case TableOpen::Ok:
      break;
    case TableOpen::Missing: {
      if (lineForNewTable == nullptr) {
        ReleaseTableBlock(table, nullptr);
        return RewriteResult::Missing;
      }
      // Written aside and moved into place, so no reader sees a part of it.
      std::string contents;
      WriteTableLine(contents, *lineForNewTable, 1);
      bool created = WriteWholeTableFile(newPath, contents);
      if (created && ::rename(newPath.c_str(), tablePath.c_str()) != 0) {
        setLastErrorFromErrno(errno);
        ::unlink(newPath.c_str());
        created = false;
      }
      uint32_t error = zv::path::lastError();
      ReleaseTableBlock(table, nullptr);
      zv::path::setLastError(error);
      return created ? RewriteResult::Created : RewriteResult::CreateFailed;
    }
    case TableOpen::Failed: {
      uint32_t error = zv::path::lastError();
      ReleaseTableBlock(table, nullptr);
      zv::path::setLastError(error);
      return RewriteResult::OpenFailed;
    }
  }

  edit(lines);

  if (!WriteWholeTableFile(newPath, JoinTableLines(lines))) {
    uint32_t error = zv::path::lastError();
    ReleaseTableBlock(table, nullptr);
    zv::path::setLastError(error);
    return RewriteResult::WriteFailed;
  }
  return ApplyTableChanges(table, nullptr) ? RewriteResult::Applied : RewriteResult::ApplyFailed;
}

}  // namespace zv::tab
