// Lock files that exist while a live holder holds them: the activity
// registry's block file and the POP3 mailbox lock. The file appears at its
// name already carrying the holder's advisory lock (it is made under a
// private name, locked, then linked into place), and the holder removes it
// before it lets the lock go. So a file at the name whose lock anyone can take
// was left by a holder that died, and whoever takes that lock, with the name
// still naming the same file, holds it in the dead holder's place.
#pragma once

#include <string>

enum class LockFileResult {
  Taken,     // the caller holds the lock file now
  Held,      // a live holder has it
  Failed,    // it cannot be made (missing folder, no permission...); errno tells
};

// Takes the lock file at path (resolved by the caller). fd receives the open
// file that carries the lock; tookOver tells whether a dead holder's file was
// taken over.
LockFileResult TakeLockFile(const std::string& path, int& fd, bool* tookOver = nullptr);

// Removes the caller's lock file (when the name still names it) and closes
// fd. 1 removed, 2 already gone, 0 failed (errno tells; fd is closed anyway).
int ReleaseLockFile(const std::string& path, int fd);

// Removes a lock file that nobody holds any more. 1 removed, 2 no file, 0 a
// live holder has it or it cannot be removed.
int RemoveDeadLockFile(const std::string& path);
