// Reading and writing table files, and the reader's and writer's steps.
#include "providers/tab/engine/tab_table.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/net/file_descriptor.h"
#include "platform/paths.h"
#include "platform/change_batch.h"
#include "platform/registry.h"
#include "providers/tab/engine/line_index.h"
#include "providers/tab/engine/table_apply.h"
#include "providers/tab/engine/table_batch.h"
#include "providers/tab/engine/table_block.h"
#include "providers/tab/engine/read_failures.h"
#include "providers/tab/engine/table_files.h"
#include "providers/tab/engine/table_timeouts.h"
#include "providers/tab/engine/file_age.h"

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

namespace {

// Whether contents are exactly what JoinTableLines writes for their lines:
// CR LF between lines and no line end after the last one.
bool isJoinedForm(std::string_view contents) {
  if (!contents.empty() && contents.back() == '\n') return false;
  for (size_t at = contents.find('\n'); at != std::string_view::npos; at = contents.find('\n', at + 1))
    if (at == 0 || contents[at - 1] != '\r') return false;
  return true;
}

// Reads the file's lines; `joinedForm`, when given, tells whether the file
// is as a rewrite would write them. Read under a shared lock on the file,
// so an append (under the exclusive lock) is seen whole or not at all.
TableOpen readTableFile(const std::string& path, TableLines& lines, bool* joinedForm) {
  lines.clear();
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
  while (::flock(fd.get(), LOCK_SH) != 0 && errno == EINTR) {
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
  if (joinedForm != nullptr) *joinedForm = isJoinedForm(contents);
  return TableOpen::Ok;
}

}  // namespace

TableOpen ReadTableFile(const std::string& path, TableLines& lines) {
  lines.clear();
  if (zv::batch::IsOpen()) {
    if (const HeldTable* held = HeldTableOf(path)) {
      lines = held->lines;
      return held->exists ? TableOpen::Ok : TableOpen::Missing;
    }
    YieldTableToCaller(path, false);
  }
  return readTableFile(path, lines, nullptr);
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
  bool joinedForm = false;
  LineIndexes indexes;
  // After an append: the .SAV (as savStamp finds it) holds the table as it
  // was before, which is the file without savLag at its end.
  bool savBehind = false;
  struct stat savStamp {};
  std::string savLag;
};

// A few tables per thread, so that a walk inside another walk keeps both.
constexpr size_t kKeptTables = 4;

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

std::vector<KeptTable>& keptTables() {
  thread_local std::vector<KeptTable> kept;
  return kept;
}

// The thread's kept copy of the .TAB at path, read again only when the file
// is not the one it came from. Null when the table cannot be opened; a table
// without a stamp is handed out (in `unkept`) but never kept.
KeptTable* keptTable(const std::string& path, TableOpen& opened) {
  thread_local KeptTable unkept;
  thread_local uint64_t uses = 0;
  // Room for all of them at once: a kept table never moves while a caller
  // reads it and asks for another.
  std::vector<KeptTable>& kept = keptTables();
  if (kept.capacity() < kKeptTables) kept.reserve(kKeptTables);
  struct stat now {};
  // Taken before the read: a file replaced in between is read again next time.
  const bool stamped = ::stat(path.c_str(), &now) == 0;
  auto entry = std::find_if(kept.begin(), kept.end(), [&](const KeptTable& k) { return k.path == path; });
  if (entry != kept.end() && stamped && sameFile(entry->stamp, now)) {
    opened = TableOpen::Ok;
    entry->lastUse = ++uses;
    return &*entry;
  }
  KeptTable* into = &unkept;
  if (stamped) {
    if (entry == kept.end()) {
      if (kept.size() < kKeptTables)
        entry = kept.emplace(kept.end());
      else
        entry = std::min_element(kept.begin(), kept.end(),
                                 [](const KeptTable& a, const KeptTable& b) { return a.lastUse < b.lastUse; });
    }
    into = &*entry;
  } else if (entry != kept.end()) {
    entry->path.clear();
  }
  into->path.clear();
  into->indexes.Clear();
  into->savBehind = false;
  opened = readTableFile(path, into->lines, &into->joinedForm);
  if (opened != TableOpen::Ok) return nullptr;
  if (stamped) into->path = path;
  into->stamp = now;
  into->lastUse = ++uses;
  return into;
}

}  // namespace

