// The one-session-per-mailbox lock: `TempLock` in the mailbox's Inbox
// folder, a lock file (platform/lock_file.h). It exists while its session
// lives; a second login, from this or any other process, is refused while
// it is held; a lock left by a session that crashed is taken over by the
// next login. Nothing deletes a lock before taking it.
#pragma once

#include <string>

namespace zv::pop {

struct POP3Session;

struct MailboxLock {
  int Descriptor = -1;
  std::string Path;
};

// The held lock, or null when the mailbox is in use or the file cannot be made.
MailboxLock* LockMailbox(POP3Session* session);
// Removes the lock file and frees the lock. 1 closed, 0 failed.
int UnlockMailbox(MailboxLock* lock);

}  // namespace zv::pop
