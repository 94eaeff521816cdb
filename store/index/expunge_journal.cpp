// Writing, ending and finishing a folder's expunge journal.
#include "store/index/expunge_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "platform/file_modes.h"
#include "platform/names.h"
#include "platform/paths.h"
#include "store/api/file_replace.h"
#include "store/api/mail_layout.h"
#include "store/api/message_file_listing.h"
#include "store/frame/store_log.h"
#include "store/index/index_document.h"
#include "store/index/index_lock.h"
#include "store/xml/xml_document.h"

namespace zv::store {
namespace {

// Records which files an expunge removes, so that whoever holds the lock next can complete one
// that was cut short. begin writes the entries to a temporary file and has a thread sync it and
// rename it into place; the commit then waits in ready, and calls end once the files are gone or
// abandon when its index was not saved. On the other side, FinishExpungeJournal parses the entries
// and decides file by file, by asking whether the index still names it. The other two Finish
// functions add reading the index from its file and taking the lock.
constexpr std::string_view kJournalHeader = "ZVEXPUNGE 1\n";

std::string journalPath(const std::string& directory) { return zv::path::join(directory, kExpungeJournalFileName); }

// The entry lines of the journal in the folder ("" when there is none);
// false when it is there and cannot be read.
bool readEntryLines(const std::string& directory, std::string& lines) {
  lines.clear();
  const int fd = ::open(journalPath(directory).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  // A missing journal is a success with no lines. Any other error is a failure, including the one
  // O_NOFOLLOW gives for a symbolic link.
  if (fd < 0) return errno == ENOENT;
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      ::close(fd);
      return false;
    }
    if (got == 0) break;
    text.append(buffer, static_cast<size_t>(got));
  }
  ::close(fd);
  if (!text.starts_with(kJournalHeader)) return true;  // not one of ours: nothing it names is taken
  lines = text.substr(kJournalHeader.size());
  // Only whole lines: the file is written whole, but a reader trusts nothing.
  const size_t end = lines.rfind('\n');
  // Drops an unfinished last line: "5\t\tA\n7\tx" keeps its first 5 characters, and text without a
  // line end becomes empty.
  lines.resize(end == std::string::npos ? 0 : end + 1);
  return true;
}

std::vector<ExpungeJournalEntry> parseEntries(std::string_view lines) {
  std::vector<ExpungeJournalEntry> entries;
  while (!lines.empty()) {
    const size_t end = lines.find('\n');
    std::string_view line = lines.substr(0, end);
    lines.remove_prefix(end == std::string_view::npos ? lines.size() : end + 1);
    const size_t first = line.find('\t');
    // Both tabs must be there. In "812\t\tA1.eml" they stand at 3 and 4, which gives inode 812, an
    // empty work name and the id "A1.eml".
    const size_t second = first == std::string_view::npos ? first : line.find('\t', first + 1);
    if (second == std::string_view::npos) continue;
    ExpungeJournalEntry entry;
    const std::string inode(line.substr(0, first));
    char* stop = nullptr;
    entry.inode = std::strtoull(inode.c_str(), &stop, 10);
    entry.aside = std::string(line.substr(first + 1, second - first - 1));
    entry.id = std::string(line.substr(second + 1));
    // Only names of this folder's own files are ever acted on.
    if (!stop || *stop || entry.id.empty() || !zv::names::isValidComponent(entry.id) ||
        (!entry.aside.empty() && (!zv::names::isValidComponent(entry.aside) || !zv::path::isTemporaryFileName(entry.aside))))
      continue;
    entries.push_back(std::move(entry));
  }
  return entries;
}

// A name that is already missing counts as removed, so finishing the same journal again after an
// interruption still succeeds.
bool removedOrMissing(int folderFd, const std::string& name) {
  return ::unlinkat(folderFd, name.c_str(), 0) == 0 || errno == ENOENT || errno == ENOTDIR;
}

}  // namespace

