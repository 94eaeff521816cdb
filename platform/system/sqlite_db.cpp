// The SQLite layer.
#include "platform/system/sqlite_db.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_modes.h"

namespace zv::system {

// Ties an SQLite connection, its prepared statements and its transactions to object lifetimes, so
// that destructors release or roll back. Failures are reported by return value, with the text left
// in the Database's error_, which statements write to as well; a later success does not clear it.
// A statement is built, bound, stepped or run, and reset before it is bound again. The Database
// must outlive the statements and transactions that refer to it.
Database::~Database() {
  if (db_) sqlite3_close_v2(db_);
}

bool Database::open(const std::string& path, int busyMs) {
  // The file is made owner-only before SQLite opens it.
  int fd = zv::path::openFile(path, O_RDWR | O_CREAT);
  if (fd >= 0) ::close(fd);
  // NOMUTEX turns off SQLite's own locking of the connection, so threads sharing it must take
  // turns.
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK) {
    // SQLite may hand back a handle even when opening fails. The message belongs to it, so it is
    // copied before the close.
    error_ = db_ ? sqlite3_errmsg(db_) : "cannot open " + path;
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
    return false;
  }
  sqlite3_busy_timeout(db_, busyMs);
  return true;
}

bool Database::exec(std::string_view sql) {
  char* message = nullptr;
  // sqlite3_exec needs a closing NUL, which a string_view does not promise.
  std::string text(sql);
  if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    error_ = message ? message : "SQL error";
    sqlite3_free(message);
    return false;
  }
  return true;
}

int64_t Database::dataVersion() {
  Statement s(*this, "PRAGMA data_version");
  return s.step() ? s.number(0) : -1;
}

// After a failed prepare, binding does nothing and run returns false, so a chained bind and run
// can be checked once at its end.
Statement::Statement(Database& db, std::string_view sql) : db_(db) {
  if (!db.db_ ||
      sqlite3_prepare_v2(db.db_, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) != SQLITE_OK) {
    if (db.db_) db.error_ = sqlite3_errmsg(db.db_);
    stmt_ = nullptr;
    failed_ = true;
  }
}

Statement::~Statement() {
  if (stmt_) sqlite3_finalize(stmt_);
}

Statement& Statement::bind(int index, std::string_view text) {
  if (stmt_) sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  return *this;
}

Statement& Statement::bind(int index, int64_t number) {
  if (stmt_) sqlite3_bind_int64(stmt_, index, number);
  return *this;
}

Statement& Statement::bindBlob(int index, const std::vector<uint8_t>& bytes) {
  if (stmt_) sqlite3_bind_blob(stmt_, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
  return *this;
}

Statement& Statement::bindNull(int index) {
  if (stmt_) sqlite3_bind_null(stmt_, index);
  return *this;
}

// False means either the end or an error; failed() tells which.
bool Statement::step() {
  if (!stmt_) return false;
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc != SQLITE_DONE) {
    failed_ = true;
    db_.error_ = sqlite3_errmsg(db_.db_);
  }
  return false;
}

bool Statement::run() {
  while (step()) {
  }
  return !failed_;
}

// Bindings are cleared too: a parameter not bound again is NULL in the next run.
void Statement::reset() {
  if (stmt_) {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  failed_ = stmt_ == nullptr;
}

std::string Statement::text(int column) const {
  // The text is fetched before its byte count, because the fetch may convert the value and change
  // its length.
  const unsigned char* p = sqlite3_column_text(stmt_, column);
  return p ? std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(sqlite3_column_bytes(stmt_, column)))
           : std::string();
}

int64_t Statement::number(int column) const { return sqlite3_column_int64(stmt_, column); }

std::vector<uint8_t> Statement::blob(int column) const {
  const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(stmt_, column));
  int n = sqlite3_column_bytes(stmt_, column);
  return p ? std::vector<uint8_t>(p, p + n) : std::vector<uint8_t>();
}

bool Statement::isNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

// IMMEDIATE takes the write lock here, so waiting for another writer happens before any work is
// done.
Transaction::Transaction(Database& db) : db_(db) { begun_ = db_.exec("BEGIN IMMEDIATE"); }

Transaction::~Transaction() {
  if (begun_ && !done_) db_.exec("ROLLBACK");
}

bool Transaction::commit() {
  if (!begun_ || done_) return false;
  done_ = true;
  if (db_.exec("COMMIT")) return true;
  // A failed COMMIT can leave the transaction open, and done_ already keeps the destructor from
  // ending it.
  db_.exec("ROLLBACK");
  return false;
}

}  // namespace zv::system
