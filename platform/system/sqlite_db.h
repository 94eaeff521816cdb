// A small RAII layer over SQLite for the stand-ins' own database: one
// connection, statements with bound parameters (never text pasted into
// SQL), and transactions that roll back unless committed.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zv::system {

class Statement;

class Database {
 public:
  Database() = default;
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Opens (creating, owner-only) the file; waits up to busyMs for a writer
  // of another process. False with error() set.
  bool open(const std::string& path, int busyMs = 60000);
  bool isOpen() const { return db_ != nullptr; }
  // Runs statements without parameters (schema, pragmas).
  bool exec(std::string_view sql);
  const std::string& error() const { return error_; }
  sqlite3* handle() const { return db_; }
  // Changes made by other connections since the last call (PRAGMA
  // data_version), so caches know when to forget.
  int64_t dataVersion();

 private:
  friend class Statement;
  sqlite3* db_ = nullptr;
  std::string error_;
};

class Statement {
 public:
  Statement(Database& db, std::string_view sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool ok() const { return stmt_ != nullptr; }
  // Parameters are numbered from 1.
  Statement& bind(int index, std::string_view text);
  Statement& bind(int index, int64_t number);
  Statement& bindBlob(int index, const std::vector<uint8_t>& bytes);
  Statement& bindNull(int index);
  // One step: true while a row is there.
  bool step();
  // Runs to the end; true when it ended without an error.
  bool run();
  void reset();

  std::string text(int column) const;
  int64_t number(int column) const;
  std::vector<uint8_t> blob(int column) const;
  bool isNull(int column) const;
  bool failed() const { return failed_; }

 private:
  Database& db_;
  sqlite3_stmt* stmt_ = nullptr;
  bool failed_ = false;
};

// BEGIN IMMEDIATE ... COMMIT; rolls back when not committed.
class Transaction {
 public:
  explicit Transaction(Database& db);
  ~Transaction();
  bool commit();
  bool ok() const { return begun_; }

 private:
  Database& db_;
  bool begun_ = false;
  bool done_ = false;
};

}  // namespace zv::system
