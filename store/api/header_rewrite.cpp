// Header rewrites of message files.
#include "store/api/header_rewrite.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

#include "platform/paths.h"
#include "store/api/file_replace.h"
#include "store/api/message_lines.h"

namespace zv::store {
namespace {

// Reads the header; the reader is left just behind the empty line.
bool readHeader(MessageLineReader& reader, MessageHeaderLines& header) {
  header = MessageHeaderLines{};
  std::string_view piece;
  while (reader.Next(piece)) {
    bool startsLine = reader.PieceStartsLine();
    if (IsHeaderEnd(piece, startsLine)) {
      header.ended = true;
      header.lines.emplace_back(piece);  // the empty line itself, taken off below
      break;
    }
    if (startsLine || header.lines.empty())
      header.lines.emplace_back(piece);
    else
      header.lines.back().append(piece);
  }
  return !reader.Failed();
}

// A header read and edited: the reader just behind it, the lines after the
// edit and before it, and the empty line that ended it.
struct EditedHeader {
  MessageLineReader reader;
  MessageHeaderLines header;
  std::string emptyLine;
  std::vector<std::string> before;
};

// CannotRead, Unchanged, or Rewritten when the editor changed a line.
HeaderRewrite readAndEdit(const std::string& path, const HeaderEditor& editor, EditedHeader& edited) {
  if (!edited.reader.Open(path) || !readHeader(edited.reader, edited.header)) return HeaderRewrite::CannotRead;
  if (edited.header.ended) {
    edited.emptyLine = std::move(edited.header.lines.back());
    edited.header.lines.pop_back();
  }
  edited.before = edited.header.lines;
  editor(edited.header);
  return edited.header.lines == edited.before ? HeaderRewrite::Unchanged : HeaderRewrite::Rewritten;
}

constexpr uint64_t kSector = 512;

// The changed bytes of an edit that keeps every line's length, each line's
// change within one sector; false when the edit needs a new file.
bool sameLengthPieces(const std::vector<std::string>& before, const std::vector<std::string>& after,
                      std::vector<std::pair<uint64_t, std::string>>& pieces) {
  if (before.size() != after.size()) return false;
  uint64_t offset = 0;
  for (size_t i = 0; i < before.size(); ++i) {
    const std::string& old = before[i];
    const std::string& line = after[i];
    if (old.size() != line.size()) return false;
    if (old != line) {
      size_t first = 0;
      while (old[first] == line[first]) ++first;
      size_t last = line.size() - 1;
      while (old[last] == line[last]) --last;
      if ((offset + first) / kSector != (offset + last) / kSector) return false;
      pieces.emplace_back(offset + first, line.substr(first, last - first + 1));
    }
    offset += line.size();
  }
  return !pieces.empty();
}

bool writePieces(int fd, const std::vector<std::pair<uint64_t, std::string>>& pieces) {
  bool ok = true;
  for (const auto& [offset, bytes] : pieces)
    ok = ok && ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)) == static_cast<ssize_t>(bytes.size());
  return ok;
}

// Writes the pieces over the bytes of the file found at path and syncs it.
HeaderRewrite overwriteInPlace(const std::string& path, const std::vector<std::pair<uint64_t, std::string>>& pieces) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return HeaderRewrite::CannotWrite;
  bool ok = writePieces(fd, pieces);
  ok = ::fdatasync(fd) == 0 && ok;
  ::close(fd);
  return ok ? HeaderRewrite::Rewritten : HeaderRewrite::CannotWrite;
}

}  // namespace

bool IsHeaderNamed(const std::string& line, const std::string& name) {
  return line.size() > name.size() && line[name.size()] == ':' && StartsWithNoCase(line, name);
}

bool ReadMessageHeaderLines(const std::string& path, MessageHeaderLines& header) {
  MessageLineReader reader;
  if (!reader.Open(path) || !readHeader(reader, header)) return false;
  if (header.ended) header.lines.pop_back();
  return true;
}

HeaderRewrite RewriteMessageHeader(const std::string& path, const HeaderEditor& editor) {
  EditedHeader edited;
  if (const HeaderRewrite read = readAndEdit(path, editor, edited); read != HeaderRewrite::Rewritten) return read;
  std::vector<std::pair<uint64_t, std::string>> pieces;
  if (sameLengthPieces(edited.before, edited.header.lines, pieces))
    return overwriteInPlace(edited.reader.Path(), pieces);
  ReplacementFile replacement;
  if (!replacement.Create(path, "_")) return HeaderRewrite::CannotWrite;
  bool ok = true;
  for (const std::string& line : edited.header.lines) ok = ok && replacement.Write(line);
  ok = ok && replacement.Write(edited.emptyLine);
  ok = ok && edited.reader.CopyRest([&](std::string_view block) { return replacement.Write(block); });
  if (!ok) {
    replacement.Abandon();
    return HeaderRewrite::CannotWrite;
  }
  if (!replacement.Commit()) return HeaderRewrite::CannotReplace;
  return HeaderRewrite::Rewritten;
}

