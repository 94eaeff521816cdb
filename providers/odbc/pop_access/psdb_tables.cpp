// ZVAIPSDB, the ODBC POP access backend: the POP_ACCESS table.
#include <cstdint>
#include <mutex>

#include "common/event_report.h"
#include "common/logging_hook.h"
#include "platform/export.h"
#include "providers/interfaces/pop_access/pop_access_records.h"
#include "providers/odbc/engine/export_frame.h"
#include "providers/odbc/engine/odbc_engine.h"
#include "providers/odbc/engine/table_ops.h"

namespace {

using namespace zv::odbc;

Engine& engine() {
  static Engine* instance = new Engine("Services\\POP\\Providers\\Configuration");
  return *instance;
}

void attachBackend() {
  static std::once_flag attached;
  std::call_once(attached, [] { SetLibraryDisplayName("Zelvane Database Provider"); });
  engine().Load();
}

LastIdCursor& accessCursor() {
  thread_local LastIdCursor cursor;
  return cursor;
}

struct PopAccessTable {
  static const TableShape& shape() {
    static const TableShape s{"POP_ACCESS", {"Mode", "AddressMask", "Status", "Account", "AccessRight"}};
    return s;
  }
  static void match(const POPAccessRecord& r, Sql& where) {
    AddWhereInteger(where, "Mode", r.Mode);
    AddWhereEqualsOrLike(where, "AddressMask", r.AddressMask);
    AddWhereInteger(where, "Status", r.Status);
    AddWhereEquals(where, "Account", r.Account);
    AddWhereEquals(where, "AccessRight", r.AccessRight);
  }
  static std::vector<InsertValue> values(const POPAccessRecord& r) {
    return {InsertValue::Number(r.Mode), InsertValue::Text(r.AddressMask), InsertValue::Number(r.Status),
            InsertValue::Text(r.Account), InsertValue::Text(r.AccessRight)};
  }
  static void set(const POPAccessRecord& r, Sql& list) {
    AddSetInteger(list, "Mode", r.Mode);
    AddSetText(list, "AddressMask", r.AddressMask);
    AddSetInteger(list, "Status", r.Status);
    AddSetText(list, "Account", r.Account);
    AddSetText(list, "AccessRight", r.AccessRight);
  }
  static void read(Statement& stmt, POPAccessRecord& r) {
    r.Mode = Engine::GetInteger(stmt, 2);
    Engine::GetText(stmt, 3, r.AddressMask, sizeof r.AddressMask);
    r.Status = Engine::GetInteger(stmt, 4);
    Engine::GetText(stmt, 5, r.Account, sizeof r.Account);
    Engine::GetText(stmt, 6, r.AccessRight, sizeof r.AccessRight);
  }
};
using AccessOps = TableOps<PopAccessTable, POPAccessRecord>;

int done(Result r) { return r == Result::Done ? 1 : 0; }

}  // namespace

namespace zv::psdb {

int POPAccessAdd(POPAccessRecord& r) { return done(AccessOps::Add(engine(), r)); }
int POPAccessGet(POPAccessRecord& r) { return done(AccessOps::Get(engine(), r)); }
int POPAccessEdit(POPAccessRecord& m, POPAccessRecord& v) { return done(AccessOps::Edit(engine(), m, v)); }
int POPAccessRemove(POPAccessRecord& r) { return done(AccessOps::Remove(engine(), r)); }
int POPAccessFindFirst(POPAccessRecord& r) { return done(AccessOps::FindFirstAfter(engine(), r, accessCursor())); }
int POPAccessFindNext(POPAccessRecord& r) { return done(AccessOps::FindAfter(engine(), r, accessCursor())); }

}  // namespace zv::psdb

ZV_ODBC_RECORD_FAMILY(zv::psdb, POPAccess, POPAccessRecord)

ZV_EXTERN_C int SetLoggingFunction(intptr_t c1, ZvLoggingCallback cb, intptr_t c2, intptr_t c3) {
  try {
    return engine().SetLoggingFunction(c1, cb, c2, c3);
  } catch (...) {
    return 0;
  }
}
