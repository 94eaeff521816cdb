// ZVAISMDB, the ODBC SMTP configuration backend: SMTP_ACCESS,
// SMTP_BLACKLIST and DOMAIN.
#include <cstdint>
#include <mutex>

#include "common/event_report.h"
#include "common/logging_hook.h"
#include "platform/export.h"
#include "providers/interfaces/smtp/smtp_records.h"
#include "providers/odbc/engine/export_frame.h"
#include "providers/odbc/engine/odbc_engine.h"
#include "providers/odbc/engine/record_columns.h"
#include "providers/odbc/engine/table_ops.h"

namespace {

using namespace zv::odbc;

ZV_ODBC_BACKEND_FRAME("Connectors\\SMTP\\Providers\\Configuration", NoBackendSetup)

struct ThreadCursors {
  LastIdCursor access, blacklist, domain;
};
ThreadCursors& cursors() {
  thread_local ThreadCursors mine;
  return mine;
}

constexpr RecordColumn kAccessColumns[] = {
    ZV_ODBC_INTEGER(SMTPAccessRecord, Mode), ZV_ODBC_TEXT(SMTPAccessRecord, AddressMask),
    ZV_ODBC_INTEGER(SMTPAccessRecord, Status), ZV_ODBC_TEXT(SMTPAccessRecord, Account),
    ZV_ODBC_TEXT(SMTPAccessRecord, AccessRight)};
constexpr ColumnList kAccessTableList{"SMTP_ACCESS", kAccessColumns};
struct AccessTable : ColumnTable<SMTPAccessRecord, kAccessTableList> {
  template <typename AddMask>
  static void matchWith(const SMTPAccessRecord& r, Sql& where, AddMask addMask) {
    AddWhereInteger(where, "Mode", r.Mode);
    addMask(where, "AddressMask", r.AddressMask);
    AddWhereInteger(where, "Status", r.Status);
    AddWhereEquals(where, "Account", r.Account);
    AddWhereEquals(where, "AccessRight", r.AccessRight);
  }
  static void match(const SMTPAccessRecord& r, Sql& where) { matchWith(r, where, AddWhereEqualsOrLike); }
  static void findMatch(const SMTPAccessRecord& r, Sql& where) { matchWith(r, where, AddWhereAddressMask); }
};

constexpr RecordColumn kBlacklistColumns[] = {
    ZV_ODBC_TEXT(SMTPBlacklistRecord, TargetDomainName), ZV_ODBC_TEXT(SMTPBlacklistRecord, BannedDomainName),
    ZV_ODBC_INTEGER(SMTPBlacklistRecord, Status), ZV_ODBC_TEXT(SMTPBlacklistRecord, Account)};
constexpr ColumnList kBlacklistTableList{"SMTP_BLACKLIST", kBlacklistColumns};
struct BlacklistTable : ColumnTable<SMTPBlacklistRecord, kBlacklistTableList> {
  static void match(const SMTPBlacklistRecord& r, Sql& where) {
    AddWhereEqualsOrLike(where, "TargetDomainName", r.TargetDomainName);
    AddWhereEqualsOrLike(where, "BannedDomainName", r.BannedDomainName);
    AddWhereInteger(where, "Status", r.Status);
    AddWhereEquals(where, "Account", r.Account);
  }
};

constexpr RecordColumn kDomainColumns[] = {
    ZV_ODBC_TEXT(SMTPDomainRecord, DomainName),       ZV_ODBC_INTEGER(SMTPDomainRecord, Status),
    ZV_ODBC_INTEGER(SMTPDomainRecord, RedirectionStatus), ZV_ODBC_TEXT(SMTPDomainRecord, RedirectionHosts),
    ZV_ODBC_TEXT(SMTPDomainRecord, Account),          ZV_ODBC_INTEGER(SMTPDomainRecord, RetainMode),
    ZV_ODBC_INTEGER(SMTPDomainRecord, PollForMessages), ZV_ODBC_TEXT(SMTPDomainRecord, UpStreamHost),
    ZV_ODBC_INTEGER(SMTPDomainRecord, PollInterval),  ZV_ODBC_INTEGER(SMTPDomainRecord, AliasMode),
    ZV_ODBC_TEXT(SMTPDomainRecord, AliasValue)};
constexpr ColumnList kDomainTableList{"DOMAIN", kDomainColumns};
struct DomainTable : ColumnTable<SMTPDomainRecord, kDomainTableList> {
  static void match(const SMTPDomainRecord& r, Sql& where) {
    AddWhereEquals(where, "DomainName", r.DomainName);
    AddWhereInteger(where, "Status", r.Status);
    AddWhereInteger(where, "RedirectionStatus", r.RedirectionStatus);
    AddWhereEquals(where, "RedirectionHosts", r.RedirectionHosts);
    AddWhereEquals(where, "Account", r.Account);
  }
};

using AccessOps = TableOps<AccessTable, SMTPAccessRecord>;
using BlacklistOps = TableOps<BlacklistTable, SMTPBlacklistRecord>;
using DomainOps = TableOps<DomainTable, SMTPDomainRecord>;

// Reads: 1 found, 0 not found (or no connection where the table says so),
// -1 a failed statement.
int read(Result r, bool noConnectionIsFailure) {
  switch (r) {
    case Result::Done: return 1;
    case Result::NotFound: return 0;
    case Result::NoConnection: return noConnectionIsFailure ? -1 : 0;
    default: return -1;
  }
}

}  // namespace

