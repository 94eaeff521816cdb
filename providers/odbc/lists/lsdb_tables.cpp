// ZVAILSDB, the ODBC list backend: LIST (39 columns, one per record field
// of the same name) and LIST_MEMBER.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <cstring>
#include <mutex>

#include "common/event_report.h"
#include "common/logging_hook.h"
#include "common/scrambler.h"
#include "platform/export.h"
#include "providers/interfaces/lists/list_records.h"
#include "providers/odbc/engine/export_frame.h"
#include "providers/odbc/engine/odbc_engine.h"
#include "providers/odbc/engine/record_columns.h"
#include "providers/odbc/engine/table_ops.h"

namespace {

using namespace zv::odbc;

ZV_ODBC_BACKEND_FRAME("Connectors\\LS\\Providers\\Configuration", NoBackendSetup)

struct ThreadCursors {
  LastIdCursor list, member;
};
// One pair of cursors per thread: a FindNext continues only a walk begun on the same thread, and a
// new FindFirst there restarts it. Lists and members walk independently.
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
// The size is fixed at 0 without a look at the field's type, so the field must be 32 bits wide: it
// is copied as an int32_t.
#define ZV_INT(field, filters) {#field, offsetof(ListRecord, field), 0, filters}
// This order drives the INSERT columns and values, the SET list and the positions in a row read,
// so an entry can be moved without touching other code. Names are used as column names verbatim.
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

// The text may fill its field with no terminator; boundedText gives a proper string.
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

// The password is kept in the scrambler's form, as the tab-delimited store
// keeps it; a value stored in clear still reads back. Scrambled it is twice
// as long as the field, so it is read through a buffer of its own.
bool isPassword(const Column& c) { return c.offset == offsetof(ListRecord, Password); }
// Room for the doubled text and its terminator: a 16-byte field would need 33.
constexpr size_t kStoredPasswordSize = 2 * sizeof(ListRecord::Password) + 1;

// Written out instead of built on ColumnTable because the password differs between record and row.
// As values and set take the stored password as an extra argument, TableOps' Add and Edit don't
// fit this table; ListAdd and ListEdit build their statements and use Write and Update.
struct ListTable {
  static const TableShape& shape() {
    static const TableShape s = [] {
      TableShape t{"LIST", {}};
      for (const Column& c : kListColumns) t.columns.push_back(c.name);
      return t;
    }();
    return s;
  }
  // Empty texts and -1 integers add no term, so a record with nothing filled in gives an empty
  // clause. The password and the other columns marked false never take part.
  static void match(const ListRecord& r, Sql& where) {
    for (const Column& c : kListColumns) {
      if (!c.filters) continue;
      if (c.size) AddWhereEquals(where, c.name, boundedText(r, c).c_str());
      else AddWhereInteger(where, c.name, integerOf(r, c));
    }
  }
  // storedPassword: the password column's text as it is stored.
  static std::vector<InsertValue> values(const ListRecord& r, const std::string& storedPassword) {
    std::vector<InsertValue> values;
    for (const Column& c : kListColumns) {
      // Integers go in as they are, -1 included, whereas set leaves a -1 out.
      if (!c.size) values.push_back(InsertValue::Number(integerOf(r, c)));
      else values.push_back(InsertValue::Text((isPassword(c) ? storedPassword : boundedText(r, c)).c_str()));
    }
    return values;
  }
  // Each text column is written even when empty, so an edit replaces all texts of the list with
  // those of the new record; integers at -1 keep their stored value.
  static void set(const ListRecord& r, const std::string& storedPassword, Sql& list) {
    for (const Column& c : kListColumns) {
      if (c.size) AddSetText(list, c.name, (isPassword(c) ? storedPassword : boundedText(r, c)).c_str());
      else AddSetInteger(list, c.name, integerOf(r, c));
    }
  }
  static void read(Statement& stmt, ListRecord& r) {
    // Column 1 is the ID, which the record does not receive.
    int column = 2;
    for (const Column& c : kListColumns) {
      char* field = reinterpret_cast<char*>(&r) + c.offset;
      if (c.size && isPassword(c)) {
        char stored[kStoredPasswordSize];
        Engine::GetText(stmt, column, stored, sizeof stored);
        // Unscrambled first, then cut to the field and terminated. Read straight into the field,
        // the longer scrambled form would lose its tail before it could be turned back.
        std::snprintf(field, c.size, "%s", zv::scrambler::decryptPassword(stored).c_str());
      } else if (c.size) {
        Engine::GetText(stmt, column, field, c.size);
      } else {
        int32_t value = Engine::GetInteger(stmt, column);
        std::memcpy(field, &value, sizeof value);
      }
      ++column;
    }
  }
};

// Two columns are named differently from their fields: AccountName lives in Postoffice and
// ListName in Mailbox. The match below must use the column names.
constexpr RecordColumn kMemberColumns[] = {ZV_ODBC_TEXT(ListMemberRecord, Address),
                                           ZV_ODBC_TEXT_AS(ListMemberRecord, AccountName, "Postoffice"),
                                           ZV_ODBC_TEXT_AS(ListMemberRecord, ListName, "Mailbox")};
constexpr ColumnList kListMemberTableList{"LIST_MEMBER", kMemberColumns};
// Inherits shape, values, set and read, and adds the match. Texts are handed on as plain pointers
// without the field size, so the caller's fields must be zero-terminated, unlike those of a
// ListRecord.
struct ListMemberTable : ColumnTable<ListMemberRecord, kListMemberTableList> {
  static void match(const ListMemberRecord& r, Sql& where) {
    AddWhereEquals(where, "Address", r.Address);
    AddWhereEquals(where, "Postoffice", r.AccountName);
    AddWhereEquals(where, "Mailbox", r.ListName);
  }
};

using ListOps = TableOps<ListTable, ListRecord>;

const Column& passwordColumn() {
  for (const Column& c : kListColumns)
    if (isPassword(c)) return c;
  // Not reached as long as kListColumns has its Password entry.
  std::abort();
}
using MemberOps = TableOps<ListMemberTable, ListMemberRecord>;


}  // namespace

