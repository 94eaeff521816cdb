// Paths on disk. Callers may write "\" or "/"; on disk the separator is "/".
// File names are resolved without regard to case (an exact match first), as
// the suite's file conventions expect; listings are sorted by upper-cased name.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_modes.h"

namespace zv::path {

// "\" -> "/"; nothing else changes.
std::string toNative(std::string_view path);
// Joins with exactly one "/" between the parts.
std::string join(std::string_view a, std::string_view b);
std::string parent(std::string_view path);    // "" when there is none
std::string fileName(std::string_view path);  // last component

// ASCII upper case, the comparison the suite's case-insensitive names use.
std::string upperCase(std::string_view text);
bool equalNoCase(std::string_view a, std::string_view b);
// Orders names as listings do: by upper-cased name, then by the bytes as given.
bool listingLess(std::string_view a, std::string_view b);

// Maps each component of an absolute path to an existing entry without
// regard to case (exact match first). Components from the first one that
// does not exist on are kept as given. The result uses "/".
std::string resolve(std::string_view path);
// What resolve() learnt of the path it gave, so that a caller need not look
// again: its lstat when it is there, or that its folder was looked in and
// it is not, with the folder's lstat (neither when resolve could not tell
// at once).
struct Seen {
  bool exists = false;
  bool missing = false;
  struct stat info {};
  struct stat folder {};
};
std::string resolve(std::string_view path, Seen& seen);
// The paths of several names in one folder (resolved already), each as
// resolve() finds it: as given when it is there, else its first spelling in
// byte order without regard to case, else as given. The folder is read
// once, and only when a name is not there as given.
// How many folders this process has listed to find a name without regard to
// case (for tests).
uint64_t caseFreeListings();
// Drops the names kept of the folders listed last (a process going idle
// gives their memory back; the next look-up lists its folder again).
void forgetCaseFreeListings();

std::vector<std::string> resolveNames(std::string_view folder, const std::vector<std::string_view>& names);

// While one lives on a thread, each of its names has no entry in its folder
// spelt otherwise than exactly as given (the caller's lock keeps it so), and
// a look-up of that spelling that misses does not read the folder for
// another. A large folder's own files missing from it cost one listing so.
class SoleSpellings {
 public:
  SoleSpellings(std::string_view folder, std::vector<std::string> names);
  ~SoleSpellings();
  SoleSpellings(const SoleSpellings&) = delete;
  SoleSpellings& operator=(const SoleSpellings&) = delete;

  bool holds(std::string_view folder, std::string_view name) const;