namespace zv::smdb {

int SMTPAccessAdd(SMTPAccessRecord& r) { return OneIfDone(AccessOps::Add(engine(), r)); }
int SMTPAccessGet(SMTPAccessRecord& r) { return read(AccessOps::Get(engine(), r), true); }
int SMTPAccessEdit(SMTPAccessRecord& m, SMTPAccessRecord& v) { return OneIfDone(AccessOps::Edit(engine(), m, v)); }
int SMTPAccessRemove(SMTPAccessRecord& r) {
  Result result = AccessOps::Remove(engine(), r);
  return result == Result::Done ? 1 : result == Result::Failed ? -1 : 0;
}
int SMTPAccessFindFirst(SMTPAccessRecord& r) {
  Sql where;
  AccessTable::findMatch(r, where);
  return read(AccessOps::FindFirstAfterWhere(engine(), r, cursors().access, where), true);
}
int SMTPAccessFindNext(SMTPAccessRecord& r) { return read(AccessOps::FindAfter(engine(), r, cursors().access), true); }

int SMTPBlacklistAdd(SMTPBlacklistRecord& r) { return OneIfDone(BlacklistOps::Add(engine(), r)); }
int SMTPBlacklistGet(SMTPBlacklistRecord& r) { return read(BlacklistOps::Get(engine(), r), false); }
int SMTPBlacklistEdit(SMTPBlacklistRecord& m, SMTPBlacklistRecord& v) { return OneIfDone(BlacklistOps::Edit(engine(), m, v)); }
int SMTPBlacklistRemove(SMTPBlacklistRecord& r) { return OneIfDone(BlacklistOps::Remove(engine(), r)); }
int SMTPBlacklistFindFirst(SMTPBlacklistRecord& r) {
  return OneIfDone(BlacklistOps::FindFirstAfter(engine(), r, cursors().blacklist));
}
int SMTPBlacklistFindNext(SMTPBlacklistRecord& r) { return OneIfDone(BlacklistOps::FindAfter(engine(), r, cursors().blacklist)); }

int SMTPDomainAdd(SMTPDomainRecord& r) { return OneIfDone(DomainOps::Add(engine(), r)); }
int SMTPDomainGet(SMTPDomainRecord& r) { return read(DomainOps::Get(engine(), r), false); }
int SMTPDomainEdit(SMTPDomainRecord& m, SMTPDomainRecord& v) { return OneIfDone(DomainOps::Edit(engine(), m, v)); }
int SMTPDomainRemove(SMTPDomainRecord& r) { return OneIfDone(DomainOps::Remove(engine(), r)); }
int SMTPDomainFindFirst(SMTPDomainRecord& r) { return OneIfDone(DomainOps::FindFirstAfter(engine(), r, cursors().domain)); }
int SMTPDomainFindNext(SMTPDomainRecord& r) { return OneIfDone(DomainOps::FindAfter(engine(), r, cursors().domain)); }

}  // namespace zv::smdb

ZV_ODBC_RECORD_FAMILY(zv::smdb, SMTPAccess, SMTPAccessRecord)
ZV_ODBC_RECORD_FAMILY(zv::smdb, SMTPBlacklist, SMTPBlacklistRecord)
ZV_ODBC_RECORD_FAMILY(zv::smdb, SMTPDomain, SMTPDomainRecord)

ZV_EXTERN_C int Initialize() { return 1; }
ZV_EXTERN_C int UnInitialize() { return 1; }

ZV_ODBC_LOGGING_EXPORT()