namespace zv::lsdb {

// Nothing is stored in clear: without a scrambling key there is no write.
int ListAdd(ListRecord& r) {
  // Only a check that a connection can be had before the password is scrambled; Write acquires its
  // own for the statement.
  if (!engine().Acquire()) return 0;
  std::optional<std::string> password = zv::scrambler::encryptPassword(boundedText(r, passwordColumn()));
  if (!password) return 0;
  // Write runs the INSERT straight away, without the batching of Engine::Insert that member adds
  // go through.
  return OneIfDone(ListOps::Write(engine(), engine().InsertStatement(ListTable::shape(), ListTable::values(r, *password))));
}
// The record is both question and answer: its filled-in fields select the row, which then
// overwrites it. When nothing is found it stays as it was.
int ListGet(ListRecord& r) { return OneIfDone(ListOps::Get(engine(), r)); }
// An empty match changes every list.
int ListEdit(ListRecord& m, ListRecord& v) {
  if (!engine().Acquire()) return 0;
  std::optional<std::string> password = zv::scrambler::encryptPassword(boundedText(v, passwordColumn()));
  if (!password) return 0;
  // Built by hand to hand the scrambled password to set. Calling Update directly also bypasses
  // Edit's refusal of an empty match.
  Sql where, set;
  ListTable::match(m, where);
  ListTable::set(v, *password, set);
  return OneIfDone(ListOps::Update(engine(), set, where));
}
// The match alone decides what goes: a record with no filter filled in deletes every list.
int ListRemove(ListRecord& r) { return OneIfDone(ListOps::Remove(engine(), r)); }
int ListFindFirst(ListRecord& r) { return OneIfDone(ListOps::FindFirstAfter(engine(), r, cursors().list)); }
// Takes no filter from the record, only fills it: the match was kept in the cursor by
// ListFindFirst, which has to come first.
int ListFindNext(ListRecord& r) { return OneIfDone(ListOps::FindAfter(engine(), r, cursors().list)); }

// A member the engine reports as already there counts as done and returns 1.
int ListMemberAdd(ListMemberRecord& r) { return OneIfDone(MemberOps::Add(engine(), r)); }
int ListMemberGet(ListMemberRecord& r) { return OneIfDone(MemberOps::Get(engine(), r)); }
// Unlike ListEdit, an empty match returns 0 and changes nothing. Address, Postoffice and Mailbox
// are all overwritten, so v must carry all three.
int ListMemberEdit(ListMemberRecord& m, ListMemberRecord& v) { return OneIfDone(MemberOps::Edit(engine(), m, v)); }
int ListMemberRemove(ListMemberRecord& r) { return OneIfDone(MemberOps::Remove(engine(), r)); }
// Uses its own cursor, so members can be walked inside a walk over the lists on the same thread.
int ListMemberFindFirst(ListMemberRecord& r) { return OneIfDone(MemberOps::FindFirstAfter(engine(), r, cursors().member)); }
int ListMemberFindNext(ListMemberRecord& r) { return OneIfDone(MemberOps::FindAfter(engine(), r, cursors().member)); }

}  // namespace zv::lsdb

ZV_ODBC_RECORD_FAMILY(zv::lsdb, List, ListRecord)
ZV_ODBC_RECORD_FAMILY(zv::lsdb, ListMember, ListMemberRecord)

ZV_ODBC_LOGGING_EXPORT()
