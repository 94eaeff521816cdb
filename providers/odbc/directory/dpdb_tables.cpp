// ZVAIDPDB, the ODBC directory backend: the DIRECTORY table. The position
// and count operations go by both the names of this store and the names the
// directory front binds.
#include <cstdint>
#include <cstring>
#include <mutex>

#include "common/event_report.h"
#include "common/item_names.h"
#include "common/logging_hook.h"
#include "platform/export.h"
#include "providers/interfaces/directory/directory_records.h"
#include "providers/odbc/engine/export_frame.h"
#include "providers/odbc/engine/odbc_engine.h"
#include "providers/odbc/engine/record_columns.h"
#include "providers/odbc/engine/table_ops.h"

namespace {

using namespace zv::odbc;

ZV_ODBC_BACKEND_FRAME("Providers\\Directory", NoBackendSetup)

struct ThreadState {
  OpenCursor cursor;
  int32_t position = 0;  // recorded only
};
ThreadState& state() {
  // One per thread, so enumerations on two threads do not disturb each other and need no lock
  // here. A FindNext goes on with a FindFirst only when both run on the same thread.
  thread_local ThreadState mine;
  return mine;
}

constexpr RecordColumn kDirectoryColumns[] = {
    ZV_ODBC_TEXT(DirectoryRecord, DirectoryEntryID),   ZV_ODBC_TEXT(DirectoryRecord, DisplayName),
    ZV_ODBC_TEXT(DirectoryRecord, Account),            ZV_ODBC_INTEGER(DirectoryRecord, EntryType),
    ZV_ODBC_TEXT(DirectoryRecord, DirectoryLocatorID), ZV_ODBC_TEXT(DirectoryRecord, MailAddress)};
constexpr ColumnList kDirectoryTableList{"DIRECTORY", kDirectoryColumns, "DisplayName"};
struct DirectoryTable : ColumnTable<DirectoryRecord, kDirectoryTableList> {
  static void match(const DirectoryRecord& r, Sql& where) {
    AddWhereEquals(where, "DirectoryEntryID", r.DirectoryEntryID);
    AddWhereEquals(where, "DisplayName", r.DisplayName);
    AddWhereEquals(where, "Account", r.Account);
    // A NULL in the column reads as 0, so a record asking for EntryType 0 also finds the rows
    // holding NULL there.
    AddWhereInteger(where, "EntryType", r.EntryType);
    AddWhereEquals(where, "DirectoryLocatorID", r.DirectoryLocatorID);
    AddWhereEquals(where, "MailAddress", r.MailAddress);
  }
};
using DirectoryOps = TableOps<DirectoryTable, DirectoryRecord>;


}  // namespace

namespace zv::dpdb {

int DirectoryAdd(DirectoryRecord& r) {
  // An ID given by the caller is kept; only an empty one is made up here. As r is a reference, the
  // caller's record carries the new ID after the call.
  if (r.DirectoryEntryID[0] == '\0') {
    char name[64] = {};
    NewMessageFileName(name);
    // Cuts the name to the field if it is longer, and ends it with a null either way.
    std::snprintf(r.DirectoryEntryID, sizeof r.DirectoryEntryID, "%s", name);
  }
  return OneIfDone(DirectoryOps::Add(engine(), r));
}
int DirectoryGet(DirectoryRecord& r) { return OneIfDone(DirectoryOps::Get(engine(), r)); }
int DirectoryEdit(DirectoryRecord& m, DirectoryRecord& v) { return OneIfDone(DirectoryOps::Edit(engine(), m, v)); }
int DirectoryRemove(DirectoryRecord& r) { return OneIfDone(DirectoryOps::Remove(engine(), r)); }
int DirectoryFindNext(DirectoryRecord& r) { return OneIfDone(DirectoryOps::FindOpen(engine(), r, state().cursor)); }
int DirectoryFindFirst(DirectoryRecord& r) {
  // Closing this thread's cursor is what makes the FindNext below start a new enumeration; left
  // open, it would go on where the last one stopped.
  state().cursor.close();
  state().position = 0;
  return DirectoryFindNext(r);
}
// The count goes back as it is, without the OneIfDone of the other operations, so a 1 here means
// one row and not "done".
int DirectoryGetLength(DirectoryRecord& r) { return DirectoryOps::Count(engine(), r, "RowCount"); }
int DirectorySetPosition(int32_t position) {
  state().position = position;
  return 1;
}

}  // namespace zv::dpdb

ZV_ODBC_RECORD_FAMILY(zv::dpdb, Directory, DirectoryRecord)
ZV_ODBC_RECORD_EXPORT(zv::dpdb, DirectoryGetLength, DirectoryRecord)

ZV_EXTERN_C int GetLength(DirectoryRecord* record) {
  return zv::odbc::CallWithRecord(attachBackend, record, [](DirectoryRecord& r) { return zv::dpdb::DirectoryGetLength(r); });
}
// Has to stand before SetPosition, which passes a pointer: the function in zv::dpdb takes the
// number itself, and the pointer form comes from this line.
ZV_ODBC_POSITION_EXPORT(zv::dpdb, DirectorySetPosition)
ZV_EXTERN_C int SetPosition(int32_t* position) { return DirectorySetPosition(position); }
// The enumeration's cursor closes at its end or at the next FindFirst.
ZV_EXTERN_C int DirectoryFindClose(DirectoryRecord*) { return 1; }

ZV_ODBC_LOGGING_EXPORT()
