// `_index.blk`, the lock file that serialises the index writers of every
// process on one folder: a platform lock file (platform/lock_file.h), held
// for as long as the holder keeps it open, also when the caller keeps no
// handle (the library then keeps it for the calling thread). A dead
// holder's lock is taken over at once; a live holder's is waited for in
// short steps, and after the acquire time-out (60 s) removed only when its
// holder is gone meanwhile: a live holder's lock is never removed.
// Within a process one thread at a time tries and holds each lock file; the
// other threads that want it wait in the process for that thread's release.
#pragma once

#include <string>

namespace zv::store {

struct IndexLockHandle {
  int fd = -1;
  // The lock path as the caller gave it, and the lock file it resolved to
  // when it was taken: the release, and a later take of the same lock path
  // with this handle, use that file without resolving the folder again.
  std::string named;
  std::string path;
};

// 1 taken, 0 not. A missing folder, a bad name or a name too long fails at
// once; a lock held elsewhere is waited for. With keepOpen and a handle the
// open lock goes to the caller, else the library keeps it for the thread.
// A handle that took the same lock path before takes the same file.
int AcquireIndexLock(const std::string& lockPath, int keepOpen, IndexLockHandle* handle);
// Deletes the lock: the caller's own (through the handle when closeHandle
// is 1, or the one kept for this thread), else somebody else's only when its
// holder is gone. 1 deleted; 0 when it was already gone or stayed.
int ReleaseIndexLock(const std::string& lockPath, int closeHandle, IndexLockHandle* handle);
int TryIndexLock(const std::string& lockPath);
int ForceRemoveLock(const std::string& lockPath);

// The time-outs of the two waits (60,000 and 80,000 ms); tests shorten them.
void SetIndexLockTimeouts(int acquireWaitMs, int releaseWaitMs);
void ResetIndexLockTimeouts();

}  // namespace zv::store
