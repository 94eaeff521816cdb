// Where the stand-ins keep their state: <home>/system, with the database
// security.db (accounts, groups, membership, rights, password hashes, and
// the descriptors of registry keys and of files whose file system keeps no
// extended attributes). One connection per process, made on first use,
// guarded by one lock: callers hold storeLock() around their work.
#pragma once

#include <mutex>
#include <string>

#include "platform/system/sqlite_db.h"

namespace zv::system {

// <home>/system, made when missing.
std::string systemDirectory();
// The computer's name as its NetBIOS name reads: the short host name in
// upper case.
std::string computerName();

// The database, opened and set up on first use (the machine's SID, the
// built-in accounts and groups); nullptr when it cannot be opened. The
// installation it belongs to is the one ZELVANE_HOME names at the call.
Database* systemDatabase();
std::recursive_mutex& storeLock();

}  // namespace zv::system
