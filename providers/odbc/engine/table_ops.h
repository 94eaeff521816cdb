// The record operations every table shares, in the engine's statement
// shapes: each acquires its connection, runs one statement, reads the row
// into the record and lets go of everything on every path (in a change
// batch an Add is held back and written with the next ones: Engine::Insert;
// so is an Edit on a server: Engine::Update).
#pragma once

#include <cstdint>

#include "providers/odbc/engine/odbc_engine.h"

namespace zv::odbc {

// NoConnection: no statement ran.
enum class Result { Done, NotFound, Failed, NoConnection };

// The reply most calls give: 1 when done, 0 for anything else.
inline int OneIfDone(Result r) { return r == Result::Done ? 1 : 0; }

// Table describes one table to the operations:
//   static const TableShape& shape();
//   static void match(const Record&, Sql& where);
//   static std::vector<InsertValue> values(const Record&);
//   static void set(const Record&, Sql& list);
//   static void read(Statement&, Record&);  // columns from 2 (1 is ID)
template <typename Table, typename Record>
struct TableOps {
  static Result Add(Engine& engine, const Record& record) {
    ConnectionPtr connection = engine.Acquire();
    if (!connection) return Result::NoConnection;
    Outcome outcome = engine.Insert(connection, Table::shape(), Table::values(record));
    return outcome == Outcome::Success || outcome == Outcome::AlreadyThere ? Result::Done : Result::Failed;
  }

  static Result GetWhere(Engine& engine, Record& record, const Sql& where) {
    ConnectionPtr connection = engine.Acquire();
    if (!connection) return Result::NoConnection;
    Statement stmt;
    const TableRead read{Table::shape(), where};
    Outcome outcome =
        engine.Run(connection, StatementKind::SingleRow, engine.SelectOne(Table::shape(), where), stmt, &read);
    if (outcome != Outcome::Success && outcome != Outcome::AlreadyThere) return Result::Failed;
    if (!engine.Fetch(stmt)) return Result::NotFound;
    Table::read(stmt, record);
    return Result::Done;
  }

  static Result Get(Engine& engine, Record& record) {
    Sql where;
    Table::match(record, where);
    return GetWhere(engine, record, where);
  }

  // Get, answered from the rows read ahead for the keys of `kind` the
  // request announced (LookUpAhead) where it can be.
  static Result GetAhead(Engine& engine, Record& record, const char* kind) {
    Sql where;
    Table::match(record, where);
    CachedRow row;
    switch (LookUpAhead(engine, Table::shape(), where, kind, row)) {
      case AheadStep::Row: {
        Statement served = Statement::Serving(row);
        Table::read(served, record);
        return Result::Done;
      }
      case AheadStep::Unknown: break;
    }
    return GetWhere(engine, record, where);
  }

  // emptyMatchUpdatesAll: an Edit whose match fills nothing changes every
  // row; otherwise it is refused.
  static Result Edit(Engine& engine, const Record& match, const Record& values, bool emptyMatchUpdatesAll = false) {
    Sql where, set;
    Table::match(match, where);
    Table::set(values, set);
    if ((where.empty() && !emptyMatchUpdatesAll) || set.empty()) return Result::Failed;
    return Update(engine, set, where);
  }

  static Result Remove(Engine& engine, const Record& match) {
    Sql where;
    Table::match(match, where);
    return Delete(engine, where);
  }

  // The UPDATE and DELETE of the table's rows that match where, told to the
  // cursors once made or held (a cursor's read before then looks at it; a
  // read of the table writes what its batch holds first).
  static Result Update(Engine& engine, const Sql& set, const Sql& where) {
    ConnectionPtr connection = engine.Acquire();
    if (!connection) return Result::NoConnection;
    const Result result =
        Written(engine.Update(connection, Table::shape(), set, where));
    NoteChange(Table::shape(), where, &set);
    return result;
  }
  static Result Delete(Engine& engine, const Sql& where) {
    const Result result = Run(engine, engine.DeleteStatement(Table::shape(), where));
    NoteChange(Table::shape(), where, nullptr);
    return result;
  }

  // A statement of the caller's own: an add changes no row a cursor read
  // ahead, anything else could.
  static Result Write(Engine& engine, const Sql& sql) {
    const Result result = Run(engine, sql);
    if (!sql.text.starts_with("INSERT ")) NoteUnknownChange();
    else NoteAdd();
    return result;
  }

  static Result Run(Engine& engine, const Sql& sql) {
    ConnectionPtr connection = engine.Acquire();
    if (!connection) return Result::NoConnection;
    Statement stmt;
    return Written(engine.Run(connection, StatementKind::Write, sql, stmt));
  }

  static Result Written(Outcome outcome) {
    if (outcome == Outcome::Success || outcome == Outcome::AlreadyThere) return Result::Done;
    return outcome == Outcome::NoData ? Result::NotFound : Result::Failed;
  }

  // The last-ID cursor: FindFirst keeps the record's match, each FindNext
  // returns the first matching row after the last ID (NextAfterId reads
  // several at once). The match is kept because every row read refills the
  // caller's record: built anew from it, the next call would look for the
  // row just returned.
  static Result FindFirstAfter(Engine& engine, Record& record, LastIdCursor& cursor) {
    Sql where;
    Table::match(record, where);
    return FindFirstAfterWhere(engine, record, cursor, where);
  }
  static Result FindFirstAfterWhere(Engine& engine, Record& record, LastIdCursor& cursor, const Sql& where) {
    cursor.restart(where);
    return FindAfter(engine, record, cursor);
  }
  static Result FindAfter(Engine& engine, Record& record, LastIdCursor& cursor) {
    Statement served;
    switch (NextAfterId(engine, Table::shape(), cursor, served)) {
      case CursorStep::Row: break;
      case CursorStep::End: return Result::NotFound;
      case CursorStep::Failed: return Result::Failed;
      case CursorStep::NoConnection: return Result::NoConnection;
    }
    Table::read(served, record);
    return Result::Done;
  }

  // FindFirst over the open cursor: the cursor closes, then the first row.
  static Result FindOpenFirst(Engine& engine, Record& record, OpenCursor& cursor) {
    cursor.close();
    return FindOpen(engine, record, cursor);
  }

  // The open cursor: FindNext with a closed cursor opens it over the
  // record's match, then every call returns the next row.
  static Result FindOpen(Engine& engine, Record& record, OpenCursor& cursor) {
    if (!cursor.open()) {
      Sql where;
      Table::match(record, where);
      const TableRead read{Table::shape(), where};
      if (!OpenCursorQuery(engine, cursor, engine.SelectAll(Table::shape(), where), &read)) return Result::Failed;
    }
    if (!CursorNext(engine, cursor)) return Result::NotFound;
    Table::read(cursor.stmt, record);
    return Result::Done;
  }

  static int32_t Count(Engine& engine, const Record& record, const char* alias) {
    Sql where;
    Table::match(record, where);
    ConnectionPtr connection = engine.Acquire();
    if (!connection) return 0;
    Statement stmt;
    const TableRead read{Table::shape(), where};
    if (engine.Run(connection, StatementKind::Scrolling, engine.CountStatement(Table::shape(), alias, where), stmt,
                   &read) != Outcome::Success)
      return 0;
    if (!engine.Fetch(stmt)) return 0;
    return Engine::GetInteger(stmt, 1);
  }
};

}  // namespace zv::odbc
