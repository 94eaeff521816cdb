// ZVAIPODB, the ODBC postoffice backend: POSTOFFICE, MAILBOX, PO_GROUP and
// GROUP_MEMBER, and the removal of a postoffice's rows from the other areas'
// tables of the same database.
#include <cstdint>
#include <cstdio>
#include <mutex>

#include "common/event_report.h"
#include "common/logging_hook.h"
#include "platform/export.h"
#include "providers/interfaces/po_records.h"
#include "providers/odbc/engine/export_frame.h"
#include "providers/odbc/engine/odbc_engine.h"
#include "providers/odbc/engine/record_columns.h"
#include "providers/odbc/engine/table_ops.h"

namespace {

using namespace zv::odbc;

ZV_ODBC_BACKEND_FRAME("Connectors\\SF\\Providers\\Configuration", NoBackendSetup)

struct ThreadCursors {
  OpenCursor postoffice;
  OpenCursor mailbox;
  LastIdCursor group;
  LastIdCursor member;
};
ThreadCursors& cursors() {
  thread_local ThreadCursors mine;
  return mine;
}

template <size_t N>
void readText(Statement& stmt, int column, char (&field)[N]) {
  Engine::GetText(stmt, column, field, N);
}

constexpr RecordColumn kPostofficeColumns[] = {ZV_ODBC_TEXT(PostofficeRecord, Name),
                                               ZV_ODBC_INTEGER(PostofficeRecord, Status),
                                               ZV_ODBC_TEXT(PostofficeRecord, Account)};
constexpr ColumnList kPostofficeTableList{"POSTOFFICE", kPostofficeColumns, "Name"};
struct PostofficeTable : ColumnTable<PostofficeRecord, kPostofficeTableList> {
  static void match(const PostofficeRecord& r, Sql& where) {
    AddWhereEquals(where, "Name", r.Name);
    AddWhereEquals(where, "Account", r.Account);
  }
};

struct MailboxTable {
  static const TableShape& shape() {
    static const TableShape s{"MAILBOX",
                              {"Postoffice", "Mailbox", "RedirectAddress", "RedirectStatus", "Status", "SizeLimit", "Size"},
                              "Mailbox"};
    return s;
  }
  static void match(const MailboxRecord& r, Sql& where) {
    AddWhereEquals(where, "Postoffice", r.Postoffice);
    AddWhereEquals(where, "Mailbox", r.Mailbox);
  }
  static std::vector<InsertValue> values(const MailboxRecord& r) {
    return {InsertValue::Text(r.Postoffice),     InsertValue::Text(r.Mailbox), InsertValue::Text(r.RedirectAddress),
            InsertValue::Number(r.RedirectStatus), InsertValue::Number(r.Status), InsertValue::Number(r.SizeLimit),
            InsertValue::Number(0)};
  }
  static void set(const MailboxRecord& r, Sql& list) {
    AddSetText(list, "Postoffice", r.Postoffice);
    AddSetText(list, "Mailbox", r.Mailbox);
    AddSetText(list, "RedirectAddress", r.RedirectAddress);
    AddSetInteger(list, "RedirectStatus", r.RedirectStatus);
    AddSetInteger(list, "Status", r.Status);
    AddSetIntegerAlways(list, "SizeLimit", r.SizeLimit);
  }
  static void read(Statement& stmt, MailboxRecord& r) {
    readText(stmt, 2, r.Postoffice);
    readText(stmt, 3, r.Mailbox);
    readText(stmt, 4, r.RedirectAddress);
    r.RedirectStatus = Engine::GetInteger(stmt, 5);
    r.Status = Engine::GetInteger(stmt, 6);
    r.SizeLimit = Engine::GetInteger(stmt, 7);
    // Size stays as the caller passed it.
  }
};

constexpr RecordColumn kGroupColumns[] = {
    ZV_ODBC_TEXT(GroupRecord, RecipientAddress), ZV_ODBC_TEXT(GroupRecord, Postoffice),
    ZV_ODBC_TEXT(GroupRecord, GroupName),        ZV_ODBC_TEXT(GroupRecord, GroupFile),
    ZV_ODBC_INTEGER(GroupRecord, GroupStatus)};
constexpr ColumnList kGroupTableList{"PO_GROUP", kGroupColumns};
struct GroupTable : ColumnTable<GroupRecord, kGroupTableList> {
  static void match(const GroupRecord& r, Sql& where) {
    AddWhereEquals(where, "RecipientAddress", r.RecipientAddress);
    AddWhereEquals(where, "Postoffice", r.Postoffice);
    AddWhereEquals(where, "GroupName", r.GroupName);
  }
};

constexpr RecordColumn kMemberColumns[] = {ZV_ODBC_TEXT(GroupMemberRecord, Address),
                                           ZV_ODBC_TEXT(GroupMemberRecord, Postoffice),
                                           ZV_ODBC_TEXT(GroupMemberRecord, Mailbox)};
constexpr ColumnList kGroupMemberTableList{"GROUP_MEMBER", kMemberColumns};
struct GroupMemberTable : ColumnTable<GroupMemberRecord, kGroupMemberTableList> {
  static void match(const GroupMemberRecord& r, Sql& where) {
    AddWhereEquals(where, "Address", r.Address);
    AddWhereEquals(where, "Postoffice", r.Postoffice);
    AddWhereEquals(where, "Mailbox", r.Mailbox);
  }
};

using PostofficeOps = TableOps<PostofficeTable, PostofficeRecord>;
using MailboxOps = TableOps<MailboxTable, MailboxRecord>;
using GroupOps = TableOps<GroupTable, GroupRecord>;
using MemberOps = TableOps<GroupMemberTable, GroupMemberRecord>;

int groupResult(Result r) { return r == Result::Done ? 1 : r == Result::NotFound ? 0 : -1; }
// Writes that touch no row are failures for the groups as well.
int groupWrite(Result r) { return r == Result::Done ? 1 : -1; }

Sql equalsTerm(const char* column, const std::string& value) {
  Sql term;
  term.append("(").append(column).append("=").bind(value).append(")");
  return term;
}

// The rows of the other areas that belong to a postoffice.
void removePostofficeRows(const ConnectionPtr& connection, const std::string& account) {
  Engine& e = engine();
  Sql options;
  options.append("DELETE FROM OPTIONS WHERE ((Scope=1) AND (Query=")
      .bind(account)
      .append(")) OR ((Scope=2) AND (Query LIKE ")
      .bind(LikePattern(account, false) + "/%")
      .append(kLikeEscape)
      .append("))");
  e.ExecuteStatement(connection, options);
  struct Dependent {
    const char* table;
    const char* column;
  };
  static const Dependent dependents[] = {{"LIST", "AccountName"},    {"GROUP_MEMBER", "Postoffice"},
                                         {"PO_GROUP", "Postoffice"}, {"MAILBOX", "Postoffice"},
                                         {"LIST_MEMBER", "Postoffice"}, {"DOMAIN", "Account"},
                                         {"SMTP_BLACKLIST", "Account"}, {"SMTP_ACCESS", "Account"},
                                         {"ADDRESS_MAP", "Account"}};
  for (const Dependent& d : dependents) {
    Sql sql;
    sql.append("DELETE FROM ").append(d.table).append(" WHERE ").append(equalsTerm(d.column, account));
    e.ExecuteStatement(connection, sql);
  }
}

}  // namespace