 private:
  std::string folder_;
  std::vector<std::string> names_;
  const SoleSpellings* previous_;
};

// Creates every missing folder of the (resolved) path, owner-only. True when
// it exists.
bool createDirectories(std::string_view path);
// The same for a path resolve() has just given with seen: what it looked at
// is not looked at again. made: set when this call made the last folder.
bool createDirectories(std::string_view resolved, const Seen& seen, bool* made);
// The last folder of a path resolve() has just given with seen, made by this
// process another way (below an opened folder): the parent's kept listing
// takes the new name, as after createDirectories, instead of being read again.
void noteMadeFolder(std::string_view resolved, const Seen& seen);

struct DirEntry {
  std::string name;
  bool isDirectory = false;
  bool readOnly = false;
  uint64_t size = 0;
  time_t modified = 0;  // last write, UTC seconds
  time_t created = 0;   // birth time where known, else last write
};

// Entries of a folder (without "." and ".."), those whose name matches the
// Windows wildcard pattern, sorted by upper-cased name in byte order. The
// temporary files of writeFileAtomic and copyFile that are still being
// written are left out. Sets lastError to 3 when the folder is missing and to
// 2 when nothing matches.
std::vector<DirEntry> list(std::string_view directory, std::string_view pattern = "*");

// The entries of list() by name: only those of unknown type (and links) are
// looked at, so the others have no size or times; isDirectory comes from
// the listing's entry type.
std::vector<DirEntry> listNames(std::string_view directory, std::string_view pattern = "*");
// The same, with the temporary names the listing leaves out (the work files
// of writers, see isTemporaryFileName) added to temporaries.
std::vector<DirEntry> listNames(std::string_view directory, std::string_view pattern,
                                std::vector<std::string>* temporaries);
// listNames in the order the folder gives them (not sorted), for a caller
// that looks names up instead of walking them in order.
std::vector<DirEntry> listNamesUnordered(std::string_view directory, std::string_view pattern,
                                         std::vector<std::string>* temporaries);
// The entries of listNamesUnordered handed to take a piece at a time as the
// folder gives them (pieceSize each, the last one smaller; 0: all in one),
// on the calling thread. False, with lastError set, when the folder cannot
// be read.
bool listNamesInPieces(std::string_view directory, std::string_view pattern, std::vector<std::string>* temporaries,
                       size_t pieceSize, const std::function<void(std::vector<DirEntry>&& piece)>& take);
// The entry of name in the folder open as dirFd (links followed; a dangling
// one described itself); false when it is not there.
bool statIn(int dirFd, const std::string& name, DirEntry& out);
// The same for a file open as fd whose name is name (no look-up by name).
bool statOpen(int fd, std::string name, DirEntry& out);

// The names of the real subfolders of a folder as given (not resolved)
// that match the pattern, in the order of list(): links and files are left
// out, and the listing's entry types spare a stat of each entry (only an
// entry of unknown type is looked at). Empty when the folder cannot be read.
std::vector<std::string> listSubdirectories(std::string_view directory, std::string_view pattern = "*");
// The same, for a folder whose stat (following links) the caller has.
std::vector<std::string> listSubdirectories(std::string_view directory, std::string_view pattern,
                                            const struct stat& own);

// The regular files of a folder as given (not resolved) whose names match the
// pattern: links, folders and other entries are left out and nothing is
// followed; the order and the temporary files left out are those of list().
// Also the folder's own status and the newest modification time among the
// files (ns). 0, or the Win32 error of a folder that cannot be read (3 when
// it is missing).
struct FileListing {
  std::vector<DirEntry> files;
  std::vector<std::string> temporaries;  // temporary files seen (see below)
  struct stat folder {};
  int64_t newestModifiedNs = 0;
};
uint32_t listRegularFiles(std::string_view directory, std::string_view pattern, FileListing& out);

// Closes fd on a thread of the process's own (inline when there is none):
// the last close of a file that was replaced frees its pages and blocks,
// which its writer need not wait for.
void closeLater(int fd);

// Whether the process numbered pid, which last changed a file at
// changedSeconds (seconds since the epoch), is gone: no process has the
// number, or the one that has it started after the change.
bool processEndedSince(pid_t pid, double changedSeconds);

// Temporary files. Every writer of the suite makes a new file under a name
// that starts with "." or "_" and ends with ".<pid>.<n>.<noise>.zvtmp", and
// holds an exclusive flock on it from its creation until it is renamed or
// removed. Listings leave such names out.
bool isTemporaryFileName(std::string_view name);
// A new temporary name in folder: prefix, base (cut to fit NAME_MAX) and the
// writer's tail.
std::string temporaryFileName(std::string_view folder, std::string_view prefix, std::string_view base);
// Creates a new temporary file for base in folder with mode (umask aside)
// and takes the writer's lock; the name is in path. -1 with errno.
int createTemporaryFile(std::string_view folder, std::string_view prefix, std::string_view base, mode_t mode,
                        std::string& path);
// Removes the temporary files a dead writer left in folder (as given, not
// resolved): no lock is held on them, and the process named in the name is
// gone, or the process of that number started after the file last changed
// (a service started again under the same number, this process included),
// or, for a name without one or a process still there, the file has not
// been written for an hour. A file a live writer holds is never removed.
// With names, only those entries are looked at. How many went.
size_t sweepDeadTemporaries(std::string_view folder);
size_t sweepDeadTemporaries(std::string_view folder, const std::vector<std::string>& names);

// Windows wildcard match of a file name: "*" any run, "?" one character,
// "*.*" everything, "*." names without a dot; letters without regard to case.
bool wildcardMatch(std::string_view name, std::string_view pattern);

// Stats a path (resolved). False when it does not exist.
bool stat(std::string_view path, DirEntry& out);
bool exists(std::string_view path);

// Whole-file helpers. writeFileAtomic writes a temporary file beside the
// target, flushes it to disk and renames it over the target, so a reader sees
// old or new. The target keeps its permissions, a new one is owner-only; its
// folder must exist.
bool readFile(std::string_view path, std::string& out);
// The same for the path as given, never looked up without regard to case;
// a missing file is lastError 2 without a look at its folder.
bool readFileAsGiven(std::string_view path, std::string& out);
bool writeFileAtomic(std::string_view path, std::string_view data);
// The same without the flush, for a file that is worked out again when it is
// lost (a cache): readers still see the old or the new one whole.
bool writeCacheFileAtomic(std::string_view path, std::string_view data);
// Writes all of data to fd, again after short writes and interruptions;
// false when a write fails.
bool writeAll(int fd, std::string_view data);
// The same at offset (pwrite); a write that takes nothing fails with EIO.
bool writeAllAt(int fd, std::string_view data, uint64_t offset);
// Rename that replaces an existing target.
bool moveReplace(std::string_view from, std::string_view to);
// Rename that never replaces: an existing target fails with lastError 80
// and both files stay. Across file systems the copy is made whole first.
bool moveNoReplace(std::string_view from, std::string_view to);
// A new file written whole through a temporary one: an existing target
// fails with lastError 80 and is left alone.
bool writeFileNew(std::string_view path, std::string_view data);
// Copies through a temporary file; the copy gets the owner's bits of the
// source's mode. With failIfExists an existing target is left alone and
// lastError is 80.
bool copyFile(std::string_view from, std::string_view to, bool failIfExists = false);
bool removeFile(std::string_view path);
// Flushes a folder's entries (names made, renamed or removed) to disk.
bool syncFolder(std::string_view path);
// Flushes a file's contents to disk (a file already flushed costs little).
bool syncFile(std::string_view path);

// Win32 error codes for errno values, as the suite prints and branches on them:
// 2 file not found, 3 path not found, 5 access denied, 18 no more files,
// 32 sharing violation, 80 file exists, 123 invalid name, 183 already exists,
// 206 name too long.
uint32_t win32Error(int err);
// As win32Error, but a missing entry whose folder is missing too is 3.
uint32_t win32ErrorForPath(int err, std::string_view path);
// The thread's last Win32-style error (set by the helpers above and by
// setLastError); 0 when none.
uint32_t lastError();
void setLastError(uint32_t code);
// Message text for a Win32-style code.
std::string errorText(uint32_t code);

}  // namespace zv::path
