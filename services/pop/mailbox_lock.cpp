// Taking and releasing a mailbox's TempLock.
#include "services/pop/mailbox_lock.h"

#include <cerrno>

#include "platform/lock_file.h"
#include "platform/paths.h"
#include "services/pop/pop_logs.h"
#include "services/pop/pop_session.h"

namespace zv::pop {

using namespace zv::runtime;
using namespace zv::svc;

MailboxLock* LockMailbox(POP3Session* session) {
  // Only the folder is looked up without regard to case: the lock is
  // always made with this spelling, and looking up a name that is mostly
  // missing would read the whole folder.
  const std::string path =
      zv::path::join(zv::path::resolve(zv::path::toNative(session->MailboxFolder)), "TempLock");
  int fd = -1;
  const zv::lockfile::Take result = zv::lockfile::take(path, zv::path::kOwnerFileMode, fd);
  if (result != zv::lockfile::Take::Taken && result != zv::lockfile::Take::TookOver) {
    const int error =
        result == zv::lockfile::Take::Held ? 32 : static_cast<int>(zv::path::win32ErrorForPath(errno, path));
    POP3Context().service.debugFormat("Error creating lock file for postoffice %s mailbox %s. Error (%d)\n", session->Postoffice,
                        session->UserName, error);
    return nullptr;
  }
  if (result == zv::lockfile::Take::TookOver)
    POP3Context().service.debugFormat("Took over the lock file of an ended session for postoffice %s mailbox %s\n",
                        session->Postoffice, session->UserName);
  return new MailboxLock{fd, path};
}

int UnlockMailbox(MailboxLock* lock) {
  if (!lock) return 0;
  const zv::lockfile::Removal removed = zv::lockfile::release(lock->Descriptor, lock->Path);
  delete lock;
  if (removed == zv::lockfile::Removal::Failed) {
    WriteDebugLog("Error: 133 Exception removing lock file\n");
    return 0;
  }
  return 1;
}

}  // namespace zv::pop
