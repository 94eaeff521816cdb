// ZVAILSDB, the ODBC list backend: LIST (39 columns, one per record field
// of the same name) and LIST_MEMBER.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "common/event_report.h"
#include "common/logging_hook.h"
#include "platform/export.h"
#include "providers/interfaces/lists/list_records.h"
#include "providers/odbc/engine/export_frame.h"
#include "providers/odbc/engine/odbc_engine.h"
#include "providers/odbc/engine/table_ops.h"

namespace {

using namespace zv::odbc;

Engine& engine() {
  static Engine* instance = new Engine("Connectors\\LS\\Providers\\Configuration");
  return *instance;
}

void attachBackend() {
  static std::once_flag attached;
  std::call_once(attached, [] { SetLibraryDisplayName("Zelvane Database Provider"); });
  engine().Load();
}

struct ThreadCursors {
  LastIdCursor list, member;
};
ThreadCursors& cursors() {
  thread_local ThreadCursors mine;
  return mine;
}

// One LIST column: its record field and whether it filters a match.
struct Column {
  const char* name;
  size_t offset;
  size_t size;  // 0 for an integer
  bool filters;
};

#define ZV_TEXT(field, filters) {#field, offsetof(ListRecord, field), sizeof(ListRecord::field), filters}
#define ZV_INT(field, filters) {#field, offsetof(ListRecord, field), 0, filters}
const Column kListColumns[] = {
    ZV_TEXT(ListName, true),
    ZV_TEXT(AccountName, true),
    ZV_INT(ListType, true),
    ZV_TEXT(ModeratorAddress, true),
    ZV_INT(Status, true),
    ZV_TEXT(Description, true),
    ZV_INT(HeaderAnnotationStatus, true),
    ZV_TEXT(HeaderAnnotation, true),
    ZV_INT(FooterAnnotationStatus, true),
    ZV_TEXT(FooterAnnotation, true),
    ZV_TEXT(ListAddress, true),
    ZV_INT(SubscribeMessageFileStatus, false),
    ZV_TEXT(SubscribeMessageFile, false),
    ZV_INT(UnsubscribeMessageFileStatus, false),
    ZV_TEXT(UnsubscribeMessageFile, false),
    ZV_INT(SubjectSuffixStatus, false),
    ZV_TEXT(SubjectSuffix, false),
    ZV_INT(SubjectPrefixStatus, false),
    ZV_TEXT(SubjectPrefix, false),
    ZV_TEXT(Owner, false),
    ZV_INT(HelpMessageFileStatus, false),
    ZV_TEXT(HelpMessageFile, false),
    ZV_INT(RemovalMessageFileStatus, false),
    ZV_TEXT(RemovalMessageFile, false),
    ZV_INT(ReplyToMode, false),
    ZV_INT(MaxMessageSize, false),
    ZV_INT(PostingMode, false),
    ZV_INT(SubScriptionMode, false),
    ZV_INT(AuthenticationMode, false),
    ZV_TEXT(Password, false),
    ZV_INT(DigestMode, false),
    ZV_TEXT(DigestMailbox, false),
    ZV_INT(DigestAnnotationMode, false),
    ZV_INT(DigestAttachmentMode, false),
    ZV_INT(DigestMessageSeparationMode, false),
    ZV_INT(DigestSchedulingStatus, false),
    ZV_INT(DigestSchedulingMode, false),
    ZV_INT(DigestSchedulingInterval, false),
    ZV_INT(FromAddressMode, false),
};
#undef ZV_TEXT
#undef ZV_INT
static_assert(sizeof kListColumns / sizeof kListColumns[0] == 39);

const char* textOf(const ListRecord& r, const Column& c) {
  return reinterpret_cast<const char*>(&r) + c.offset;
}
int32_t integerOf(const ListRecord& r, const Column& c) {
  int32_t value;
  std::memcpy(&value, reinterpret_cast<const char*>(&r) + c.offset, sizeof value);
  return value;
}

// Texts of the record cut to their field, whatever the caller left in it.
std::string boundedText(const ListRecord& r, const Column& c) {
  const char* text = textOf(r, c);
  return std::string(text, strnlen(text, c.size));
}

struct ListTable {
  static const TableShape& shape() {
    static const TableShape s = [] {
      TableShape t{"LIST", {}};
      for (const Column& c : kListColumns) t.columns.push_back(c.name);
      return t;
    }();
    return s;
  }
  static void match(const ListRecord& r, Sql& where) {
    for (const Column& c : kListColumns) {
      if (!c.filters) continue;
      if (c.size) AddWhereEquals(where, c.name, boundedText(r, c).c_str());
      else AddWhereInteger(where, c.name, integerOf(r, c));
    }
  }
  static std::vector<InsertValue> values(const ListRecord& r) {
    std::vector<InsertValue> values;
    for (const Column& c : kListColumns)
      values.push_back(c.size ? InsertValue::Text(boundedText(r, c).c_str()) : InsertValue::Number(integerOf(r, c)));
    return values;
  }
  static void set(const ListRecord& r, Sql& list) {
    for (const Column& c : kListColumns) {
      if (c.size) AddSetText(list, c.name, boundedText(r, c).c_str());
      else AddSetInteger(list, c.name, integerOf(r, c));
    }
  }
  static void read(Statement& stmt, ListRecord& r) {
    int column = 2;
    for (const Column& c : kListColumns) {
      char* field = reinterpret_cast<char*>(&r) + c.offset;
      if (c.size) {
        Engine::GetText(stmt, column, field, c.size);
      } else {
        int32_t value = Engine::GetInteger(stmt, column);
        std::memcpy(field, &value, sizeof value);
      }
      ++column;
    }
  }
};

struct ListMemberTable {
  static const TableShape& shape() {
    static const TableShape s{"LIST_MEMBER", {"Address", "Postoffice", "Mailbox"}};
    return s;
  }
  static void match(const ListMemberRecord& r, Sql& where) {
    AddWhereEquals(where, "Address", r.Address);
    AddWhereEquals(where, "Postoffice", r.AccountName);
    AddWhereEquals(where, "Mailbox", r.ListName);
  }
  static std::vector<InsertValue> values(const ListMemberRecord& r) {
    return {InsertValue::Text(r.Address), InsertValue::Text(r.AccountName), InsertValue::Text(r.ListName)};
  }
  static void set(const ListMemberRecord& r, Sql& list) {
    AddSetText(list, "Address", r.Address);
    AddSetText(list, "Postoffice", r.AccountName);
    AddSetText(list, "Mailbox", r.ListName);
  }
  static void read(Statement& stmt, ListMemberRecord& r) {
    Engine::GetText(stmt, 2, r.Address, sizeof r.Address);
    Engine::GetText(stmt, 3, r.AccountName, sizeof r.AccountName);
    Engine::GetText(stmt, 4, r.ListName, sizeof r.ListName);
  }
};

using ListOps = TableOps<ListTable, ListRecord>;
using MemberOps = TableOps<ListMemberTable, ListMemberRecord>;

int done(Result r) { return r == Result::Done ? 1 : 0; }

}  // namespace