namespace {

// The table this thread's read span last found unblocked and current: a
// walk row by row in the span looks at the disk once for a short while.
struct SpanChecked {
  std::string spelt;  // the .TAB path before it was resolved
  std::string path;
  zv::reg::ReadSpan::Mark mark;
};

SpanChecked& spanChecked() {
  thread_local SpanChecked checked;
  return checked;
}

}  // namespace

const TableLines* ReadTableForWalk(std::string_view table, TableOpen* outcome) {
  TableOpen ignored;
  TableOpen& opened = outcome != nullptr ? *outcome : ignored;
  const zv::reg::ReadSpan::Mark mark = zv::reg::ReadSpan::Mark::now();
  const bool spanWalk = mark.inSpan() && !zv::batch::IsOpen();
  std::string spelt;
  if (spanWalk) {
    spelt = SpeltConfigurationPath(std::string(table) + ".TAB");
    SpanChecked& checked = spanChecked();
    if (checked.spelt == spelt && checked.mark.holds()) {
      std::vector<KeptTable>& kept = keptTables();
      auto entry = std::find_if(kept.begin(), kept.end(), [&](const KeptTable& k) { return k.path == checked.path; });
      if (entry != kept.end()) {
        opened = TableOpen::Ok;
        return &entry->lines;
      }
    }
  }
  WaitForTableUnblocked(table);
  std::string path = TableFilePath(table, ".TAB");
  // The thread's own batch: its changed lines, never the file.
  if (HeldTable* held = HeldTableOf(path)) {
    opened = held->exists ? TableOpen::Ok : TableOpen::Missing;
    return held->exists ? &held->lines : nullptr;
  }
  if (zv::batch::IsOpen()) YieldTableToCaller(path, false);
  KeptTable* kept = keptTable(path, opened);
  if (spanWalk && kept != nullptr && kept->path == path) spanChecked() = SpanChecked{std::move(spelt), path, mark};
  return kept != nullptr ? &kept->lines : nullptr;
}

namespace {

// Lets the block go, keeping the thread's last error; hands `result` on.
RewriteResult releasing(std::string_view table, RewriteResult result) {
  const uint32_t error = zv::path::lastError();
  ReleaseTableBlock(table, nullptr);
  zv::path::setLastError(error);
  return result;
}

// A missing table, under its block: made with its one line, written aside and
// moved into place so that no reader sees a part of it; the block goes.
RewriteResult createWithLine(std::string_view table, const std::string& tablePath, const std::string& line) {
  const std::string newPath = TableFilePath(table, ".TMP");
  std::string contents;
  WriteTableLine(contents, line, 1);
  bool created = WriteWholeTableFile(newPath, contents);
  if (created && ::rename(newPath.c_str(), tablePath.c_str()) != 0) {
    setLastErrorFromErrno(errno);
    ::unlink(newPath.c_str());
    created = false;
  }
  return releasing(table, created ? RewriteResult::Created : RewriteResult::CreateFailed);
}

// Appends `piece` to the kept table's file in one write under an exclusive
// lock that readers wait for; the kept copy takes the file's new stamp. As
// durable as a whole replacement (neither is flushed by hand): the file
// system writes the data before the size that covers it. False when the file is not the kept one any more
// (`stale`) or the write failed, the file cut back to what it was.
bool appendPiece(KeptTable& kept, const std::string& piece, bool& stale) {
  stale = false;
  zv::net::FileDescriptor fd(zv::path::openFile(kept.path, O_WRONLY | O_APPEND));
  if (!fd) {
    setLastErrorFromErrno(errno);
    return false;
  }
  while (::flock(fd.get(), LOCK_EX) != 0 && errno == EINTR) {
  }
  struct stat before {};
  if (::fstat(fd.get(), &before) != 0 || !sameFile(before, kept.stamp)) {
    stale = true;
    return false;
  }
  ssize_t written;
  do written = ::write(fd.get(), piece.data(), piece.size());
  while (written < 0 && errno == EINTR);
  if (written != static_cast<ssize_t>(piece.size())) {
    setLastErrorFromErrno(written < 0 ? errno : ENOSPC);
    const uint32_t error = zv::path::lastError();
    if (written > 0 && ::ftruncate(fd.get(), before.st_size) == 0) ::fdatasync(fd.get());
    zv::path::setLastError(error);
    return false;
  }
  if (::fstat(fd.get(), &kept.stamp) != 0) kept.path.clear();  // read again next time
  return true;
}

// Before an append, the rolling backup of a whole replacement: the .SAV
// becomes the table as it is when the table is larger than it or it is old.
// An append follows the last one, so the .SAV is brought up to the table by
// appending what that one added; else (once, after another writer) copied.
void backUpBeforeAppend(std::string_view table, KeptTable& kept) {
  const std::string savPath = TableFilePath(table, ".SAV");
  struct stat sav {};
  const bool hasSav = ::stat(savPath.c_str(), &sav) == 0;
  const int64_t savSize = hasSav ? static_cast<int64_t>(sav.st_size) : 0;
  const bool behind = kept.savBehind && hasSav && sameFile(sav, kept.savStamp);
  kept.savBehind = false;
  const uint32_t rollover = ReadTableTimeout(TableTimeout::BackupRollover);
  if (kept.stamp.st_size <= savSize && GetFileAgeDays(savPath) < static_cast<int64_t>(rollover)) return;
  bool backedUp = false;
  if (behind && sav.st_ino != kept.stamp.st_ino &&
      savSize + static_cast<int64_t>(kept.savLag.size()) == static_cast<int64_t>(kept.stamp.st_size)) {
    zv::net::FileDescriptor fd(zv::path::openFile(savPath, O_WRONLY | O_APPEND));
    backedUp = fd && zv::path::writeAll(fd.get(), kept.savLag) && ::fstat(fd.get(), &kept.savStamp) == 0;
  }
  if (!backedUp) backedUp = CopyTableFile(kept.path, savPath) && ::stat(savPath.c_str(), &kept.savStamp) == 0;
  kept.savBehind = backedUp;
}

}  // namespace