HeaderRewriteBatch::~HeaderRewriteBatch() {
  for (const Pending& pending : pending_) ::unlink(pending.temporary.c_str());
}

HeaderRewrite HeaderRewriteBatch::Add(const std::string& path, const HeaderEditor& editor) {
  EditedHeader edited;
  if (const HeaderRewrite read = readAndEdit(path, editor, edited); read != HeaderRewrite::Rewritten) return read;
  const std::string& target = edited.reader.Path();
  Overwrite overwrite{target, {}};
  if (sameLengthPieces(edited.before, edited.header.lines, overwrite.pieces)) {
    overwrites_.push_back(std::move(overwrite));
    return HeaderRewrite::Rewritten;
  }
  const size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string(".") : target.substr(0, slash);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  struct stat info {};
  const mode_t mode = ::fstat(edited.reader.Descriptor(), &info) == 0 ? (info.st_mode & 07777) : 0600;
  // Held until the commit only by the name's process number: a sweep keeps
  // the file while this process lives.
  std::string temporary;
  const int fd = zv::path::createTemporaryFile(folder, "_", name, mode, temporary);
  if (fd < 0) return HeaderRewrite::CannotWrite;
  std::string head;
  for (const std::string& line : edited.header.lines) head += line;
  head += edited.emptyLine;
  bool ok = zv::path::writeAll(fd, head) &&
            edited.reader.CopyRest([&](std::string_view block) { return zv::path::writeAll(fd, block); });
  ok = ::close(fd) == 0 && ok;
  if (!ok) {
    ::unlink(temporary.c_str());
    return HeaderRewrite::CannotWrite;
  }
  pending_.push_back({temporary, target});
  return HeaderRewrite::Rewritten;
}

namespace {

// The new file put in the place of its target, only while the target is
// there: a file removed meanwhile (an expunge) is not brought back.
bool replaceExisting(const std::string& temporary, const std::string& target) {
  if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
    ::unlink(temporary.c_str());  // the old version, now under the temporary name
    return true;
  }
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system that cannot exchange names.
  return ::access(target.c_str(), F_OK) == 0 && ::rename(temporary.c_str(), target.c_str()) == 0;
}

}  // namespace

constexpr size_t kFilesSyncedEach = 16;

int HeaderRewriteBatch::Commit() {
  if (pending_.empty() && overwrites_.empty()) return 0;
  int replaced = 0;
  // A write within one sector is never torn, and the flags it mirrors are
  // on disk already in the folder's index: it is left to the kernel's
  // write-back instead of a sync of the whole file system.
  for (const Overwrite& overwrite : overwrites_) {
    const int fd = ::open(overwrite.target.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) continue;
    replaced += writePieces(fd, overwrite.pieces);
    ::close(fd);
  }
  overwrites_.clear();
  if (pending_.empty()) return replaced;
  // Every new file on disk before any is renamed: a few are synced each,
  // many by one sync of their file system (which also waits for whatever
  // else is being written there).
  bool synced = true;
  if (pending_.size() <= kFilesSyncedEach) {
    for (const Pending& pending : pending_) {
      const int fd = ::open(pending.temporary.c_str(), O_RDONLY | O_CLOEXEC);
      synced = fd >= 0 && ::fsync(fd) == 0 && synced;
      if (fd >= 0) ::close(fd);
    }
  } else {
    const int any = ::open(pending_.front().temporary.c_str(), O_RDONLY | O_CLOEXEC);
    synced = any >= 0 && ::syncfs(any) == 0;
    if (any >= 0) ::close(any);
  }
  std::vector<std::string> folders;
  for (const Pending& pending : pending_) {
    if (synced && replaceExisting(pending.temporary, pending.target)) {
      ++replaced;
      const std::string folder = pending.target.substr(0, pending.target.rfind('/'));
      if (folders.empty() || folders.back() != folder) folders.push_back(folder);
    } else {
      ::unlink(pending.temporary.c_str());
    }
  }
  pending_.clear();
  for (const std::string& folder : folders) {
    const int directory = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory >= 0) {
      ::fsync(directory);
      ::close(directory);
    }
  }
  return replaced;
}

}  // namespace zv::store