namespace zv::podb {

int PostofficeAdd(PostofficeRecord& r) { return OneIfDone(PostofficeOps::Add(engine(), r)); }
int PostofficeGet(PostofficeRecord& r) { return OneIfDone(PostofficeOps::Get(engine(), r)); }
int PostofficeEdit(PostofficeRecord& m, PostofficeRecord& v) { return OneIfDone(PostofficeOps::Edit(engine(), m, v)); }

int PostofficeRemove(PostofficeRecord& r) {
  ConnectionPtr connection = engine().Acquire();
  if (!connection) return 0;
  Sql where;
  PostofficeTable::match(r, where);
  int result = engine().ExecuteStatement(connection, engine().DeleteStatement(PostofficeTable::shape(), where));
  if (r.Account[0] != '\0') removePostofficeRows(connection, r.Account);
  return result;
}

int PostofficeFindFirst(PostofficeRecord& r) {
  return OneIfDone(PostofficeOps::FindOpenFirst(engine(), r, cursors().postoffice));
}
int PostofficeFindNext(PostofficeRecord& r) { return OneIfDone(PostofficeOps::FindOpen(engine(), r, cursors().postoffice)); }
int PostofficeFindClose(PostofficeRecord&) {
  cursors().postoffice.close();
  return 1;
}

int PostofficeSetPosition(int32_t position) {
  OpenCursor& cursor = cursors().postoffice;
  if (position < 0) return 0;
  if (!OpenCursorQuery(engine(), cursor, engine().SelectAll(PostofficeTable::shape(), Sql{}))) return 0;
  return MoveCursorTo(engine(), cursor, position) ? 1 : 0;
}

int PostofficeGetLength(PostofficeRecord& r) { return PostofficeOps::Count(engine(), r, "RowCount"); }

int MailboxAdd(MailboxRecord& r) { return OneIfDone(MailboxOps::Add(engine(), r)); }
int MailboxGet(MailboxRecord& r) { return OneIfDone(MailboxOps::Get(engine(), r)); }
int MailboxEdit(MailboxRecord& m, MailboxRecord& v) { return OneIfDone(MailboxOps::Edit(engine(), m, v)); }

int MailboxRemove(MailboxRecord& r) {
  ConnectionPtr connection = engine().Acquire();
  if (!connection) return 0;
  Sql where;
  MailboxTable::match(r, where);
  if (MailboxOps::Delete(engine(), where) != Result::Done) return 0;
  if (r.Mailbox[0] != '\0') {
    Sql options;
    options.append("DELETE FROM OPTIONS WHERE ((Scope=2) AND (Query LIKE ")
        .bind(LikePattern(std::string(r.Postoffice) + "/" + r.Mailbox, false))
        .append(kLikeEscape)
        .append("))");
    engine().ExecuteStatement(connection, options);
  }
  return 1;
}

int MailboxFindFirst(MailboxRecord& r) {
  return OneIfDone(MailboxOps::FindOpenFirst(engine(), r, cursors().mailbox));
}
int MailboxFindNext(MailboxRecord& r) { return OneIfDone(MailboxOps::FindOpen(engine(), r, cursors().mailbox)); }
int MailboxFindClose(MailboxRecord&) {
  cursors().mailbox.close();
  return 1;
}

int MailboxSetPosition(int32_t position) {
  OpenCursor& cursor = cursors().mailbox;
  if (position < 0) return 0;
  if (!cursor.open() && !OpenCursorQuery(engine(), cursor, engine().SelectAll(MailboxTable::shape(), Sql{}))) return 0;
  return MoveCursorTo(engine(), cursor, int64_t{position} + 1) ? 1 : 0;
}

int MailboxGetByPosition(MailboxRecord& r, int32_t position) {
  OpenCursor& cursor = cursors().mailbox;
  if (position == 0) {
    cursor.close();
    return 1;
  }
  if (position < 0) return 0;
  if (!cursor.open()) {
    Sql where;
    MailboxTable::match(r, where);
    if (!OpenCursorQuery(engine(), cursor, engine().SelectAll(MailboxTable::shape(), where))) return 0;
  }
  if (!MoveCursorTo(engine(), cursor, position)) return 0;
  MailboxTable::read(cursor.stmt, r);
  return 1;
}

int MailboxGetLength(MailboxRecord& r) { return MailboxOps::Count(engine(), r, "'RowCount'"); }

int GroupAdd(GroupRecord& r) { return groupWrite(GroupOps::Add(engine(), r)); }
int GroupGet(GroupRecord& r) { return groupResult(GroupOps::Get(engine(), r)); }
int GroupEdit(GroupRecord& m, GroupRecord& v) { return groupWrite(GroupOps::Edit(engine(), m, v)); }
int GroupRemove(GroupRecord& r) { return groupWrite(GroupOps::Remove(engine(), r)); }
int GroupFindFirst(GroupRecord& r) { return groupResult(GroupOps::FindFirstAfter(engine(), r, cursors().group)); }
int GroupFindNext(GroupRecord& r) { return groupResult(GroupOps::FindAfter(engine(), r, cursors().group)); }

int GroupMemberAdd(GroupMemberRecord& r) { return OneIfDone(MemberOps::Add(engine(), r)); }
int GroupMemberGet(GroupMemberRecord& r) { return OneIfDone(MemberOps::Get(engine(), r)); }
int GroupMemberEdit(GroupMemberRecord& m, GroupMemberRecord& v) { return OneIfDone(MemberOps::Edit(engine(), m, v)); }
int GroupMemberRemove(GroupMemberRecord& r) { return OneIfDone(MemberOps::Remove(engine(), r)); }
int GroupMemberFindFirst(GroupMemberRecord& r) {
  return OneIfDone(MemberOps::FindFirstAfter(engine(), r, cursors().member));
}
int GroupMemberFindNext(GroupMemberRecord& r) { return OneIfDone(MemberOps::FindAfter(engine(), r, cursors().member)); }

}  // namespace zv::podb

