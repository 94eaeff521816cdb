// Header rewrites of message files.
#include "store/header_rewrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

#include "platform/paths.h"
#include "store/file_replace.h"
#include "store/message_lines.h"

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
    // A long line arrives in several pieces, and those after the first are joined to the last
    // entry. The empty() test keeps back() from being called on a list without entries.
    if (startsLine || header.lines.empty())
      header.lines.emplace_back(piece);
    else
      header.lines.back().append(piece);
  }
  // Reaching the end of the file without an empty line is still a success, with ended left false;
  // only a read error gives false.
  return !reader.Failed();
}

}  // namespace

// The size test comes first so that the index of the colon stays inside the line. With the name
// "Subject", "SUBJECT: x" matches because character 7 is the colon, while "Subject-Id: x" does
// not.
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
  MessageLineReader reader;
  MessageHeaderLines header;
  if (!reader.Open(path) || !readHeader(reader, header)) return HeaderRewrite::CannotRead;
  std::string emptyLine;
  if (header.ended) {
    // Taken out before the editor runs, so that a line the editor appends lands inside the header
    // and not behind its end. It is written back with the line end it had.
    emptyLine = std::move(header.lines.back());
    header.lines.pop_back();
  }
  std::vector<std::string> before = header.lines;
  editor(header);
  // Compares contents, so an editor that rewrites a line with the same text also counts as
  // changing nothing, and no temporary file is made.
  if (header.lines == before) return HeaderRewrite::Unchanged;

  ReplacementFile replacement;
  if (!replacement.Create(path, "_")) return HeaderRewrite::CannotWrite;
  bool ok = true;
  for (const std::string& line : header.lines) ok = ok && replacement.Write(line);
  ok = ok && replacement.Write(emptyLine);
  // The reader still stands just behind the empty line, so this copies the body. In a file without
  // an empty line emptyLine is "" and the whole text was already taken as header.
  ok = ok && reader.CopyRest([&](std::string_view block) { return replacement.Write(block); });
  if (!ok) {
    replacement.Abandon();
    return HeaderRewrite::CannotWrite;
  }
  if (!replacement.Commit()) return HeaderRewrite::CannotReplace;
  return HeaderRewrite::Rewritten;
}

namespace {

bool writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    // write may take fewer bytes than asked for; the rest goes out in the next round. A result of
    // 0 counts as failure, so the loop cannot spin.
    const ssize_t written = ::write(fd, data.data(), data.size());
    if (written <= 0) return false;
    data.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

}  // namespace

// Commit empties the list, so this removes only the files of a batch that was never committed.
HeaderRewriteBatch::~HeaderRewriteBatch() {
  for (const Pending& pending : pending_) ::unlink(pending.temporary.c_str());
}

// Edits like RewriteMessageHeader but leaves the result under its temporary name, so Rewritten
// here means prepared: the target changes only in Commit. A second Add of the same path reads the
// file still on disk, without the first one's edit.
HeaderRewrite HeaderRewriteBatch::Add(const std::string& path, const HeaderEditor& editor) {
  MessageLineReader reader;
  MessageHeaderLines header;
  if (!reader.Open(path) || !readHeader(reader, header)) return HeaderRewrite::CannotRead;
  std::string emptyLine;
  if (header.ended) {
    emptyLine = std::move(header.lines.back());
    header.lines.pop_back();
  }
  std::vector<std::string> before = header.lines;
  editor(header);
  if (header.lines == before) return HeaderRewrite::Unchanged;

  static std::atomic<unsigned> counter{0};
  const std::string target = zv::path::resolve(path);
  const size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string(".") : target.substr(0, slash);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  // Made in the target's own folder because rename cannot cross file systems. Process id and
  // counter keep the names apart: "/m/a.eml" in process 12 first gives "/m/_a.eml.zvtmp12.0".
  const std::string temporary = folder + "/_" + name + ".zvtmp" + std::to_string(::getpid()) + "." +
                                std::to_string(counter.fetch_add(1));
  struct stat info {};
  const mode_t mode = ::fstat(reader.Descriptor(), &info) == 0 ? (info.st_mode & 07777) : 0600;
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return HeaderRewrite::CannotWrite;
  std::string head;
  for (const std::string& line : header.lines) head += line;
  head += emptyLine;
  bool ok = writeAll(fd, head) && reader.CopyRest([&](std::string_view block) { return writeAll(fd, block); });
  // close stands first so that it runs even after a failed write, and its own error also fails the
  // Add.
  ok = ::close(fd) == 0 && ok;
  if (!ok) {
    ::unlink(temporary.c_str());
    return HeaderRewrite::CannotWrite;
  }
  pending_.push_back({temporary, target});
  return HeaderRewrite::Rewritten;
}

int HeaderRewriteBatch::Commit() {
  if (pending_.empty()) return 0;
  // One sync for every file written: none is renamed before all are on disk.
  const std::string& first = pending_.front().temporary;
  const int any = ::open(first.c_str(), O_RDONLY | O_CLOEXEC);
  // syncfs flushes the whole file system that holds the opened file, so one descriptor stands for
  // the other temporary files on it. When it fails, no rename is tried, all temporary files are
  // removed and the result is 0.
  const bool synced = any >= 0 && ::syncfs(any) == 0;
  if (any >= 0) ::close(any);
  int replaced = 0;
  std::vector<std::string> folders;
  for (const Pending& pending : pending_) {
    if (synced && ::rename(pending.temporary.c_str(), pending.target.c_str()) == 0) {
      ++replaced;
      const std::string folder = pending.target.substr(0, pending.target.rfind('/'));
      // Compares with the last folder only: a run of targets in one folder is synced once, and a
      // folder that comes up again later is just synced again.
      if (folders.empty() || folders.back() != folder) folders.push_back(folder);
    } else {
      ::unlink(pending.temporary.c_str());
    }
  }
  pending_.clear();
  for (const std::string& folder : folders) {
    // Syncing the folder puts the renames themselves on disk; a failure here does not change the
    // count returned.
    const int directory = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory >= 0) {
      ::fsync(directory);
      ::close(directory);
    }
  }
  return replaced;
}

}  // namespace zv::store
