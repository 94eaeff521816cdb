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
#include "providers/odbc/engine/table_ops.h"

namespace {

using namespace zv::odbc;

Engine& engine() {
  static Engine* instance = new Engine("Connectors\\SMTP\\Providers\\Configuration");
  return *instance;
}

void attachBackend() {
  static std::once_flag attached;
  std::call_once(attached, [] { SetLibraryDisplayName("Zelvane Database Provider"); });
  engine().Load();
}

struct ThreadCursors {
  LastIdCursor access, blacklist, domain;
};
ThreadCursors& cursors() {
  thread_local ThreadCursors mine;
  return mine;
}

template <size_t N>
void readText(Statement& stmt, int column, char (&field)[N]) {
  Engine::GetText(stmt, column, field, N);
}

struct AccessTable {
  static const TableShape& shape() {
    static const TableShape s{"SMTP_ACCESS", {"Mode", "AddressMask", "Status", "Account", "AccessRight"}};
    return s;
  }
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
  static std::vector<InsertValue> values(const SMTPAccessRecord& r) {
    return {InsertValue::Number(r.Mode), InsertValue::Text(r.AddressMask), InsertValue::Number(r.Status),
            InsertValue::Text(r.Account), InsertValue::Text(r.AccessRight)};
  }
  static void set(const SMTPAccessRecord& r, Sql& list) {
    AddSetInteger(list, "Mode", r.Mode);
    AddSetText(list, "AddressMask", r.AddressMask);
    AddSetInteger(list, "Status", r.Status);
    AddSetText(list, "Account", r.Account);
    AddSetText(list, "AccessRight", r.AccessRight);
  }
  static void read(Statement& stmt, SMTPAccessRecord& r) {
    r.Mode = Engine::GetInteger(stmt, 2);
    readText(stmt, 3, r.AddressMask);
    r.Status = Engine::GetInteger(stmt, 4);
    readText(stmt, 5, r.Account);
    readText(stmt, 6, r.AccessRight);
  }
};

struct BlacklistTable {
  static const TableShape& shape() {
    static const TableShape s{"SMTP_BLACKLIST", {"TargetDomainName", "BannedDomainName", "Status", "Account"}};
    return s;
  }
  static void match(const SMTPBlacklistRecord& r, Sql& where) {
    AddWhereEqualsOrLike(where, "TargetDomainName", r.TargetDomainName);
    AddWhereEqualsOrLike(where, "BannedDomainName", r.BannedDomainName);
    AddWhereInteger(where, "Status", r.Status);
    AddWhereEquals(where, "Account", r.Account);
  }
  static std::vector<InsertValue> values(const SMTPBlacklistRecord& r) {
    return {InsertValue::Text(r.TargetDomainName), InsertValue::Text(r.BannedDomainName), InsertValue::Number(r.Status),
            InsertValue::Text(r.Account)};
  }
  static void set(const SMTPBlacklistRecord& r, Sql& list) {
    AddSetText(list, "TargetDomainName", r.TargetDomainName);
    AddSetText(list, "BannedDomainName", r.BannedDomainName);
    AddSetInteger(list, "Status", r.Status);
    AddSetText(list, "Account", r.Account);
  }
  static void read(Statement& stmt, SMTPBlacklistRecord& r) {
    readText(stmt, 2, r.TargetDomainName);
    readText(stmt, 3, r.BannedDomainName);
    r.Status = Engine::GetInteger(stmt, 4);
    readText(stmt, 5, r.Account);
  }
};

struct DomainTable {
  static const TableShape& shape() {
    static const TableShape s{"DOMAIN",
                              {"DomainName", "Status", "RedirectionStatus", "RedirectionHosts", "Account", "RetainMode",
                               "PollForMessages", "UpStreamHost", "PollInterval", "AliasMode", "AliasValue"}};
    return s;
  }
  static void match(const SMTPDomainRecord& r, Sql& where) {
    AddWhereEquals(where, "DomainName", r.DomainName);
    AddWhereInteger(where, "Status", r.Status);
    AddWhereInteger(where, "RedirectionStatus", r.RedirectionStatus);
    AddWhereEquals(where, "RedirectionHosts", r.RedirectionHosts);
    AddWhereEquals(where, "Account", r.Account);
  }
  static std::vector<InsertValue> values(const SMTPDomainRecord& r) {
    return {InsertValue::Text(r.DomainName),      InsertValue::Number(r.Status),
            InsertValue::Number(r.RedirectionStatus), InsertValue::Text(r.RedirectionHosts),
            InsertValue::Text(r.Account),         InsertValue::Number(r.RetainMode),
            InsertValue::Number(r.PollForMessages), InsertValue::Text(r.UpStreamHost),
            InsertValue::Number(r.PollInterval),  InsertValue::Number(r.AliasMode),
            InsertValue::Text(r.AliasValue)};
  }
  static void set(const SMTPDomainRecord& r, Sql& list) {
    AddSetText(list, "DomainName", r.DomainName);
    AddSetInteger(list, "Status", r.Status);
    AddSetInteger(list, "RedirectionStatus", r.RedirectionStatus);
    AddSetText(list, "RedirectionHosts", r.RedirectionHosts);
    AddSetText(list, "Account", r.Account);
    AddSetInteger(list, "RetainMode", r.RetainMode);
    AddSetInteger(list, "PollForMessages", r.PollForMessages);
    AddSetText(list, "UpStreamHost", r.UpStreamHost);
    AddSetInteger(list, "PollInterval", r.PollInterval);
    AddSetInteger(list, "AliasMode", r.AliasMode);
    AddSetText(list, "AliasValue", r.AliasValue);
  }
  static void read(Statement& stmt, SMTPDomainRecord& r) {
    readText(stmt, 2, r.DomainName);
    r.Status = Engine::GetInteger(stmt, 3);
    r.RedirectionStatus = Engine::GetInteger(stmt, 4);
    readText(stmt, 5, r.RedirectionHosts);
    readText(stmt, 6, r.Account);
    r.RetainMode = Engine::GetInteger(stmt, 7);
    r.PollForMessages = Engine::GetInteger(stmt, 8);
    readText(stmt, 9, r.UpStreamHost);
    r.PollInterval = Engine::GetInteger(stmt, 10);
    r.AliasMode = Engine::GetInteger(stmt, 11);
    readText(stmt, 12, r.AliasValue);
  }
};

using AccessOps = TableOps<AccessTable, SMTPAccessRecord>;
using BlacklistOps = TableOps<BlacklistTable, SMTPBlacklistRecord>;
using DomainOps = TableOps<DomainTable, SMTPDomainRecord>;

int done(Result r) { return r == Result::Done ? 1 : 0; }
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

int SMTPAccessAdd(SMTPAccessRecord& r) { return done(AccessOps::Add(engine(), r)); }
int SMTPAccessGet(SMTPAccessRecord& r) { return read(AccessOps::Get(engine(), r), true); }
int SMTPAccessEdit(SMTPAccessRecord& m, SMTPAccessRecord& v) { return done(AccessOps::Edit(engine(), m, v)); }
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

int SMTPBlacklistAdd(SMTPBlacklistRecord& r) { return done(BlacklistOps::Add(engine(), r)); }
int SMTPBlacklistGet(SMTPBlacklistRecord& r) { return read(BlacklistOps::Get(engine(), r), false); }
int SMTPBlacklistEdit(SMTPBlacklistRecord& m, SMTPBlacklistRecord& v) { return done(BlacklistOps::Edit(engine(), m, v)); }
int SMTPBlacklistRemove(SMTPBlacklistRecord& r) { return done(BlacklistOps::Remove(engine(), r)); }
int SMTPBlacklistFindFirst(SMTPBlacklistRecord& r) {
  return done(BlacklistOps::FindFirstAfter(engine(), r, cursors().blacklist));
}
int SMTPBlacklistFindNext(SMTPBlacklistRecord& r) { return done(BlacklistOps::FindAfter(engine(), r, cursors().blacklist)); }

int SMTPDomainAdd(SMTPDomainRecord& r) { return done(DomainOps::Add(engine(), r)); }
int SMTPDomainGet(SMTPDomainRecord& r) { return read(DomainOps::Get(engine(), r), false); }
int SMTPDomainEdit(SMTPDomainRecord& m, SMTPDomainRecord& v) { return done(DomainOps::Edit(engine(), m, v)); }
int SMTPDomainRemove(SMTPDomainRecord& r) { return done(DomainOps::Remove(engine(), r)); }
int SMTPDomainFindFirst(SMTPDomainRecord& r) { return done(DomainOps::FindFirstAfter(engine(), r, cursors().domain)); }
int SMTPDomainFindNext(SMTPDomainRecord& r) { return done(DomainOps::FindAfter(engine(), r, cursors().domain)); }

}  // namespace zv::smdb

ZV_ODBC_RECORD_FAMILY(zv::smdb, SMTPAccess, SMTPAccessRecord)
ZV_ODBC_RECORD_FAMILY(zv::smdb, SMTPBlacklist, SMTPBlacklistRecord)
ZV_ODBC_RECORD_FAMILY(zv::smdb, SMTPDomain, SMTPDomainRecord)

ZV_EXTERN_C int Initialize() { return 1; }
ZV_EXTERN_C int UnInitialize() { return 1; }

ZV_EXTERN_C int SetLoggingFunction(intptr_t c1, ZvLoggingCallback cb, intptr_t c2, intptr_t c3) {
  try {
    return engine().SetLoggingFunction(c1, cb, c2, c3);
  } catch (...) {
    return 0;
  }
}