ExpungeJournal::~ExpungeJournal() {
  // Must come first: place() is using fd_ and temporary_ on that thread, and destroying a joinable
  // std::thread ends the process. place() resets both members, so nothing is closed or unlinked
  // twice.
  if (placing_.joinable()) placing_.join();
  if (fd_ >= 0) ::close(fd_);
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

bool ExpungeJournal::begin(const std::string& directory, const std::vector<ExpungeJournalEntry>& entries) {
  directory_ = directory;
  std::string earlier;
  if (!readEntryLines(directory, earlier)) return false;
  std::string text(kJournalHeader);
  // The rename in place() replaces the earlier journal, so its entries are carried over; otherwise
  // its unfinished removals would be forgotten.
  text += earlier;
  for (const ExpungeJournalEntry& entry : entries) {
    text += std::to_string(entry.inode);
    text += '\t';
    text += entry.aside;
    text += '\t';
    text += entry.id;
    text += '\n';
  }
  fd_ = zv::path::createTemporaryFile(directory, ".", kExpungeJournalFileName, zv::path::kOwnerFileMode, temporary_);
  if (fd_ < 0) {
    temporary_.clear();
    return false;
  }
  if (!zv::path::writeAll(fd_, text)) {
    ::close(fd_);
    fd_ = -1;
    ::unlink(temporary_.c_str());
    temporary_.clear();
    return false;
  }
  begun_ = true;
  // Synced and renamed into place while the index is written.
  try {
    // From here until ready() has joined the thread, fd_, temporary_ and placed_ belong to it and
    // must not be touched elsewhere.
    placing_ = std::thread([this] { placed_ = place(); });
  } catch (const std::system_error&) {
    // When no thread can be started the work is done here; placing_ stays unjoinable, so ready()
    // returns the result at once.
    placed_ = place();
  }
  return true;
}

bool ExpungeJournal::place() {
  // The sync comes before the rename, so the journal's name never points to contents that are not
  // yet on disk. A failed step skips the later ones, and the temporary file is removed.
  bool placed = ::fdatasync(fd_) == 0 && FileReplaceAllowed("written", journalPath(directory_)) &&
                ::rename(temporary_.c_str(), journalPath(directory_).c_str()) == 0;
  ::close(fd_);  // the writer's lock goes once the file is in place or removed
  fd_ = -1;
  if (!placed) ::unlink(temporary_.c_str());
  temporary_.clear();
  return placed;
}

bool ExpungeJournal::ready() {
  // Joins only the first time; later calls return the stored result, so ready(), abandon() and
  // end() may follow each other.
  if (placing_.joinable()) placing_.join();
  return placed_;
}

void ExpungeJournal::abandon() {
  // What an earlier writer left in it stays for the next lock holder; the
  // entries of this commit name files its index still names, which
  // finishing the journal leaves alone.
  ready();
  // Makes a later end() do nothing, so the journal file stays in the folder.
  begun_ = false;
}

void ExpungeJournal::end() {
  // ready() is asked first so that the thread is joined in any case; the file is removed only when
  // this journal was put in place and not abandoned.
  if (!ready() || !begun_) return;
  begun_ = false;
  ::unlink(journalPath(directory_).c_str());
}

bool HasExpungeJournal(const std::string& directory) {
  struct stat info {};
  return ::lstat(journalPath(directory).c_str(), &info) == 0;
}

bool FinishExpungeJournal(const std::string& directory, const std::function<bool(std::string_view)>& indexed) {
  std::string lines;
  if (!HasExpungeJournal(directory)) return true;
  if (!readEntryLines(directory, lines)) return false;
  const int folderFd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd < 0) return false;
  bool finished = true;
  size_t removed = 0, kept = 0;
  for (const ExpungeJournalEntry& entry : parseEntries(lines)) {
    struct stat info {};
    const bool there = ::fstatat(folderFd, entry.id.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
    if (indexed(entry.id)) {
      // The expunge never took: the message stays, under its own name.
      ++kept;
      // Puts a file that was set aside back under its own name, but only while that name is free:
      // renameat would replace a file standing there.
      if (!there && !entry.aside.empty()) ::renameat(folderFd, entry.aside.c_str(), folderFd, entry.id.c_str());
      continue;
    }
    // The inode tells the expunged file from a later one. If the entry says 812 and the name now
    // belongs to inode 900, that file stays.
    if (there && S_ISREG(info.st_mode) && info.st_ino == entry.inode) {
      if (removedOrMissing(folderFd, entry.id))
        ++removed;
      else
        finished = false;
    }
    // The work name is cleared whatever became of the id, since the expunged file may already have
    // been moved there.
    if (!entry.aside.empty() && !removedOrMissing(folderFd, entry.aside)) finished = false;
  }
  ::close(folderFd);
  // One failed removal keeps the whole journal, and the next lock holder goes through all entries
  // again; those already done count as missing.
  if (finished) ::unlink(journalPath(directory).c_str());
  // Both calls are made even when the journal stays, as some files may have been removed or
  // renamed by then.
  ForgetMessageFiles(directory);
  RemoveSizeCaches(directory);
  StoreLog(8, "FinishExpungeJournal::Folder %s: %zu expunged files removed, %zu messages kept%s", directory.c_str(),
           removed, kept, finished ? "" : "; the journal stays");
  return finished;
}

bool FinishExpungeJournalFromIndexFile(const std::string& directory) {
  if (!HasExpungeJournal(directory)) return true;
  xml::XmlDocumentRef index(CreateIndexDocument(""));
  // Without a readable index nothing may be decided: an empty document would name no message, and
  // every file in the journal would be taken as expunged.
  if (!index || LoadIndexFile(index.get(), zv::path::join(directory, kIndexFileName)) != 1) return false;
  xml::XmlDocument* document = index.get();
  return FinishExpungeJournal(directory,
                              [document](std::string_view id) { return FindElementByID(document, std::string(id)); });
}

bool FinishExpungeJournalLocked(const std::string& directory) {
  // Spares taking the lock in the usual case. FinishExpungeJournalFromIndexFile looks again under
  // the lock, because another holder may have finished the journal in between.
  if (!HasExpungeJournal(directory)) return true;
  const std::string lockPath = zv::path::join(directory, kIndexLockFileName);
  IndexLockHandle handle;
  if (!AcquireIndexLock(lockPath, 1, &handle)) return false;
  const bool finished = FinishExpungeJournalFromIndexFile(directory);
  ReleaseIndexLock(lockPath, 1, &handle);
  return finished;
}

}  // namespace zv::store
