// AUTH.TAB, the one table of all logins (table name AUTH for the block), and
// the operations of the login backend over it. Passwords are stored
// scrambled with the `Encryption Key` (one is made when there is none, so no
// password is written in clear); a clear value stored earlier still matches.
//
// LoginGet first runs the Windows check (windows_check.h) for a query with a
// password; then, in a process that caches the table, it answers from the
// cache (AUTH, mutex AUTH), otherwise from the file.
#pragma once

#include <cstdint>

#include "providers/interfaces/logins/login_record.h"
#include "providers/tab/caches/cache_settings.h"

namespace zv::logins {

inline constexpr char kAuthTable[] = "AUTH";
inline constexpr char kAuthMutex[] = "AUTH";

// Once per process before the first call: the configuration directory, the
// settings read at load and, when the process caches, the table's cache.
void StartLoginBackend(const zv::tab::TableCacheSettings& cacheSettings);
// At unload: frees the cache.
void StopLoginBackend();

// 1 added; 0 an exact duplicate, a refused text, or a lock or file failure.
int LoginAdd(const LoginRecord& record);
// 1 when the table was rewritten, also when no line matched; 0 on failure
// or when the account's password could not be changed.
int LoginEdit(const LoginRecord& match, const LoginRecord& values);
// 1 when at least one line was removed.
int LoginRemove(const LoginRecord& filter);
// 1 found (record filled); 2 the machine's account accepted the password but
// no line matches; 0 not found. See login_record.h for the empty password.
int LoginGet(LoginRecord& record);
int LoginFindFirst(LoginRecord& record);
int LoginFindNext(LoginRecord& record);

}  // namespace zv::logins
