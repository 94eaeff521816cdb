// Lock files that tell a dead holder from a live one. The file is created
// exclusively (O_EXCL), so one holder at a time has it, and the holder keeps
// it open with an advisory lock (flock) for as long as it holds it. The
// kernel drops that lock when the holder dies, so whoever meets the file
// later can try the lock: when it can be taken the holder is gone and the
// file is stale; when it is busy the holder lives and the file stays.
//
// Only the mechanics are here. How long to wait, how often to retry, when a
// file counts as old and what to report are the callers' business.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>

namespace zv::lockfile {

// Creates `path` exclusively and takes its advisory lock. Returns the open
// descriptor, which is the lock: keep it until release(). -1 with errno on
// failure; EEXIST when somebody else has the lock file.
int create(const std::string& path, mode_t mode);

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
// A file younger than `keepYoungerThan` counts as live, as its creator may
// not have locked it yet.
Removal removeStale(const std::string& path, std::chrono::nanoseconds keepYoungerThan = {});

}  // namespace zv::lockfile