namespace zv::lsdb {

int ListAdd(ListRecord& r) { return done(ListOps::Add(engine(), r)); }
int ListGet(ListRecord& r) { return done(ListOps::Get(engine(), r)); }
int ListEdit(ListRecord& m, ListRecord& v) { return done(ListOps::Edit(engine(), m, v, /*emptyMatchUpdatesAll=*/true)); }
int ListRemove(ListRecord& r) { return done(ListOps::Remove(engine(), r)); }
int ListFindFirst(ListRecord& r) { return done(ListOps::FindFirstAfter(engine(), r, cursors().list)); }
int ListFindNext(ListRecord& r) { return done(ListOps::FindAfter(engine(), r, cursors().list)); }

int ListMemberAdd(ListMemberRecord& r) { return done(MemberOps::Add(engine(), r)); }
int ListMemberGet(ListMemberRecord& r) { return done(MemberOps::Get(engine(), r)); }
int ListMemberEdit(ListMemberRecord& m, ListMemberRecord& v) { return done(MemberOps::Edit(engine(), m, v)); }
int ListMemberRemove(ListMemberRecord& r) { return done(MemberOps::Remove(engine(), r)); }
int ListMemberFindFirst(ListMemberRecord& r) { return done(MemberOps::FindFirstAfter(engine(), r, cursors().member)); }
int ListMemberFindNext(ListMemberRecord& r) { return done(MemberOps::FindAfter(engine(), r, cursors().member)); }

}  // namespace zv::lsdb

ZV_ODBC_RECORD_FAMILY(zv::lsdb, List, ListRecord)
ZV_ODBC_RECORD_FAMILY(zv::lsdb, ListMember, ListMemberRecord)

ZV_EXTERN_C int SetLoggingFunction(intptr_t c1, ZvLoggingCallback cb, intptr_t c2, intptr_t c3) {
  try {
    return engine().SetLoggingFunction(c1, cb, c2, c3);
  } catch (...) {
    return 0;
  }
}
