// ZVAIAMDB, the ODBC address map backend: the ADDRESS_MAP table.
#include <cstdint>
#include <mutex>

#include "common/event_report.h"
#include "common/logging_hook.h"
#include "platform/export.h"
#include "providers/interfaces/address_map/address_map_records.h"
#include "providers/odbc/engine/export_frame.h"
#include "providers/odbc/engine/odbc_engine.h"
#include "providers/odbc/engine/record_columns.h"
#include "providers/odbc/engine/table_ops.h"

namespace {

using namespace zv::odbc;

ZV_ODBC_BACKEND_FRAME("Providers\\Address Map", NoBackendSetup)

OpenCursor& mapCursor() {
  // One cursor per thread, shared by FindFirst and FindNext. An enumeration must therefore
  // continue on the thread that began it, and other threads cannot disturb it.
  thread_local OpenCursor cursor;
  return cursor;
}

constexpr RecordColumn kMapColumns[] = {
    ZV_ODBC_TEXT(AddressMapRecord, Account), ZV_ODBC_TEXT(AddressMapRecord, SourceAddress),
    ZV_ODBC_TEXT(AddressMapRecord, DestinationAddress), ZV_ODBC_TEXT(AddressMapRecord, Scope),
    ZV_ODBC_INTEGER(AddressMapRecord, Status)};
constexpr ColumnList kAddressMapTableList{"ADDRESS_MAP", kMapColumns};
// Ties the column list to the record and offers two ways of turning a record into conditions:
// match and the separate removeMatch.
struct AddressMapTable : ColumnTable<AddressMapRecord, kAddressMapTableList> {
  // Get, Edit and the enumerations: only Status 2 filters.
  static void match(const AddressMapRecord& r, Sql& where) {
    AddWhereEquals(where, "Account", r.Account);
    AddWhereEquals(where, "SourceAddress", r.SourceAddress);
    AddWhereEquals(where, "DestinationAddress", r.DestinationAddress);
    AddWhereEquals(where, "Scope", r.Scope);
    // A Status of 1 adds no condition here, so rows of any status can match.
    if (r.Status == 2) AddWhereInteger(where, "Status", 2);
  }
  // Remove: a "*" source is a pattern after an Account; Status filters
  // unless -1 or 0.
  static void removeMatch(const AddressMapRecord& r, Sql& where) {
    AddWhereEquals(where, "Account", r.Account);
    AddWhereEqualsOrLike(where, "SourceAddress", r.SourceAddress);
    AddWhereEquals(where, "DestinationAddress", r.DestinationAddress);
    AddWhereEquals(where, "Scope", r.Scope);
    // Unlike in match, a Status of 1 does narrow the rows, so a removal can be stricter than a Get
    // with the same record.
    if (r.Status != 0) AddWhereInteger(where, "Status", r.Status);
  }
};
using MapOps = TableOps<AddressMapTable, AddressMapRecord>;

}  // namespace

namespace zv::amdb {

int AddressMapAdd(AddressMapRecord& r) { return OneIfDone(MapOps::Add(engine(), r)); }

// Keeps three outcomes apart: 1 for a row, -1 for a failed operation and 0 for the remaining
// results, so callers must not treat every nonzero value as success.
int AddressMapGet(AddressMapRecord& r) {
  switch (MapOps::Get(engine(), r)) {
    case Result::Done: return 1;
    case Result::Failed: return -1;
    default: return 0;
  }
}

// m selects the rows and v carries the new values.
int AddressMapEdit(AddressMapRecord& m, AddressMapRecord& v) {
  return OneIfDone(MapOps::Edit(engine(), m, v, /*emptyMatchUpdatesAll=*/true));
}

// Builds its conditions itself, because removal follows removeMatch instead of match.
int AddressMapRemove(AddressMapRecord& r) {
  Sql where;
  AddressMapTable::removeMatch(r, where);
  return OneIfDone(MapOps::Delete(engine(), where));
}

// Works on the cursor that AddressMapFindFirst uses, so the two must keep sharing mapCursor().
int AddressMapFindNext(AddressMapRecord& r) { return OneIfDone(MapOps::FindOpen(engine(), r, mapCursor())); }
int AddressMapFindFirst(AddressMapRecord& r) { return OneIfDone(MapOps::FindOpenFirst(engine(), r, mapCursor())); }

}  // namespace zv::amdb

ZV_ODBC_RECORD_FAMILY(zv::amdb, AddressMap, AddressMapRecord)

ZV_ODBC_LOGGING_EXPORT()
