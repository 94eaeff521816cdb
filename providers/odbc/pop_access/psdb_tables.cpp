// ZVAIPSDB, the ODBC POP access backend: the POP_ACCESS table.
#include <cstdint>
#include <mutex>

#include "common/event_report.h"
#include "common/logging_hook.h"
#include "platform/export.h"
#include "providers/interfaces/pop_access/pop_access_records.h"
#include "providers/odbc/engine/export_frame.h"
#include "providers/odbc/engine/odbc_engine.h"
#include "providers/odbc/engine/record_columns.h"
#include "providers/odbc/engine/table_ops.h"

namespace {

using namespace zv::odbc;

ZV_ODBC_BACKEND_FRAME("Services\\POP\\Providers\\Configuration", NoBackendSetup)

LastIdCursor& accessCursor() {
  thread_local LastIdCursor cursor;
  return cursor;
}

constexpr RecordColumn kAccessColumns[] = {
    ZV_ODBC_INTEGER(POPAccessRecord, Mode), ZV_ODBC_TEXT(POPAccessRecord, AddressMask),
    ZV_ODBC_INTEGER(POPAccessRecord, Status), ZV_ODBC_TEXT(POPAccessRecord, Account),
    ZV_ODBC_TEXT(POPAccessRecord, AccessRight)};
constexpr ColumnList kPopAccessTableList{"POP_ACCESS", kAccessColumns};
struct PopAccessTable : ColumnTable<POPAccessRecord, kPopAccessTableList> {
  static void match(const POPAccessRecord& r, Sql& where) {
    AddWhereInteger(where, "Mode", r.Mode);
    AddWhereEqualsOrLike(where, "AddressMask", r.AddressMask);
    AddWhereInteger(where, "Status", r.Status);
    AddWhereEquals(where, "Account", r.Account);
    AddWhereEquals(where, "AccessRight", r.AccessRight);
  }
};
using AccessOps = TableOps<PopAccessTable, POPAccessRecord>;


}  // namespace

namespace zv::psdb {

int POPAccessAdd(POPAccessRecord& r) { return OneIfDone(AccessOps::Add(engine(), r)); }
int POPAccessGet(POPAccessRecord& r) { return OneIfDone(AccessOps::Get(engine(), r)); }
int POPAccessEdit(POPAccessRecord& m, POPAccessRecord& v) { return OneIfDone(AccessOps::Edit(engine(), m, v)); }
int POPAccessRemove(POPAccessRecord& r) { return OneIfDone(AccessOps::Remove(engine(), r)); }
int POPAccessFindFirst(POPAccessRecord& r) { return OneIfDone(AccessOps::FindFirstAfter(engine(), r, accessCursor())); }
int POPAccessFindNext(POPAccessRecord& r) { return OneIfDone(AccessOps::FindAfter(engine(), r, accessCursor())); }

}  // namespace zv::psdb

ZV_ODBC_RECORD_FAMILY(zv::psdb, POPAccess, POPAccessRecord)

ZV_ODBC_LOGGING_EXPORT()
