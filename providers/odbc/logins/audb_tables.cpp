// ZVAIAUDB, the ODBC login backend: the AUTH table, passwords kept in the
// scrambler's form, and the Windows-authentication check of the
// tab-delimited login backend (the machine's accounts) before a lookup.
#include <cstdint>
#include <cstring>
#include <mutex>

#include "common/event_report.h"
#include "common/logging_hook.h"
#include "common/scrambler.h"
#include "platform/export.h"
#include "providers/interfaces/logins/login_record.h"
#include "providers/odbc/engine/export_frame.h"
#include "providers/odbc/engine/odbc_engine.h"
#include "providers/odbc/engine/record_columns.h"
#include "providers/odbc/engine/table_ops.h"
#include "providers/tab/logins/windows_check.h"

namespace {

using namespace zv::odbc;

ZV_ODBC_BACKEND_FRAME("Providers\\Authentication", zv::logins::LoadSystemCheckSettings)

OpenCursor& authCursor() {
  thread_local OpenCursor cursor;
  return cursor;
}

constexpr RecordColumn kAuthColumns[] = {ZV_ODBC_TEXT(LoginRecord, UserName), ZV_ODBC_INTEGER(LoginRecord, Status),
                                         ZV_ODBC_TEXT(LoginRecord, Password), ZV_ODBC_TEXT(LoginRecord, Account),
                                         ZV_ODBC_TEXT(LoginRecord, Rights),   ZV_ODBC_TEXT(LoginRecord, Description)};
constexpr ColumnList kAuthTableList{"AUTH", kAuthColumns, "UserName"};
struct AuthTable : ColumnTable<LoginRecord, kAuthTableList> {
  // Password already scrambled.
  static void match(const LoginRecord& r, Sql& where) {
    AddWhereEquals(where, "UserName", r.UserName);
    AddWhereEquals(where, "Password", r.Password);
    AddWhereEquals(where, "Account", r.Account);
    AddWhereEquals(where, "Rights", r.Rights);
    AddWhereInteger(where, "Status", r.Status);
  }
  // An Edit never changes Description, and lists Status last.
  static void set(const LoginRecord& r, Sql& list) {
    AddSetText(list, "UserName", r.UserName);
    AddSetText(list, "Password", r.Password);
    AddSetText(list, "Account", r.Account);
    AddSetText(list, "Rights", r.Rights);
    AddSetInteger(list, "Status", r.Status);
  }
};
using AuthOps = TableOps<AuthTable, LoginRecord>;

// The record's password in its stored form; false when it cannot be
// scrambled (the field is then left as it was and nothing is stored).
bool scramble(LoginRecord& r) {
  char out[sizeof r.Password];
  if (EncryptPassword(r.Password, out, sizeof out) != 1) return false;
  std::memcpy(r.Password, out, sizeof out);
  return true;
}

void unscramble(LoginRecord& r) {
  char out[sizeof r.Password];
  if (DecryptPassword(r.Password, out, sizeof out) == 1) std::memcpy(r.Password, out, sizeof out);
}

}  // namespace

namespace zv::audb {

int LoginAdd(LoginRecord& r) {
  char clear[sizeof r.Password];
  std::memcpy(clear, r.Password, sizeof clear);
  if (!scramble(r)) return 0;
  if (AuthOps::Add(engine(), r) != Result::Done) return 0;
  std::memcpy(r.Password, clear, sizeof clear);
  return 1;
}

int LoginGet(LoginRecord& r) {
  ConnectionPtr connection = engine().Acquire();
  if (!connection) return -1;
  char given[sizeof r.Password];
  std::memcpy(given, r.Password, sizeof given);
  given[sizeof given - 1] = '\0';
  bool windowsAuthenticated = false;
  if (zv::logins::CheckSystemPassword(r) == zv::logins::SystemCheck::Accepted) {
    r.Password[0] = '\0';
    windowsAuthenticated = true;
  } else if (!scramble(r)) {
    return 0;
  }
  if (std::strchr(given, '=') != nullptr || std::strchr(r.UserName, '=') != nullptr) return 0;
  Result result = AuthOps::GetAhead(engine(), r, kLoginUserNamesAhead);
  if (result != Result::Done && result != Result::NotFound) return -1;
  if (result == Result::NotFound) return windowsAuthenticated ? 2 : 0;
  unscramble(r);
  return 1;
}

int LoginEdit(LoginRecord& m, LoginRecord& v) {
  if (!scramble(m) || !scramble(v)) return 0;
  return OneIfDone(AuthOps::Edit(engine(), m, v));
}

int LoginRemove(LoginRecord& r) {
  if (!scramble(r)) return 0;
  return OneIfDone(AuthOps::Remove(engine(), r));
}

int LoginFindNext(LoginRecord& r) {
  OpenCursor& cursor = authCursor();
  if (!cursor.open() && !scramble(r)) return 0;
  return OneIfDone(AuthOps::FindOpen(engine(), r, cursor));
}

int LoginFindFirst(LoginRecord& r) {
  authCursor().close();
  return LoginFindNext(r);
}

}  // namespace zv::audb

ZV_ODBC_RECORD_EXPORT(zv::audb, LoginAdd, LoginRecord)
ZV_ODBC_RECORD_EXPORT(zv::audb, LoginRemove, LoginRecord)
ZV_ODBC_EDIT_EXPORT(zv::audb, LoginEdit, LoginRecord)
ZV_ODBC_RECORD_EXPORT(zv::audb, LoginGet, LoginRecord)
ZV_ODBC_RECORD_EXPORT(zv::audb, LoginFindFirst, LoginRecord)
ZV_ODBC_RECORD_EXPORT(zv::audb, LoginFindNext, LoginRecord)

ZV_ODBC_LOGGING_EXPORT()
