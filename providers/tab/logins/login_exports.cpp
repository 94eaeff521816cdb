// ZVAIAUTD, the tab-delimited login backend: the flat exports that the login
// front looks up by name. Each checks its pointers and calls the C++
// function of the same name.
#include <mutex>

#include "common/sysutil.h"
#include "platform/export.h"
#include "providers/interfaces/logins/login_record.h"
#include "providers/tab/caches/cache_settings.h"
#include "providers/tab/logins/login_table.h"

namespace {

// Once per process before the first call rather than from a load-time
// constructor, which could run before the static state of the runtime it
// calls has been set up.
void attachBackend() {
  static std::once_flag attached;
  std::call_once(attached, [] {
    SetLibraryDisplayName("Zelvane Authentication TD Provider");
    zv::logins::StartLoginBackend(zv::tab::ReadTableCacheSettings());
  });
}

template <typename Call>
int withRecord(LoginRecord* record, Call call) {
  if (record == nullptr) return 0;
  try {
    attachBackend();
    return call(*record);
  } catch (...) {
    return 0;
  }
}

}  // namespace

ZV_EXTERN_C int LoginAdd(LoginRecord* record) { return withRecord(record, zv::logins::LoginAdd); }
ZV_EXTERN_C int LoginRemove(LoginRecord* record) { return withRecord(record, zv::logins::LoginRemove); }
ZV_EXTERN_C int LoginGet(LoginRecord* record) { return withRecord(record, zv::logins::LoginGet); }
ZV_EXTERN_C int LoginFindFirst(LoginRecord* record) { return withRecord(record, zv::logins::LoginFindFirst); }
ZV_EXTERN_C int LoginFindNext(LoginRecord* record) { return withRecord(record, zv::logins::LoginFindNext); }

ZV_EXTERN_C int LoginEdit(LoginRecord* match, LoginRecord* values) {
  if (values == nullptr) return 0;
  return withRecord(match, [values](LoginRecord& m) { return zv::logins::LoginEdit(m, *values); });
}