ZV_ODBC_RECORD_FAMILY(zv::podb, Postoffice, PostofficeRecord)
ZV_ODBC_RECORD_FAMILY(zv::podb, Mailbox, MailboxRecord)
ZV_ODBC_RECORD_FAMILY(zv::podb, Group, GroupRecord)
ZV_ODBC_RECORD_FAMILY(zv::podb, GroupMember, GroupMemberRecord)
ZV_ODBC_RECORD_EXPORT(zv::podb, PostofficeGetLength, PostofficeRecord)
ZV_ODBC_RECORD_EXPORT(zv::podb, MailboxGetLength, MailboxRecord)
ZV_ODBC_RECORD_EXPORT(zv::podb, PostofficeFindClose, PostofficeRecord)
ZV_ODBC_RECORD_EXPORT(zv::podb, MailboxFindClose, MailboxRecord)

ZV_ODBC_POSITION_EXPORT(zv::podb, PostofficeSetPosition)
ZV_ODBC_POSITION_EXPORT(zv::podb, MailboxSetPosition)
ZV_EXTERN_C int MailboxGetByPosition(MailboxRecord* record, int32_t* position) {
  if (position == nullptr) return 0;
  return zv::odbc::CallWithRecord(attachBackend, record,
                                  [position](MailboxRecord& r) { return zv::podb::MailboxGetByPosition(r, *position); });
}
ZV_ODBC_LOGGING_EXPORT()