std::optional<RewriteResult> AppendTableLine(std::string_view table, const std::string& newLine, LineKey keyOf,
                                             const std::string& key, const LineTest& isDuplicate,
                                             bool& duplicate) {
  duplicate = false;
  // An empty last line is no line when the table is read back: a rewrite
  // drops it, so only a rewrite writes it.
  if (zv::batch::IsOpen() || newLine.empty()) return std::nullopt;
  if (!AcquireTableBlock(table, nullptr, false)) return RewriteResult::NotBlocked;
  const std::string tablePath = TableFilePath(table, ".TAB");
  TableOpen opened = TableOpen::Failed;
  KeptTable* kept = keptTable(tablePath, opened);
  if (opened == TableOpen::Missing) return createWithLine(table, tablePath, newLine);
  if (kept == nullptr) return releasing(table, RewriteResult::OpenFailed);
  // Only a file in the form a rewrite writes grows by a line to the same
  // bytes as the rewrite; any other is rewritten whole (once: then it is).
  if (kept->path.empty() || !kept->joinedForm || (keyOf == nullptr && isDuplicate)) {
    ReleaseTableBlock(table, nullptr);
    return std::nullopt;
  }
  if (isDuplicate) {
    for (size_t at : kept->indexes.Positions(kept->lines, keyOf, key)) {
      if (isDuplicate(kept->lines[at])) {
        duplicate = true;
        // A rewrite puts the same lines back, with the backup step first.
        backUpBeforeAppend(table, *kept);
        kept->savLag.clear();
        return releasing(table, RewriteResult::Applied);
      }
    }
  }
  // A file with a second name (a backup that is the table itself) is
  // replaced whole, never grown.
  if (kept->stamp.st_nlink > 1) {
    ReleaseTableBlock(table, nullptr);
    return std::nullopt;
  }
  std::string piece;
  WriteTableLine(piece, newLine, kept->stamp.st_size == 0 ? 1 : 2);
  backUpBeforeAppend(table, *kept);
  bool stale = false;
  if (!appendPiece(*kept, piece, stale)) {
    kept->path.clear();
    if (stale) {
      ReleaseTableBlock(table, nullptr);
      return std::nullopt;
    }
    return releasing(table, RewriteResult::WriteFailed);
  }
  const size_t oldSize = kept->lines.size();
  kept->lines.push_back(newLine);
  kept->savLag = std::move(piece);
  kept->indexes.Follow(kept->lines, {}, {}, oldSize);
  return releasing(table, RewriteResult::Applied);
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
    case TableOpen::Missing:
      if (lineForNewTable == nullptr) return releasing(table, RewriteResult::Missing);
      return createWithLine(table, tablePath, *lineForNewTable);
    case TableOpen::Failed:
      return releasing(table, RewriteResult::OpenFailed);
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
