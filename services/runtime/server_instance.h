// The process's server instance id: 32 upper-case hex digits from a new GUID
// at each service start. It tells this process's sessions in the mailbox
// activity registry from stale ones and addresses remote notifications.
#pragma once

#include <span>

namespace zv::runtime {

extern char ServerInstance[33];

// Writes a new id into buffer (at least 33 bytes); returns 0 (S_OK), or
// HResultFromWin32(122) with an empty buffer when it is smaller.
int CreateServerInstanceID(std::span<char> buffer);

}  // namespace zv::runtime
