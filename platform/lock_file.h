// Lock files that tell a dead holder from a live one, the one protocol of
// every lock file the suite keeps (table blocks, folder index locks,
// calendar bucket locks, the activity registry's block, the POP3 mailbox
// lock).
//
// The file appears at its name already carrying its holder's advisory lock
// (flock): it is made without a name (or under a private name where the
// file system cannot do that), locked, then linked into place.
// The holder removes it before it lets the lock go, and the kernel drops
// the lock when the holder dies. So whoever meets the file can try its lock:
// busy means the holder lives; free means the holder is gone, and whoever
// takes that free lock, with the name still naming the same file, holds the
// lock file in the dead holder's place, at once.
//
// On a file system without hard links the file is created exclusively and
// locked right after; a file met there younger than a second may be a new
// one not locked yet, and counts as live. Where the file system has no
// advisory locks at all the file alone guards, and only the callers' own
// time-outs can take a file for stale.
//
// How long to wait, how often to retry and what to report are the callers'
// business.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>

namespace zv::lockfile {

// Creates `path` exclusively, carrying the caller's advisory lock. Returns
// the open descriptor, which is the lock: keep it until release(). -1 with
// errno on failure; EEXIST when somebody else has the lock file.
int create(const std::string& path, mode_t mode);

enum class Take {
  Taken,     // made anew: the caller holds it
  TookOver,  // a dead holder's file, now held by the caller
  Held,      // a live holder has it (or the file system cannot tell yet)
  Failed,    // it cannot be made or opened (missing folder, ...); errno says why
};

// create(), or the take-over of a dead holder's file. On Taken and TookOver
// fd is the open, locked descriptor; otherwise -1.
Take take(const std::string& path, mode_t mode, int& fd);

enum class Removal {
  Removed,  // this call deleted the lock file
  Gone,     // it was not there, or no longer the file that was meant
  Live,     // its holder is alive (or the file is too young to tell)
  Failed,   // it could not be opened or deleted; errno says why
};

// Deletes the lock file held through `fd`, when `path` still names that
// file. The descriptor stays open and locked, so the caller may retry; it
// closes it only after the file has gone, and nobody ever meets a live
// holder's lock file unlocked.
Removal removeHeld(int fd, const std::string& path);

// removeHeld(), then closes `fd` whatever the result.
Removal release(int fd, const std::string& path);

// Deletes somebody else's lock file, but only when its holder is gone: the
// advisory lock can be taken and the file opened is still the one at `path`.
// A file younger than `keepYoungerThan` counts as live.
Removal removeStale(const std::string& path, std::chrono::nanoseconds keepYoungerThan = {});

}  // namespace zv::lockfile
