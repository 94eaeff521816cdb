// Connections, statements, failure classification and the find cursors.
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <future>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "common/event_report.h"
#include "common/logging_hook.h"
#include "common/settings/tables/providers.h"
#include "common/win_compat.h"
#include "platform/change_batch.h"
#include "platform/home.h"
#include "platform/look_ahead.h"
#include "providers/odbc/engine/odbc_engine.h"

namespace zv::odbc {

namespace {

constexpr auto kLockWait = std::chrono::seconds(10);
constexpr int kGuardedPauseMs = 2000;
// Prepared statements a connection keeps: the few texts a backend repeats.
constexpr size_t kKeptStatements = 32;

bool succeeded(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

struct Diagnostic {
  bool read = false;
  std::string state;
  int32_t native = 0;
  std::string message;
};

Diagnostic firstDiagnostic(SQLSMALLINT kind, SQLHANDLE handle) {
  Diagnostic d;
  SQLCHAR state[6] = {};
  SQLINTEGER native = 0;
  SQLCHAR message[512] = {};
  SQLSMALLINT length = 0;
  SQLRETURN rc = SQLGetDiagRec(kind, handle, 1, state, &native, message, sizeof message, &length);
  if (!succeeded(rc)) return d;
  d.read = true;
  d.state = reinterpret_cast<char*>(state);
  d.native = native;
  d.message = reinterpret_cast<char*>(message);
  return d;
}

}  // namespace

// One transaction on a one-writer database, shared by the backends of a
// batch on it, each in a library of its own: the connection of the backend
// that opened it, how many backends run in it, how many connections of the
// others use it and whether a statement in it failed. The last backend to
// finish ends it; once no other connection uses it either, release (of the
// opener's library) lets the connection go.
struct SharedTransaction {
  SQLHDBC dbc = SQL_NULL_HDBC;
  int users = 0;
  int borrowers = 0;
  bool ended = false;
  bool failed = false;
  void (*release)(SharedTransaction* shared) = nullptr;
};

namespace {

void giveBack(SharedTransaction* shared) {
  if (--shared->borrowers == 0 && shared->ended) shared->release(shared);
}

// Statements are kept prepared only where a commit or rollback keeps them.
bool preservesCursors(SQLHDBC dbc) {
  SQLUSMALLINT onCommit = SQL_CB_DELETE, onRollback = SQL_CB_DELETE;
  return succeeded(SQLGetInfo(dbc, SQL_CURSOR_COMMIT_BEHAVIOR, &onCommit, sizeof onCommit, nullptr)) &&
         succeeded(SQLGetInfo(dbc, SQL_CURSOR_ROLLBACK_BEHAVIOR, &onRollback, sizeof onRollback, nullptr)) &&
         onCommit == SQL_CB_PRESERVE && onRollback == SQL_CB_PRESERVE;
}

std::string hostProgramName() {
  char path[1024] = {};
  ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return {};
  std::string full(path, static_cast<size_t>(n));
  size_t slash = full.find_last_of("/\\");
  return slash == std::string::npos ? full : full.substr(slash + 1);
}

}  // namespace

Outcome ClassifyDiagnostic(std::string_view sqlState, int32_t nativeError) {
  // Duplicate key: SQL Server 2601/2627, MySQL 1062, SQLite's constraint
  // code 19 (reported under HY000).
  if (nativeError == 2601 || nativeError == 2627 || nativeError == 1062) return Outcome::AlreadyThere;
  if (sqlState == "HY000" && nativeError == 19) return Outcome::AlreadyThere;
  if (sqlState.starts_with("08")) return Outcome::ConnectionLost;
  // The MariaDB and MySQL clients report a server that went away or cannot
  // be reached under HY000, by their own numbers: can't connect (2002,
  // 2003), gone away (2006), lost (2013, 2055), read and write errors on
  // the connection (5013, 5014).
  switch (nativeError) {
    case 2002: case 2003: case 2006: case 2013: case 2055: case 5013: case 5014:
      return Outcome::ConnectionLost;
    default:
      return Outcome::Failed;
  }
}

// ---- Connection -------------------------------------------------------------

Connection::Connection(Engine& engine) : engine_(engine) {}

Connection::~Connection() {
  if (dbc_ != SQL_NULL_HDBC) close();
  if (env_ != SQL_NULL_HENV) SQLFreeHandle(SQL_HANDLE_ENV, env_);
}

bool Connection::open() {
  const ConnectionSettings& s = engine_.settings();
  if (s.connectionString.empty()) return false;
  switch (s.poolingMode) {
    case 1: case 2:
      SQLSetEnvAttr(SQL_NULL_HENV, SQL_ATTR_CONNECTION_POOLING, reinterpret_cast<SQLPOINTER>(SQL_CP_OFF), 0);
      break;
    case 3:
      SQLSetEnvAttr(SQL_NULL_HENV, SQL_ATTR_CONNECTION_POOLING, reinterpret_cast<SQLPOINTER>(SQL_CP_ONE_PER_DRIVER), 0);
      break;
    case 4:
      SQLSetEnvAttr(SQL_NULL_HENV, SQL_ATTR_CONNECTION_POOLING, reinterpret_cast<SQLPOINTER>(SQL_CP_ONE_PER_HENV), 0);
      break;
    default:
      break;
  }
  if (env_ == SQL_NULL_HENV) {
    if (!succeeded(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_))) {
      env_ = SQL_NULL_HENV;
      return false;
    }
    // The driver manager refuses connections on an environment without a
    // version, whichever the dialect.
    SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  }
  if (dbc_ != SQL_NULL_HDBC) close();
  if (!succeeded(SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_))) {
    dbc_ = SQL_NULL_HDBC;
    return false;
  }
  std::string shown = WithoutPassword(s.connectionString);
  char line[2048];
  std::snprintf(line, sizeof line, "ZV-IXXXX: Open DB Connection (DSN:%s; USER:%s)\n", shown.c_str(),
                s.userName.c_str());
  engine_.LogMessage(8, line);
  SQLSetConnectAttr(dbc_, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(5), 0);
  std::string text = s.connectionString;
  SQLRETURN rc = SQLDriverConnect(dbc_, nullptr, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS, nullptr, 0,
                                  nullptr, SQL_DRIVER_NOPROMPT);
  std::memset(text.data(), 0, text.size());
  if (succeeded(rc)) {
    connected_ = true;
    ++engine_.connectionsOpened_;
    keepsPrepared_ = preservesCursors(dbc_);
    return true;
  }
  engine_.reportCommandError(SQL_HANDLE_DBC, dbc_, rc, "SQLDriverConnect");
  SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
  dbc_ = SQL_NULL_HDBC;
  return false;
}

SQLHSTMT Connection::takePrepared(StatementKind kind, const std::string& text) {
  std::lock_guard<std::recursive_mutex> use(use_);
  for (auto it = prepared_.begin(); it != prepared_.end(); ++it) {
    if (it->kind != kind || it->text != text) continue;
    SQLHSTMT stmt = it->stmt;
    prepared_.erase(it);
    return stmt;
  }
  return SQL_NULL_HSTMT;
}

void Connection::keepPrepared(StatementKind kind, std::string text, SQLHSTMT stmt) {
  std::lock_guard<std::recursive_mutex> use(use_);
  if (!connected_ || !keepsPrepared_ || dbc_ == SQL_NULL_HDBC) {
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return;
  }
  if (prepared_.size() >= kKeptStatements) {
    SQLFreeHandle(SQL_HANDLE_STMT, prepared_.front().stmt);
    prepared_.erase(prepared_.begin());
  }
  prepared_.push_back({kind, std::move(text), stmt});
}

void Connection::freePrepared() {
  for (Prepared& p : prepared_) SQLFreeHandle(SQL_HANDLE_STMT, p.stmt);
  prepared_.clear();
}

void Connection::borrow(SharedTransaction* shared) {
  std::lock_guard<std::recursive_mutex> use(use_);
  if (dbc_ != SQL_NULL_HDBC) close();
  ++shared->borrowers;
  borrowed_ = shared;
  dbc_ = shared->dbc;
  connected_ = true;
  keepsPrepared_ = preservesCursors(dbc_);
}

void Connection::close() {
  std::lock_guard<std::recursive_mutex> use(use_);
  freePrepared();
  if (borrowed_ != nullptr) {
    giveBack(borrowed_);
    borrowed_ = nullptr;
    dbc_ = SQL_NULL_HDBC;
    connected_ = false;
    return;
  }
  if (dbc_ != SQL_NULL_HDBC) {
    if (connected_) SQLDisconnect(dbc_);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    dbc_ = SQL_NULL_HDBC;
  }
  engine_.Log(connected_ ? "ZV-IXXXX: Closed DB Connection" : "ZV-IXXXX: Closed DB Connection, but it was already closed.");
  connected_ = false;
}

// ---- Statement ----------------------------------------------------------------

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    reset();
    stmt_ = other.stmt_;
    row_ = other.row_;
    other.row_ = nullptr;
    connection_ = std::move(other.connection_);
    reusable_ = other.reusable_;
    kind_ = other.kind_;
    text_ = std::move(other.text_);
    bound_ = std::move(other.bound_);
    integers_ = std::move(other.integers_);
    lengths_ = std::move(other.lengths_);
    other.stmt_ = SQL_NULL_HSTMT;
  }
  return *this;
}

void Statement::reset() {
  if (stmt_ != SQL_NULL_HSTMT) {
    std::lock_guard<std::recursive_mutex> use(connection_->useLock());
    // Closed and unbound before the bound texts go; kept prepared when it ran.
    SQLFreeStmt(stmt_, SQL_CLOSE);
    if (reusable_ && succeeded(SQLFreeStmt(stmt_, SQL_RESET_PARAMS)))
      connection_->keepPrepared(kind_, std::move(text_), stmt_);
    else
      SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
    stmt_ = SQL_NULL_HSTMT;
  }
  row_ = nullptr;
  reusable_ = false;
  text_.clear();
  connection_.reset();
  bound_.clear();
  integers_.clear();
  lengths_.clear();
}

// ---- Engine ------------------------------------------------------------------------

Engine::Engine(std::string areaKey) : areaKey_(std::move(areaKey)) {}

void Engine::Load(const PasswordDecryptor& decrypt) {
  std::call_once(loaded_, [&] {
    // The installation's data sources, before the driver manager's first use.
    zv::home::useOdbcSystemFolder();
    settings_ = ReadConnectionSettings(areaKey_, decrypt);
    firstFailureReported_ = false;
    if (settings_.shared()) {
      ConnectionPtr connection = Acquire();
      (void)connection;
    }
  });
}

void Engine::Unload() {
  std::unique_lock<std::timed_mutex> guard(lock_, kLockWait);
  if (shared_) {
    shared_->close();
    shared_.reset();
  }
}

int Engine::SetLoggingFunction(intptr_t context1, ZvLoggingCallback callback, intptr_t context2, intptr_t context3) {
  return logging_.SetLoggingFunction(context1, callback, context2, context3);
}

int Engine::LogMessage(int level, const std::string& text) { return logging_.LogMessage(level, text.c_str()); }

void Engine::Log(const char* format, ...) {
  char line[2300];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(line, sizeof line - 2, format, args);
  va_end(args);
  if (n < 0) return;
  size_t length = std::strlen(line);
  line[length] = '\n';
  line[length + 1] = '\0';
  LogMessage(9, line);
}

bool Engine::openGuarded(Connection& connection) {
  if (!settings_.shared() || settings_.recoveryMode != 1) return connection.open();
  if (connectInProgress_) return false;
  connectInProgress_ = true;
  bool ok = connection.open();
  if (!ok) {
    SleepWithMessageLoop(kGuardedPauseMs);
    Log("ZV-IXXXX: Timeout occurred Opening DB Connection");
  }
  connectInProgress_ = false;
  return ok;
}

namespace {

struct OpenedTransaction : SharedTransaction {
  ConnectionPtr connection;
};

void releaseOpened(SharedTransaction* shared) { delete static_cast<OpenedTransaction*>(shared); }

}  // namespace

// Held edits of one statement text (one table, the same columns set and
// matched), as written together.
struct HeldEdits {
  const TableShape* shape = nullptr;
  Sql sql;  // the text, and which of its markers are integers
  // The SET list and WHERE clause of the text (their values unused): the
  // set's markers come first among each edit's values.
  Sql set;
  Sql where;
  std::vector<std::vector<std::string>> sets;  // each edit's bound values, in order
  bool mayJoin = false;      // see Engine::joinableTable
  bool joinRefused = false;  // the server refused a joined UPDATE of them
};

namespace {

// Held edits written on another thread while this one goes on: whether
// they were written, and whether the server refused a joined UPDATE.
struct EditsWritten {
  bool written = false;
  bool joinRefused = false;
};

// The connections of this thread's change batch, one an engine, each running
// the batch's statements as one transaction (over a one-writer database, the
// one transaction of every backend on it). A statement that fails in it
// fails the batch: its end rolls everything back.
struct BatchConnection {
  Engine* engine = nullptr;
  ConnectionPtr connection;
  // Where the database lets one connection write at a time: the name under
  // which the batch's backends of it share one transaction, on the opener's
  // connection.
  std::string database;
  SharedTransaction* shared = nullptr;
  bool failed = false;
  // Added rows of one table not written yet, in the order of their adds.
  const TableShape* heldShape = nullptr;
  std::vector<std::vector<InsertValue>> heldRows;
  // The markers one statement of the database carries at most.
  size_t markers = 999;
  // Where the server takes arrays of parameter sets: the edits of one
  // statement text not run yet (the text, then each edit's bound values, in
  // the order of the edits), of one table. Only adds or only edits are
  // held at a time.
  bool holdsEdits = false;
  const TableShape* editShape = nullptr;
  Sql editSql;
  // The SET list and WHERE clause of the held edits' text (their values
  // unused): the set's markers come first among each edit's values.
  Sql editSet;
  Sql editWhere;
  std::vector<std::vector<std::string>> heldEdits;
  // Tables whose held edits may go as one joined UPDATE (see joinedEdits),
  // as the server answered once a batch; false everywhere once the server
  // refused such a statement.
  std::vector<std::pair<std::string, bool>> joinable;
  bool joinRefused = false;
  // Held edits being written by another thread on the connection (it holds
  // the connection's lock meanwhile); settled before anything else of the
  // batch is done or asked, but holding more edits.
  std::future<EditsWritten> writing;
};

std::vector<BatchConnection>& batchConnections() {
  thread_local std::vector<BatchConnection> held;
  return held;
}

BatchConnection* batchEntryOf(const void* engine) {
  for (BatchConnection& b : batchConnections())
    if (b.engine == engine) return &b;
  return nullptr;
}

bool hasFailed(const BatchConnection& b) { return b.failed || (b.shared != nullptr && b.shared->failed); }

void markFailed(BatchConnection& b) {
  b.failed = true;
  if (b.shared != nullptr) b.shared->failed = true;
}

// Waits for the edits being written on another thread: a refusal fails the
// batch, and what it holds since is then not written (it all goes back).
void settle(BatchConnection& b) {
  if (!b.writing.valid()) return;
  const EditsWritten done = b.writing.get();
  if (done.joinRefused) b.joinRefused = true;
  if (done.written) return;
  markFailed(b);
  b.heldEdits.clear();
}

bool endTransaction(Connection& connection, bool commit) {
  std::lock_guard<std::recursive_mutex> use(connection.useLock());
  return connection.connected() &&
         succeeded(SQLEndTran(SQL_HANDLE_DBC, connection.handle(), commit ? SQL_COMMIT : SQL_ROLLBACK));
}

// Commits or rolls back the engine's transaction and lets its connection go;
// false when a commit was asked for and did not happen.
bool finishBatchConnection(void* context, bool commit) {
  std::vector<BatchConnection>& held = batchConnections();
  auto found = std::find_if(held.begin(), held.end(), [&](const BatchConnection& b) { return b.engine == context; });
  if (found == held.end()) return true;
  settle(*found);
  if (commit && !hasFailed(*found) && found->connection &&
      !static_cast<Engine*>(context)->WriteHeldRows(found->connection))
    markFailed(*found);
  ConnectionPtr connection = std::move(found->connection);
  const bool failed = hasFailed(*found);
  SharedTransaction* shared = found->shared;
  held.erase(found);
  if (shared != nullptr) {
    // A borrowed connection no cursor holds gives the transaction back here.
    connection.reset();
    if (--shared->users > 0) return !commit || !failed;
    const bool committed = commit && !shared->failed && succeeded(SQLEndTran(SQL_HANDLE_DBC, shared->dbc, SQL_COMMIT));
    if (!committed) SQLEndTran(SQL_HANDLE_DBC, shared->dbc, SQL_ROLLBACK);
    shared->ended = true;
    if (shared->borrowers == 0) shared->release(shared);
    return committed || !commit;
  }
  if (!connection) return true;
  const bool committed = commit && !failed && endTransaction(*connection, true);
  if (!committed) endTransaction(*connection, false);
  return committed || !commit;
}

// Writes the held rows before any store of the batch commits; false when
// the engine's part of the batch failed.
bool prepareBatchConnection(void* context) {
  BatchConnection* b = batchEntryOf(context);
  if (b == nullptr || !b->connection) return true;
  settle(*b);
  if (!hasFailed(*b) && !static_cast<Engine*>(context)->WriteHeldRows(b->connection)) markFailed(*b);
  return !hasFailed(*b);
}

// Before another program runs (every resource), or before another backend of
// the batch writes to the same one-writer database: what the batch wrote so
// far is committed, and the batch goes on in a new transaction. A failed
// batch is rolled back and stays failed.
bool commitSoFar(void* context, const char* resource) {
  BatchConnection* b = batchEntryOf(context);
  if (b == nullptr || !b->connection) return true;
  if (resource != nullptr && b->database != resource) return true;
  settle(*b);
  if (!hasFailed(*b) && !static_cast<Engine*>(context)->WriteHeldRows(b->connection)) markFailed(*b);
  // The other backend goes on in the same transaction.
  if (resource != nullptr && b->shared != nullptr) return !hasFailed(*b);
  if (hasFailed(*b)) {
    endTransaction(*b->connection, false);
    return false;
  }
  if (endTransaction(*b->connection, true)) return true;
  endTransaction(*b->connection, false);
  markFailed(*b);
  return false;
}

// SQLite lets one connection write at a time: the backends of a batch over
// one database file run in one transaction on one connection.
bool writesOneAtATime(SQLHDBC dbc) {
  char name[64] = {};
  SQLSMALLINT length = 0;
  if (!succeeded(SQLGetInfo(dbc, SQL_DBMS_NAME, name, sizeof name, &length))) return true;
  return strncasecmp(name, "SQLite", 6) == 0;
}

// The markers one statement may carry: SQLite takes 999 at the least, SQL
// Server 2,100, MySQL and MariaDB 65,535 (a fraction keeps the text small).
bool isMySqlServer(SQLHDBC dbc) {
  char name[64] = {};
  SQLSMALLINT length = 0;
  if (!succeeded(SQLGetInfo(dbc, SQL_DBMS_NAME, name, sizeof name, &length))) return false;
  return strncasecmp(name, "MariaDB", 7) == 0 || strncasecmp(name, "MySQL", 5) == 0;
}

size_t markersPerStatement(SQLHDBC dbc) {
  char name[64] = {};
  SQLSMALLINT length = 0;
  if (!succeeded(SQLGetInfo(dbc, SQL_DBMS_NAME, name, sizeof name, &length))) return 999;
  if (isMySqlServer(dbc)) return 16000;
  if (strncasecmp(name, "SQLite", 6) == 0) return 999;
  return 2000;
}

// Edits sent in one execution at most.
constexpr size_t kEditsPerExecution = 2000;
// Held edits that start a write on another thread once the one before is
// done (at most kEditsPerExecution wait for it).
constexpr size_t kEditsWrittenAside = 250;

// Whether the driver runs one prepared statement over an array of parameter
// sets in one exchange: the MariaDB and MySQL servers do; SQLite runs in
// the process, where one edit at a time costs no round trip.
bool takesParameterArrays(SQLHDBC dbc) {
  SQLUINTEGER arrays = 0;
  return isMySqlServer(dbc) &&
         succeeded(SQLGetInfo(dbc, SQL_PARAM_ARRAY_ROW_COUNTS, &arrays, sizeof arrays, nullptr)) && arrays != 0;
}

// A statement of the batch's transaction failed (a duplicate key is an
// answer, not a failure).
void noteBatchOutcome(const ConnectionPtr& connection, Outcome outcome) {
  if (outcome != Outcome::Failed && outcome != Outcome::ConnectionLost) return;
  for (BatchConnection& b : batchConnections())
    if (b.connection == connection) markFailed(b);
}

BatchConnection* batchEntryOn(const Engine* engine, const ConnectionPtr& connection) {
  if (!connection) return nullptr;
  for (BatchConnection& b : batchConnections())
    if (b.engine == engine && b.connection == connection) return &b;
  return nullptr;
}

// Whether text is printable ASCII alone.
bool plainText(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
}

std::string_view withoutTrailingBlanks(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// Whether the database could count a stored text equal to the asked one
// (plain and without trailing blanks). Printable ASCII alone is taken as the
// MySQL, MariaDB and SQLite collations compare it (letters in any case,
// trailing blanks ignored) and a longer stored text as cut to its column;
// anything else could be equal.
bool couldBeEqual(std::string_view stored, std::string_view asked) {
  if (stored.size() < asked.size()) return !plainText(stored);
  if (strncasecmp(stored.data(), asked.data(), asked.size()) == 0) return true;
  return !plainText(stored);
}

// Whether a held row could be among the rows the read finds.
bool heldRowCouldMatch(const BatchConnection& b, const TableRead& read, Dialect dialect) {
  if (b.heldRows.empty()) return false;
  if (std::strcmp(b.heldShape->table, read.shape.table) != 0) return false;
  if (dialect != Dialect::MySql || read.where.equals.empty() || !IsOnlyEquals(read.where)) return true;
  // Each term's place in the held rows and its text as compared; a column
  // they lack or a text other than plain could match anything.
  const std::vector<const char*>& columns = b.heldShape->columns;
  std::vector<size_t> places;
  std::vector<std::string_view> asked;
  for (const Sql::Equal& e : read.where.equals) {
    auto at = std::find_if(columns.begin(), columns.end(), [&](const char* c) { return std::strcmp(c, e.column) == 0; });
    if (at == columns.end() || (e.isText && !plainText(e.text))) return true;
    places.push_back(static_cast<size_t>(at - columns.begin()));
    asked.push_back(withoutTrailingBlanks(e.text));
  }
  for (const std::vector<InsertValue>& row : b.heldRows) {
    bool couldMatch = true;
    for (size_t t = 0; t < places.size() && couldMatch; ++t) {
      const Sql::Equal& e = read.where.equals[t];
      if (places[t] >= row.size() || row[places[t]].isText != e.isText) break;
      const InsertValue& value = row[places[t]];
      couldMatch = e.isText ? couldBeEqual(value.text, asked[t]) : value.number == e.number;
    }
    if (couldMatch) return true;
  }
  return false;
}

// Whether a statement must wait for what the batch holds: any statement but
// a read, a read of a table an edit is held for, a read a held row could be
// among the rows of.
bool heldNeededBy(const BatchConnection& b, const TableRead* read, Dialect dialect) {
  if (!b.heldEdits.empty() && (read == nullptr || std::strcmp(b.editShape->table, read->shape.table) == 0))
    return true;
  return !b.heldRows.empty() && (read == nullptr || heldRowCouldMatch(b, *read, dialect));
}

// ---- held edits as one joined UPDATE ----------------------------------------

// A text as the collations compare plain text: letters in any case,
// trailing blanks ignored.
std::string comparedForm(std::string_view text) {
  std::string form(withoutTrailingBlanks(text));
  for (char& c : form) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return form;
}

// The longest value a joined UPDATE carries (its table's text columns hold
// far more).
constexpr size_t kLongestJoinedValue = 4096;

// One term of a SET list or WHERE clause, its column named by a copy.
struct Term {
  std::string column;
  bool isText = true;
  std::string text;
  int32_t number = 0;
};

// A whole decimal integer of 32 bits.
bool readInteger(std::string_view text, int32_t& value) {
  const size_t from = !text.empty() && text[0] == '-' ? 1 : 0;
  if (text.size() == from || text.size() > 11 ||
      !std::all_of(text.begin() + from, text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  const long long number = std::strtoll(std::string(text).c_str(), nullptr, 10);
  if (number < INT32_MIN || number > INT32_MAX) return false;
  value = static_cast<int32_t>(number);
  return true;
}

// The terms of a SET list made by AddSetText and AddSetInteger.
bool readSetList(const Sql& list, std::vector<Term>& terms) {
  std::string_view text = list.text;
  size_t param = 0;
  while (!text.empty()) {
    const size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    const size_t equals = item.find('=');
    if (equals == 0 || equals == std::string_view::npos) return false;
    Term term;
    term.column = item.substr(0, equals);
    const std::string_view value = item.substr(equals + 1);
    const bool name = std::all_of(term.column.begin(), term.column.end(), [](char c) {
      return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
    if (!name) return false;
    if (value == "?") {
      if (param >= list.params.size()) return false;
      term.text = list.params[param++];
    } else {
      if (!readInteger(value, term.number)) return false;
      term.isText = false;
    }
    terms.push_back(std::move(term));
  }
  return param == list.params.size();
}

// The held edits [from, from+count) of one text as one UPDATE of the table
// joined to a table of their values; none where that could change other
// rows, or the same rows otherwise, than the edits run one after another.
// It changes the same rows only where no row could match two of the edits
// and no row an edit makes could match a later one: the clause must be
// equality terms alone and every value plain text, compared as the
// collations compare it. (The table must have no unique key an edit could
// meet and no trigger: see Engine::joinableTable.)
std::optional<Sql> joinedEdits(const TableShape& shape, const Sql& set, const Sql& where,
                               const std::vector<std::vector<std::string>>& sets, size_t from, size_t count) {
  std::vector<Term> setTerms;
  if (count == 0 || !where.numbers.empty() || !set.numbers.empty() || where.equals.empty() || !IsOnlyEquals(where) ||
      !readSetList(set, setTerms) ||
      std::any_of(setTerms.begin(), setTerms.end(), [](const Term& t) { return strcasecmp(t.column.c_str(), "ID") == 0; }))
    return std::nullopt;
  const size_t setParams = set.params.size();
  const size_t params = setParams + where.params.size();
  // Each WHERE term: its place among an edit's values (text) and where an
  // edit's SET list puts its column (the value a changed row then has).
  struct WhereTerm {
    const Sql::Equal* equal;
    size_t value = 0;           // text terms: the place of its marker
    const Term* setBy = nullptr;
    size_t setValue = 0;        // setBy a marker: the place of its value
  };
  std::vector<WhereTerm> terms;
  size_t whereText = 0;
  for (const Sql::Equal& e : where.equals) {
    WhereTerm term{&e};
    if (e.isText) term.value = setParams + whereText++;
    size_t marker = 0;
    for (const Term& t : setTerms) {
      if (strcasecmp(t.column.c_str(), e.column) == 0) {
        // A column set other than as its term compares is not followed.
        if (t.isText != e.isText) return std::nullopt;
        term.setBy = &t;
        term.setValue = marker;
      }
      if (t.isText) ++marker;
    }
    terms.push_back(term);
  }
  if (whereText != where.params.size()) return std::nullopt;
  const auto keyOf = [&](const std::vector<std::string>& values, bool afterEdit) {
    std::string key;
    for (const WhereTerm& t : terms) {
      if (afterEdit && t.setBy != nullptr)
        key += t.setBy->isText ? comparedForm(values[t.setValue]) : "#" + std::to_string(t.setBy->number);
      else
        key += t.equal->isText ? comparedForm(values[t.value]) : "#" + std::to_string(t.equal->number);
      key += '\0';
    }
    return key;
  };
  std::unordered_map<std::string, size_t> lastMatching;  // a clause's key: the last edit with it
  for (size_t r = from; r < from + count; ++r) {
    if (sets[r].size() != params || !std::all_of(sets[r].begin(), sets[r].end(), [](const std::string& value) {
          return value.size() <= kLongestJoinedValue && plainText(value);
        }))
      return std::nullopt;
    if (!lastMatching.emplace(keyOf(sets[r], false), r).second) return std::nullopt;
  }
  for (size_t r = from; r < from + count; ++r) {
    auto later = lastMatching.find(keyOf(sets[r], true));
    if (later != lastMatching.end() && later->second > r) return std::nullopt;
  }
  // Plain text in the ASCII character set: each comparison and each column
  // set takes the column's own, as a value bound to the column does.
  const auto valueName = [](size_t place) { return "CONVERT(zv_v.zv_" + std::to_string(place + 1) + " USING ascii)"; };
  // The values go as one bound JSON array of the edits' arrays, read back
  // by a table of text columns: one marker, one text whatever the count.
  std::string values = "[";
  for (size_t r = from; r < from + count; ++r) {
    values += r == from ? "[" : ",[";
    for (size_t i = 0; i < params; ++i) {
      if (i) values += ',';
      values += '"';
      for (char c : sets[r][i]) {
        if (c == '"' || c == '\\') values += '\\';
        values += c;
      }
      values += '"';
    }
    values += ']';
  }
  values += ']';
  Sql sql;
  sql.append("UPDATE ").append(shape.table).append(" AS zv_t JOIN JSON_TABLE(").bind(values);
  sql.append(",'$[*]' COLUMNS (");
  for (size_t i = 0; i < params; ++i)
    sql.append(i ? "," : "").append("zv_" + std::to_string(i + 1) + " TEXT PATH '$[" + std::to_string(i) + "]'");
  sql.append(")) AS zv_v ON ");
  for (size_t t = 0; t < terms.size(); ++t) {
    const Sql::Equal& e = *terms[t].equal;
    const std::string column = std::string("zv_t.") + e.column;
    if (t) sql.append(" AND ");
    if (e.isText) {
      sql.append("(" + column + "=" + valueName(terms[t].value) + ")");
    } else {
      // As AddWhereInteger has it: a NULL reads as 0.
      sql.append("(" + column + "=" + std::to_string(e.number));
      if (e.number == 0) sql.append(" OR " + column + " IS NULL");
      sql.append(")");
    }
  }
  sql.append(" SET ");
  size_t marker = 0;
  for (size_t t = 0; t < setTerms.size(); ++t) {
    sql.append(t ? "," : "").append("zv_t." + setTerms[t].column + "=");
    sql.append(setTerms[t].isText ? valueName(marker++) : std::to_string(setTerms[t].number));
  }
  return sql;
}

}  // namespace

ConnectionPtr Engine::batchConnection() {
  if (BatchConnection* b = batchEntryOf(this)) {
    if (!b->database.empty()) zv::batch::Claim(this, b->database.c_str());
    return b->connection;
  }
  if (!zv::batch::Join(zv::batch::Participant{this, finishBatchConnection, commitSoFar, prepareBatchConnection})) return nullptr;
  // Asked once a batch: without a transaction of its own the batch's
  // statements run as they always do.
  auto connection = std::make_shared<Connection>(*this);
  BatchConnection entry;
  entry.engine = this;
  const std::string database = "odbc:" + settings_.connectionString;
  if (auto* shared = static_cast<SharedTransaction*>(zv::batch::Shared(database.c_str()))) {
    // Another backend's transaction on the same one-writer database.
    connection->borrow(shared);
    ++shared->users;
    entry.shared = shared;
    entry.database = database;
  } else if (!connection->open() ||
             !succeeded(SQLSetConnectAttr(connection->handle(), SQL_ATTR_AUTOCOMMIT,
                                          reinterpret_cast<SQLPOINTER>(static_cast<uintptr_t>(SQL_AUTOCOMMIT_OFF)),
                                          0))) {
    connection.reset();
  } else if (writesOneAtATime(connection->handle())) {
    auto* opened = new OpenedTransaction;
    opened->dbc = connection->handle();
    opened->users = 1;
    opened->release = releaseOpened;
    opened->connection = connection;
    entry.shared = opened;
    entry.database = database;
    zv::batch::Share(database.c_str(), opened);
  }
  entry.connection = connection;
  if (connection) {
    entry.markers = markersPerStatement(connection->handle());
    entry.holdsEdits = takesParameterArrays(connection->handle());
  }
  const bool claims = !entry.database.empty();
  batchConnections().push_back(std::move(entry));
  if (claims) zv::batch::Claim(this, database.c_str());
  return connection;
}

ConnectionPtr Engine::Acquire() {
  if (settings_.connectionString.empty()) return nullptr;
  // A batch's statements run on a connection of its own, as one transaction.
  if (zv::batch::IsOpen()) {
    if (ConnectionPtr connection = batchConnection()) return connection;
  }
  if (!settings_.shared()) {
    auto connection = std::make_shared<Connection>(*this);
    return connection->open() ? connection : nullptr;
  }
  std::unique_lock<std::timed_mutex> guard(lock_, kLockWait);
  if (!guard.owns_lock()) return nullptr;
  if (!shared_ || !shared_->connected()) {
    auto connection = std::make_shared<Connection>(*this);
    if (!openGuarded(*connection)) return nullptr;
    shared_ = connection;
  }
  return shared_;
}

void Engine::GiveUpShared(const ConnectionPtr& broken) {
  std::unique_lock<std::timed_mutex> guard(lock_, kLockWait);
  if (guard.owns_lock() && shared_ == broken) shared_.reset();
}

void Engine::reportFailure(const std::string& message, const std::string& command, bool diagnosticRead) {
  const uint32_t status = zv::settings::readNumber(zv::settings::providers::EventLogStatus);
  if (status == 0) return;
  std::string text = "FAILURE: (" + command + "), ";
  if (diagnosticRead) text += "Module: " + hostProgramName() + "; Error: " + message + "\n";
  else text += "SQLGetDiagRec failed to retrieve error info\n";
  if (text.size() > 2047) text.resize(2047);
  if (status == 1) {
    std::lock_guard<std::mutex> guard(logLock_);
    if (firstFailureReported_) return;
    firstFailureReported_ = true;
  }
  ReportEventLog(EVENTLOG_ERROR_TYPE_CODE, "Zelvane", "", ZV_EVENT_GENERAL, text.c_str());
}

void Engine::reportCommandError(SQLSMALLINT kind, SQLHANDLE handle, SQLRETURN rc, const char* command) {
  if (rc == SQL_NO_DATA || (rc != SQL_ERROR && rc != SQL_SUCCESS_WITH_INFO)) return;
  Diagnostic d = firstDiagnostic(kind, handle);
  reportFailure(d.message, command, d.read);
  if (d.message.empty())
    Log("ZV-IXXXX: Database Command (%s) Failed; Error: %ld; Native Error: %ld", command, static_cast<long>(rc),
        static_cast<long>(d.native));
  else
    Log("ZV-IXXXX: Database Command (%s) Failed; Error: %ld; Native Error: %ld, %s", command, static_cast<long>(rc),
        static_cast<long>(d.native), d.message.c_str());
}

void Engine::setStatementKind(SQLHSTMT stmt, StatementKind kind) {
  bool mysql = dialect() == Dialect::MySql;
  SQLULEN cursor = SQL_CURSOR_FORWARD_ONLY;
  SQLULEN concurrency = mysql ? SQL_CONCUR_VALUES : SQL_CONCUR_READ_ONLY;
  switch (kind) {
    case StatementKind::Write: cursor = mysql ? SQL_CURSOR_KEYSET_DRIVEN : SQL_CURSOR_FORWARD_ONLY; break;
    case StatementKind::SingleRow: cursor = mysql ? SQL_CURSOR_FORWARD_ONLY : SQL_CURSOR_KEYSET_DRIVEN; break;
    case StatementKind::Scrolling: cursor = SQL_CURSOR_KEYSET_DRIVEN; break;
    case StatementKind::Execute: cursor = SQL_CURSOR_KEYSET_DRIVEN; concurrency = SQL_CONCUR_VALUES; break;
  }
  // A driver without the cursor type picks the nearest one itself.
  SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(cursor), 0);
  SQLSetStmtAttr(stmt, SQL_ATTR_CONCURRENCY, reinterpret_cast<SQLPOINTER>(concurrency), 0);
}

Outcome Engine::checkStatementResult(Statement& stmt, SQLRETURN rc, const Sql& sql) {
  if (rc == SQL_NO_DATA) return Outcome::NoData;
  if (rc != SQL_ERROR) return Outcome::Failed;
  Log("ZV-IXXXX: Getting error details.");
  Diagnostic d = firstDiagnostic(SQL_HANDLE_STMT, stmt.handle());
  if (!d.read) {
    Log("ZV-IXXXX: SQLGetDiagRec failed. nativeerror %ld", 0L);
    return Outcome::Failed;
  }
  Outcome outcome = ClassifyDiagnostic(d.state, d.native);
  if (outcome == Outcome::AlreadyThere) return outcome;
  if (outcome == Outcome::ConnectionLost) {
    reportFailure(d.message, sql.text, true);
    Log("ZV-IXXXX: Database Connection connection closed due to error. %ld %s", static_cast<long>(d.native),
        d.message.c_str());
  }
  if (!d.message.empty())
    Log("ZV-IXXXX: Database Connection Failed, Native Error: %ld; Connection Error: %s; Action: Connection Closed.",
        static_cast<long>(d.native), d.message.c_str());
  else
    Log("ZV-IXXXX: Database Connection Failed: %ld. Connection Closed.", static_cast<long>(d.native));
  return outcome;
}

Outcome Engine::Run(const ConnectionPtr& connection, StatementKind kind, const Sql& sql, Statement& stmt,
                    const TableRead* read) {
  stmt.reset();
  if (!connection) return Outcome::Failed;
  if (zv::batch::IsOpen()) {
    if (BatchConnection* b = batchEntryOn(this, connection)) {
      settle(*b);
      if (heldNeededBy(*b, read, dialect()) && !WriteHeldRows(connection)) markFailed(*b);
    }
  }
  Outcome outcome = runLocked(connection, kind, sql, stmt);
  if (zv::batch::IsOpen()) noteBatchOutcome(connection, outcome);
  // Only a lost connection is given up, once its lock is let go; a bad
  // statement leaves it usable.
  if (outcome == Outcome::ConnectionLost && settings_.shared()) GiveUpShared(connection);
  return outcome;
}

Outcome Engine::runLocked(const ConnectionPtr& connection, StatementKind kind, const Sql& sql, Statement& stmt) {
  std::lock_guard<std::recursive_mutex> use(connection->useLock());
  // A text run before on this connection is executed again as prepared then
  // (one round trip less on a server); a new one is prepared once.
  SQLHSTMT handle = connection->takePrepared(kind, sql.text);
  const bool prepared = handle != SQL_NULL_HSTMT;
  SQLRETURN rc = SQL_SUCCESS;
  if (!prepared) {
    rc = SQLAllocHandle(SQL_HANDLE_STMT, connection->handle(), &handle);
    if (!succeeded(rc)) {
      reportCommandError(SQL_HANDLE_DBC, connection->handle(), rc, "SQLAllocHandle");
      return Outcome::ConnectionLost;
    }
    setStatementKind(handle, kind);
  }
  stmt.stmt_ = handle;
  stmt.connection_ = connection;
  stmt.kind_ = kind;
  stmt.bound_ = sql.params;
  stmt.lengths_.resize(sql.params.size());
  stmt.integers_.assign(sql.numbers.size(), 0);
  auto number = sql.numbers.begin();
  for (size_t i = 0; i < stmt.bound_.size(); ++i) {
    std::string& value = stmt.bound_[i];
    if (number != sql.numbers.end() && *number == i) {
      SQLINTEGER& integer = stmt.integers_[static_cast<size_t>(number - sql.numbers.begin())];
      integer = static_cast<SQLINTEGER>(std::strtol(value.c_str(), nullptr, 10));
      stmt.lengths_[i] = 0;
      rc = SQLBindParameter(handle, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0,
                            0, &integer, 0, &stmt.lengths_[i]);
      ++number;
    } else {
      stmt.lengths_[i] = static_cast<SQLLEN>(value.size());
      rc = SQLBindParameter(handle, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                            value.empty() ? 1 : value.size(), 0, value.data(), static_cast<SQLLEN>(value.size()),
                            &stmt.lengths_[i]);
    }
    if (!succeeded(rc)) {
      reportCommandError(SQL_HANDLE_STMT, handle, rc, "SQLBindParameter");
      stmt.reset();
      return Outcome::Failed;
    }
  }
  std::string text = sql.text;
  if (!prepared) {
    rc = SQLPrepare(handle, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS);
    if (succeeded(rc)) ++statementsPrepared_;
  }
  if (succeeded(rc)) rc = SQLExecute(handle);
  // Kept for the text once it ran (a duplicate key leaves it as usable).
  if (succeeded(rc) || rc == SQL_NO_DATA) {
    stmt.reusable_ = true;
    stmt.text_ = sql.text;
  }
  if (succeeded(rc)) {
    // A searched UPDATE or DELETE that touched no row is "no data", whether
    // or not the driver says so itself.
    if (text.starts_with("UPDATE ") || text.starts_with("DELETE ")) {
      SQLLEN rows = -1;
      if (succeeded(SQLRowCount(handle, &rows)) && rows == 0) {
        stmt.reset();
        return Outcome::NoData;
      }
    }
    return Outcome::Success;
  }
  Outcome outcome = checkStatementResult(stmt, rc, sql);
  if (outcome == Outcome::AlreadyThere) {
    stmt.reusable_ = true;
    stmt.text_ = sql.text;
  } else {
    stmt.reset();
  }
  return outcome;
}

Outcome Engine::Insert(const ConnectionPtr& connection, const TableShape& shape, std::vector<InsertValue> values) {
  NoteAdd();
  BatchConnection* b = zv::batch::IsOpen() ? batchEntryOn(this, connection) : nullptr;
  if (b != nullptr) settle(*b);
  // Rows of one table at a time are held, in the order of their adds, and
  // after the edits before them.
  if (b != nullptr && !hasFailed(*b) &&
      ((!b->heldRows.empty() && b->heldShape != &shape) || !b->heldEdits.empty()) && !WriteHeldRows(connection))
    markFailed(*b);
  if (b == nullptr || hasFailed(*b)) {
    Statement stmt;
    return Run(connection, StatementKind::Write, InsertStatement(shape, values), stmt);
  }
  b->heldShape = &shape;
  b->heldRows.push_back(std::move(values));
  // Whatever the count, the answer is the same: a refusal is the commit's.
  if (b->heldRows.size() >= RowsPerInsert(shape, b->markers) && !WriteHeldRows(connection)) markFailed(*b);
  return Outcome::Success;
}

Outcome Engine::Update(const ConnectionPtr& connection, const TableShape& shape, const Sql& set, const Sql& where) {
  const Sql sql = UpdateStatement(shape, set, where);
  BatchConnection* b = zv::batch::IsOpen() ? batchEntryOn(this, connection) : nullptr;
  if (b != nullptr && b->holdsEdits && !hasFailed(*b)) {
    // Edits of one text at a time are held, after what was held before them.
    const bool sameText = !b->heldEdits.empty() && b->editSql.text == sql.text && b->editSql.numbers == sql.numbers;
    if ((!b->heldRows.empty() || (!b->heldEdits.empty() && !sameText)) && !WriteHeldRows(connection)) markFailed(*b);
  }
  if (b == nullptr || !b->holdsEdits || hasFailed(*b)) {
    Statement stmt;
    return Run(connection, StatementKind::Write, sql, stmt);
  }
  if (b->heldEdits.empty()) {
    b->editShape = &shape;
    b->editSql.text = sql.text;
    b->editSql.numbers = sql.numbers;
    b->editSet = set;
    b->editWhere = where;
  }
  b->heldEdits.push_back(sql.params);
  // As for a held add, a refusal is the commit's. The edits are written on
  // another thread while this one goes on (the connection's lock keeps any
  // other use of it until they are written), after the edits before them:
  // as many as were held while those were written.
  const size_t held = b->heldEdits.size();
  if (held < kEditsWrittenAside ||
      (held < kEditsPerExecution && b->writing.valid() &&
       b->writing.wait_for(std::chrono::seconds(0)) != std::future_status::ready))
    return Outcome::Success;
  settle(*b);
  if (hasFailed(*b)) return Outcome::Success;
  auto edits = std::make_shared<HeldEdits>(takeHeldEdits(connection));
  try {
    b->writing = std::async(std::launch::async, [this, connection, edits] {
      EditsWritten done;
      try {
        done.written = writeHeldEdits(connection, *edits);
      } catch (...) {
        done.written = false;
      }
      done.joinRefused = edits->joinRefused;
      return done;
    });
  } catch (const std::system_error&) {
    // No thread to be had: written here.
    if (!writeHeldEdits(connection, *edits)) markFailed(*b);
    if (edits->joinRefused) b->joinRefused = true;
  }
  return Outcome::Success;
}

HeldEdits Engine::takeHeldEdits(const ConnectionPtr& connection) {
  BatchConnection* b = batchEntryOn(this, connection);
  HeldEdits edits;
  if (b == nullptr || b->heldEdits.empty()) return edits;
  edits.shape = b->editShape;
  edits.sql.text = b->editSql.text;
  edits.sql.numbers = b->editSql.numbers;
  edits.set = b->editSet;
  edits.where = b->editWhere;
  edits.sets = std::move(b->heldEdits);
  b->heldEdits.clear();
  edits.mayJoin = edits.sets.size() > 1 && joinableTable(connection, *edits.shape);
  return edits;
}

bool Engine::HoldsEditsOn(const ConnectionPtr& connection) const {
  if (!zv::batch::IsOpen()) return false;
  const BatchConnection* b = batchEntryOn(this, connection);
  return b != nullptr && b->holdsEdits;
}

bool Engine::WriteHeldRows(const ConnectionPtr& connection) {
  BatchConnection* b = batchEntryOn(this, connection);
  if (b == nullptr) return true;
  settle(*b);
  if (hasFailed(*b)) return false;
  if (!b->heldEdits.empty()) {
    HeldEdits edits = takeHeldEdits(connection);
    const bool written = writeHeldEdits(connection, edits);
    if (edits.joinRefused) b->joinRefused = true;
    if (!written) return false;
  }
  if (b->heldRows.empty()) return true;
  const TableShape& shape = *b->heldShape;
  const std::vector<std::vector<InsertValue>> rows = std::move(b->heldRows);
  b->heldRows.clear();
  const size_t perStatement = RowsPerInsert(shape, b->markers);
  for (size_t from = 0; from < rows.size(); from += perStatement) {
    const size_t count = std::min(perStatement, rows.size() - from);
    Outcome outcome = Outcome::Failed;
    if (count > 1) {
      Statement stmt;
      outcome = runLocked(connection, StatementKind::Write, InsertRowsStatement(shape, rows, from, count), stmt);
      if (outcome == Outcome::Success) continue;
      if (outcome == Outcome::ConnectionLost) return false;
    }
    // A duplicate key (or a refusal) undoes the whole statement: its rows go
    // one by one, each answered as on its own.
    for (size_t r = from; r < from + count; ++r) {
      Statement stmt;
      outcome = runLocked(connection, StatementKind::Write, InsertStatement(shape, rows[r]), stmt);
      if (outcome != Outcome::Success && outcome != Outcome::AlreadyThere) return false;
    }
  }
  return true;
}

bool Engine::writeHeldEdits(const ConnectionPtr& connection, HeldEdits& edits) {
  std::lock_guard<std::recursive_mutex> use(connection->useLock());
  const Sql& sql = edits.sql;
  std::vector<std::vector<std::string>>& sets = edits.sets;
  // A savepoint lets a duplicate key among them undo the array alone: the
  // edits then run one by one, each answered as on its own.
  Statement mark;
  Outcome outcome = Outcome::Failed;
  Sql back;
  back.append("ROLLBACK TO SAVEPOINT zv_held_edits");
  if (sets.size() > 1) {
    Sql savepoint;
    savepoint.append("SAVEPOINT zv_held_edits");
    if (runLocked(connection, StatementKind::Write, savepoint, mark) != Outcome::Success) return false;
    mark.reset();
    switch (writeJoinedEdits(connection, edits)) {
      case Outcome::Success: return true;
      case Outcome::ConnectionLost: return false;
      case Outcome::NoData: break;  // not sent that way
      default:
        // What the server refused as one statement goes as the edits.
        if (runLocked(connection, StatementKind::Write, back, mark) != Outcome::Success) return false;
        mark.reset();
        break;
    }
    if (runParameterSets(connection, sql, sets, outcome)) return true;
    if (outcome != Outcome::AlreadyThere) return false;
    if (runLocked(connection, StatementKind::Write, back, mark) != Outcome::Success) return false;
    mark.reset();
  }
  for (std::vector<std::string>& values : sets) {
    Sql one;
    one.text = sql.text;
    one.numbers = sql.numbers;
    one.params = std::move(values);
    Statement stmt;
    outcome = runLocked(connection, StatementKind::Write, one, stmt);
    if (outcome != Outcome::Success && outcome != Outcome::AlreadyThere && outcome != Outcome::NoData) return false;
  }
  return true;
}

// Whether held edits of the table may go joined to their values: the
// session refuses a value too long for its column (none is cut), and the
// table has no unique key but its ID and no trigger (the rows then end the
// same whatever order the server changes them in). Asked once a batch.
bool Engine::joinableTable(const ConnectionPtr& connection, const TableShape& shape) {
  BatchConnection* b = batchEntryOn(this, connection);
  if (b == nullptr || b->joinRefused) return false;
  for (const auto& [table, joinable] : b->joinable)
    if (table == shape.table) return joinable;
  Sql query;
  query.append("SELECT @@SESSION.sql_mode,(SELECT COUNT(*) FROM information_schema.STATISTICS WHERE "
               "TABLE_SCHEMA=DATABASE() AND TABLE_NAME=");
  query.bind(shape.table);
  query.append(" AND NON_UNIQUE=0 AND NOT (INDEX_NAME='PRIMARY' AND COLUMN_NAME='ID')),(SELECT COUNT(*) FROM "
               "information_schema.TRIGGERS WHERE TRIGGER_SCHEMA=DATABASE() AND EVENT_OBJECT_TABLE=");
  query.bind(shape.table);
  query.append(")");
  bool joinable = false;
  Statement stmt;
  if (runLocked(connection, StatementKind::SingleRow, query, stmt) == Outcome::Success && Fetch(stmt)) {
    char mode[1024];
    GetText(stmt, 1, mode, sizeof mode);
    const std::string_view modes(mode);
    const bool strict = modes.find("STRICT_TRANS_TABLES") != std::string_view::npos ||
                        modes.find("STRICT_ALL_TABLES") != std::string_view::npos;
    joinable = strict && GetInteger(stmt, 2) == 0 && GetInteger(stmt, 3) == 0;
  }
  b->joinable.emplace_back(shape.table, joinable);
  return joinable;
}

Outcome Engine::writeJoinedEdits(const ConnectionPtr& connection, HeldEdits& edits) {
  const std::vector<std::vector<std::string>>& sets = edits.sets;
  if (edits.shape == nullptr || sets.empty() || !edits.mayJoin) return Outcome::NoData;
  // Every part joinable, or none sent joined; a part carries a megabyte of
  // values at most, well below what a server takes in one packet.
  constexpr size_t kValuesPerStatement = 1 << 20;
  std::vector<Sql> statements;
  for (size_t from = 0; from < sets.size();) {
    size_t count = 0, size = 0;
    while (from + count < sets.size() && count < kEditsPerExecution && (count == 0 || size < kValuesPerStatement)) {
      for (const std::string& value : sets[from + count]) size += value.size() + 4;
      ++count;
    }
    std::optional<Sql> joined = joinedEdits(*edits.shape, edits.set, edits.where, sets, from, count);
    if (!joined) return Outcome::NoData;
    statements.push_back(std::move(*joined));
    from += count;
  }
  for (const Sql& statement : statements) {
    Statement stmt;
    const Outcome outcome = runLocked(connection, StatementKind::Write, statement, stmt);
    if (outcome == Outcome::Success || outcome == Outcome::NoData) continue;
    if (outcome == Outcome::Failed) edits.joinRefused = true;
    return outcome;
  }
  return Outcome::Success;
}

bool Engine::runParameterSets(const ConnectionPtr& connection, const Sql& sql,
                              const std::vector<std::vector<std::string>>& sets, Outcome& outcome) {
  outcome = Outcome::Failed;
  const size_t count = sets.size();
  const size_t params = sets.front().size();
  // Column-wise: each marker's values side by side, texts in slots of the
  // longest one. They outlive the statement.
  std::vector<std::vector<char>> texts(params);
  std::vector<std::vector<SQLINTEGER>> integers(params);
  std::vector<std::vector<SQLLEN>> lengths(params, std::vector<SQLLEN>(count, 0));
  std::vector<SQLUSMALLINT> status(count, SQL_PARAM_UNUSED);
  SQLULEN processed = 0;
  SQLHSTMT handle = SQL_NULL_HSTMT;
  SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_STMT, connection->handle(), &handle);
  if (!succeeded(rc)) {
    reportCommandError(SQL_HANDLE_DBC, connection->handle(), rc, "SQLAllocHandle");
    outcome = Outcome::ConnectionLost;
    return false;
  }
  // Freed on every path; never kept, its array attributes being its own.
  Statement stmt;
  stmt.stmt_ = handle;
  stmt.connection_ = connection;
  rc = SQLSetStmtAttr(handle, SQL_ATTR_PARAM_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_PARAM_BIND_BY_COLUMN), 0);
  if (succeeded(rc)) rc = SQLSetStmtAttr(handle, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(count), 0);
  if (succeeded(rc)) rc = SQLSetStmtAttr(handle, SQL_ATTR_PARAM_STATUS_PTR, status.data(), 0);
  if (succeeded(rc)) rc = SQLSetStmtAttr(handle, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0);
  if (!succeeded(rc)) {
    reportCommandError(SQL_HANDLE_STMT, handle, rc, "SQLSetStmtAttr");
    return false;
  }
  auto number = sql.numbers.begin();
  for (size_t i = 0; i < params && succeeded(rc); ++i) {
    const auto marker = static_cast<SQLUSMALLINT>(i + 1);
    if (number != sql.numbers.end() && *number == i) {
      ++number;
      integers[i].resize(count);
      for (size_t r = 0; r < count; ++r)
        integers[i][r] = static_cast<SQLINTEGER>(std::strtol(sets[r][i].c_str(), nullptr, 10));
      rc = SQLBindParameter(handle, marker, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, integers[i].data(), 0,
                            lengths[i].data());
      continue;
    }
    size_t width = 1;
    for (size_t r = 0; r < count; ++r) width = std::max(width, sets[r][i].size());
    texts[i].assign(count * width, '\0');
    for (size_t r = 0; r < count; ++r) {
      std::memcpy(texts[i].data() + r * width, sets[r][i].data(), sets[r][i].size());
      lengths[i][r] = static_cast<SQLLEN>(sets[r][i].size());
    }
    rc = SQLBindParameter(handle, marker, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, width, 0, texts[i].data(),
                          static_cast<SQLLEN>(width), lengths[i].data());
  }
  if (!succeeded(rc)) {
    reportCommandError(SQL_HANDLE_STMT, handle, rc, "SQLBindParameter");
    return false;
  }
  std::string text = sql.text;
  rc = SQLPrepare(handle, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS);
  if (succeeded(rc)) {
    ++statementsPrepared_;
    rc = SQLExecute(handle);
  }
  // Edits that match no row change nothing, as each on its own.
  const bool refused = std::any_of(status.begin(), status.end(), [](SQLUSMALLINT s) { return s == SQL_PARAM_ERROR; });
  if ((succeeded(rc) || rc == SQL_NO_DATA) && !refused) {
    outcome = Outcome::Success;
    return true;
  }
  outcome = checkStatementResult(stmt, refused ? SQL_ERROR : rc, sql);
  return false;
}

int Engine::ExecuteStatement(const ConnectionPtr& connection, const Sql& sql) {
  Log("ZV-IXXXX: Executing Query: %s", sql.text.c_str());
  Statement stmt;
  Outcome outcome = Run(connection, StatementKind::Execute, sql, stmt);
  NoteUnknownChange();
  return outcome == Outcome::Success || outcome == Outcome::AlreadyThere ? 1 : 0;
}

bool Engine::Fetch(Statement& stmt) {
  if (stmt.stmt_ == SQL_NULL_HSTMT) return false;
  std::lock_guard<std::recursive_mutex> use(stmt.connection_->useLock());
  return succeeded(SQLFetch(stmt.handle()));
}

namespace {

// The served row's column (1-based); none for NULL or past its end.
const std::optional<std::string>* servedColumn(const CachedRow& row, int column) {
  if (column < 1 || static_cast<size_t>(column) > row.size() || !row[column - 1]) return nullptr;
  return &row[column - 1];
}

}  // namespace

void Engine::GetText(Statement& stmt, int column, char* field, size_t size) {
  SQLLEN indicator = 0;
  field[0] = '\0';
  if (stmt.row_ != nullptr) {
    // Cut as the driver cuts it.
    if (const std::optional<std::string>* value = servedColumn(*stmt.row_, column)) {
      const size_t n = std::min((*value)->size(), size - 1);
      std::memcpy(field, (*value)->data(), n);
      field[n] = '\0';
    }
    return;
  }
  if (!stmt) return;
  std::lock_guard<std::recursive_mutex> use(stmt.connection_->useLock());
  SQLRETURN rc = SQLGetData(stmt.handle(), static_cast<SQLUSMALLINT>(column), SQL_C_CHAR, field,
                            static_cast<SQLLEN>(size), &indicator);
  if (!succeeded(rc) || indicator == SQL_NULL_DATA) field[0] = '\0';
  field[size - 1] = '\0';
}

int32_t Engine::GetInteger(Statement& stmt, int column) {
  SQLINTEGER value = 0;
  SQLLEN indicator = 0;
  if (stmt.row_ != nullptr) {
    // As the driver converts a text: a value beyond 32 bits is none.
    const std::optional<std::string>* text = servedColumn(*stmt.row_, column);
    if (text == nullptr) return 0;
    errno = 0;
    const long long number = std::strtoll((*text)->c_str(), nullptr, 10);
    if (errno != 0 || number < INT32_MIN || number > INT32_MAX) return 0;
    return static_cast<int32_t>(number);
  }
  if (!stmt) return 0;
  std::lock_guard<std::recursive_mutex> use(stmt.connection_->useLock());
  SQLRETURN rc = SQLGetData(stmt.handle(), static_cast<SQLUSMALLINT>(column), SQL_C_SLONG, &value, 0, &indicator);
  if (!succeeded(rc) || indicator == SQL_NULL_DATA) return 0;
  return value;
}

void Engine::ReadRow(Statement& stmt, size_t columns, CachedRow& row) {
  row.assign(columns, std::nullopt);
  if (stmt.stmt_ == SQL_NULL_HSTMT) return;
  std::lock_guard<std::recursive_mutex> use(stmt.connection_->useLock());
  char part[512];
  for (size_t c = 0; c < columns; ++c) {
    std::string text;
    bool none = false;
    for (;;) {
      SQLLEN indicator = 0;
      SQLRETURN rc = SQLGetData(stmt.handle(), static_cast<SQLUSMALLINT>(c + 1), SQL_C_CHAR, part, sizeof part,
                                &indicator);
      if (rc == SQL_NO_DATA) break;  // every part read
      if (!succeeded(rc) || indicator == SQL_NULL_DATA) {
        none = text.empty();
        break;
      }
      // A longer text comes in parts, each but the last filling the buffer.
      const bool more = indicator == SQL_NO_TOTAL || indicator >= static_cast<SQLLEN>(sizeof part);
      text.append(part, more ? sizeof part - 1 : static_cast<size_t>(indicator));
      if (!more) break;
    }
    if (!none) row[c] = std::move(text);
  }
}

// ---- cursors ---------------------------------------------------------------------------

bool OpenCursorQuery(Engine& engine, OpenCursor& cursor, const Sql& query, const TableRead* read) {
  cursor.close();
  ConnectionPtr connection = engine.Acquire();
  if (!connection) return false;
  Statement stmt;
  if (engine.Run(connection, StatementKind::Scrolling, query, stmt, read) != Outcome::Success) return false;
  cursor.query = query;
  cursor.fetched = 0;
  if (engine.HoldsEditsOn(connection)) {
    SQLSMALLINT columns = 0;
    {
      std::lock_guard<std::recursive_mutex> use(connection->useLock());
      if (!succeeded(SQLNumResultCols(stmt.handle(), &columns))) return false;
    }
    while (engine.Fetch(stmt)) {
      cursor.rows.emplace_back();
      Engine::ReadRow(stmt, static_cast<size_t>(columns), cursor.rows.back());
    }
    cursor.inMemory = true;
  } else {
    cursor.stmt = std::move(stmt);
  }
  cursor.connection = std::move(connection);
  return true;
}

bool CursorNext(Engine& engine, OpenCursor& cursor) {
  if (!cursor.open()) return false;
  if (cursor.inMemory) {
    if (cursor.fetched >= static_cast<int64_t>(cursor.rows.size())) {
      cursor.close();
      return false;
    }
    cursor.stmt = Statement::Serving(cursor.rows[static_cast<size_t>(cursor.fetched++)]);
    return true;
  }
  if (!engine.Fetch(cursor.stmt)) {
    cursor.close();
    return false;
  }
  ++cursor.fetched;
  return true;
}

bool MoveCursorTo(Engine& engine, OpenCursor& cursor, int64_t row) {
  if (!cursor.open() || cursor.fetched > row) {
    Sql query = cursor.query;
    if (query.empty() || !OpenCursorQuery(engine, cursor, query)) {
      cursor.close();
      return false;
    }
  }
  while (cursor.fetched < row)
    if (!CursorNext(engine, cursor)) return false;
  return true;
}

// ---- last-ID cursors and the changes made while they walk ---------------------------------

namespace {

// One change told to the cursors, numbered in the order they were told.
struct ChangeNote {
  uint64_t number = 0;
  bool known = false;  // the table and clause say which rows it touches
  std::string table;
  bool whereRead = false;  // the clause is its equality terms alone, and has some
  std::vector<Term> where;
  bool update = false;
  bool setRead = false;  // an update's SET list of "column=?" and "column=number" terms alone
  std::vector<Term> set;
};

// The last changes, for the cursors of every thread; a cursor that missed
// one (too many since it looked) reads its rows again.
constexpr size_t kChangesKept = 64;
std::mutex changesLock;
std::deque<ChangeNote> changes;
std::atomic<uint64_t> lastChange{0};

void keepChange(ChangeNote note) {
  std::lock_guard<std::mutex> guard(changesLock);
  note.number = lastChange.load() + 1;
  if (changes.size() >= kChangesKept) changes.pop_front();
  changes.push_back(std::move(note));
  lastChange.store(changes.back().number);
}

bool readWhere(const Sql& where, std::vector<Term>& terms) {
  if (where.equals.empty() || !IsOnlyEquals(where)) return false;
  for (const Sql::Equal& e : where.equals) terms.push_back({e.column, e.isText, e.text, e.number});
  return true;
}

// Whether a stored value (none for NULL) could be counted equal to the
// term's (see couldBeEqual).
bool valueCouldEqual(const std::optional<std::string>& stored, const Term& term) {
  if (!stored) return false;  // NULL equals nothing
  if (term.isText) {
    if (!plainText(term.text)) return true;
    return couldBeEqual(*stored, withoutTrailingBlanks(term.text));
  }
  int32_t number = 0;
  return !readInteger(*stored, number) || number == term.number;
}

// Whether a row read ahead could match every term.
bool rowCouldMatch(const CachedRow& row, const TableShape& shape, const std::vector<Term>& terms) {
  for (const Term& term : terms) {
    size_t place = 0;
    if (term.column != "ID") {
      auto at = std::find_if(shape.columns.begin(), shape.columns.end(),
                             [&](const char* c) { return term.column == c; });
      if (at == shape.columns.end()) return true;
      place = static_cast<size_t>(at - shape.columns.begin()) + 1;
    }
    if (place >= row.size()) return true;
    if (!valueCouldEqual(row[place], term)) return false;
  }
  return true;
}

bool sameTerm(const Term& a, const Sql::Equal& b) {
  return a.column == b.column && a.isText == b.isText && (a.isText ? a.text == b.text : a.number == b.number);
}

// Whether the change could have touched a row the cursor read ahead (and has
// not returned yet), or brought another row of its stretch of IDs into its
// match.
bool touchesRowsAhead(const ChangeNote& note, const TableShape& shape, const LastIdCursor& cursor, Dialect dialect) {
  if (!note.known) return true;
  if (note.table != shape.table) return false;
  // Texts are compared as MySQL, MariaDB and SQLite compare them.
  if (dialect != Dialect::MySql || !note.whereRead) return true;
  for (size_t r = cursor.next; r < cursor.ahead.size(); ++r)
    if (rowCouldMatch(cursor.ahead[r], shape, note.where)) return true;
  if (!note.update) return false;
  // An update reaches rows the cursor's match left out only when its own
  // clause leaves some in; they stay out where it sets a term of the match
  // to a value other than the match's.
  const Sql& match = cursor.where;
  if (match.empty()) return false;
  if (!IsOnlyEquals(match)) return true;
  const bool within = std::all_of(match.equals.begin(), match.equals.end(), [&](const Sql::Equal& e) {
    return std::any_of(note.where.begin(), note.where.end(), [&](const Term& t) { return sameTerm(t, e); });
  });
  if (within || !note.setRead) return !within;
  for (const Sql::Equal& e : match.equals) {
    const Term asked{e.column, e.isText, e.text, e.number};
    for (const Term& t : note.set) {
      if (t.column != e.column) continue;
      const std::optional<std::string> stored = t.isText ? t.text : std::to_string(t.number);
      if (!valueCouldEqual(stored, asked)) return false;
    }
  }
  return true;
}

// Whether a change told since the cursor last looked could have touched
// what it read ahead; it has then looked at every change told so far.
bool changedAhead(const TableShape& shape, LastIdCursor& cursor, Dialect dialect) {
  if (lastChange.load() == cursor.changesSeen) return false;
  std::lock_guard<std::mutex> guard(changesLock);
  bool changed = changes.empty() || changes.front().number > cursor.changesSeen + 1;
  for (auto note = changes.rbegin(); !changed && note != changes.rend() && note->number > cursor.changesSeen; ++note)
    changed = touchesRowsAhead(*note, shape, cursor, dialect);
  cursor.changesSeen = lastChange.load();
  return changed;
}

}  // namespace

void NoteChange(const TableShape& shape, const Sql& where, const Sql* set) {
  ChangeNote note;
  note.known = true;
  note.table = shape.table;
  note.whereRead = readWhere(where, note.where);
  note.update = set != nullptr;
  note.setRead = set != nullptr && readSetList(*set, note.set);
  keepChange(std::move(note));
}

void NoteUnknownChange() { keepChange(ChangeNote{}); }

namespace {

std::atomic<uint64_t> rowsAdded{0};

// A thread's answers read ahead for one table: each key's first row, or
// none where the key is to be looked up alone; valid while no change or add
// came since the read.
struct AnswersAhead {
  std::string column;
  uint64_t changesSeen = 0, addsSeen = 0;
  std::unordered_map<std::string, std::optional<CachedRow>> rows;
};

AnswersAhead& answersAhead(const char* table) {
  thread_local std::unordered_map<std::string, AnswersAhead> tables;
  return tables[table];
}

// Keys one statement reads ahead (two markers each).
constexpr size_t kKeysAhead = 100;

}  // namespace

void NoteAdd() { rowsAdded.fetch_add(1); }

AheadStep LookUpAhead(Engine& engine, const TableShape& shape, const Sql& where, const char* kind, CachedRow& row) {
  if (where.equals.size() != 1 || !where.equals[0].isText || !IsOnlyEquals(where)) return AheadStep::Unknown;
  const Sql::Equal& term = where.equals[0];
  AnswersAhead& ahead = answersAhead(shape.table);
  if (ahead.column != term.column || ahead.changesSeen != lastChange.load() || ahead.addsSeen != rowsAdded.load())
    ahead.rows.clear();
  if (auto found = ahead.rows.find(term.text); found != ahead.rows.end()) {
    // Each answer serves once: a key asked again is read again.
    const bool has = found->second.has_value();
    if (has) row = std::move(*found->second);
    ahead.rows.erase(found);
    return has ? AheadStep::Row : AheadStep::Unknown;
  }
  std::vector<std::string> keys;
  for (std::string& key : zv::lookahead::Upcoming(kind, term.text, kKeysAhead))
    if (!IsAnyText(key.c_str())) keys.push_back(std::move(key));
  if (keys.empty() || keys[0] != term.text) return AheadStep::Unknown;
  ahead.rows.clear();
  ahead.column = term.column;
  ConnectionPtr connection = engine.Acquire();
  if (!connection) return AheadStep::Unknown;
  ahead.changesSeen = lastChange.load();
  ahead.addsSeen = rowsAdded.load();
  Statement stmt;
  // Every row the batch holds back of the table is written first.
  const Sql anyRow;
  const TableRead read{shape, anyRow};
  if (engine.Run(connection, StatementKind::Scrolling, engine.SelectAnyOf(shape, term.column, keys), stmt, &read) !=
      Outcome::Success)
    return AheadStep::Unknown;
  std::vector<std::optional<CachedRow>> firsts(keys.size());
  const size_t columns = shape.columns.size() + 1;
  CachedRow readRow;
  while (engine.Fetch(stmt)) {
    Engine::ReadRow(stmt, columns + 1, readRow);
    if (!readRow.back()) continue;
    const size_t place = std::strtoul(readRow.back()->c_str(), nullptr, 10);
    if (place >= keys.size() || firsts[place]) continue;
    readRow.pop_back();
    firsts[place] = std::move(readRow);
  }
  // The key asked is answered now; of a key given twice the first answer is kept.
  const bool has = firsts[0].has_value();
  if (has) row = std::move(*firsts[0]);
  for (size_t i = 1; i < keys.size(); ++i)
    if (keys[i] != keys[0]) ahead.rows.emplace(keys[i], std::move(firsts[i]));
  return has ? AheadStep::Row : AheadStep::Unknown;
}

CursorStep NextAfterId(Engine& engine, const TableShape& shape, LastIdCursor& cursor, Statement& served) {
  if (cursor.next < cursor.ahead.size() && changedAhead(shape, cursor, engine.dialect())) {
    // Read again from the last ID, fewer rows at once while changes come.
    cursor.ahead.clear();
    cursor.next = 0;
    cursor.rowsAsked = std::max<size_t>(1, cursor.rowsAsked / 4);
  }
  if (cursor.next >= cursor.ahead.size()) {
    // A stretch read whole without changes: more at once next time. The
    // last one is read again at its end, for what was added since.
    if (!cursor.ahead.empty()) cursor.rowsAsked = std::min(LastIdCursor::kMostRowsAhead, cursor.rowsAsked * 2);
    cursor.ahead.clear();
    cursor.next = 0;
    ConnectionPtr connection = engine.Acquire();
    if (!connection) return CursorStep::NoConnection;
    // Changes told from here on are looked at before a row read is returned.
    cursor.changesSeen = lastChange.load();
    Statement stmt;
    const TableRead read{shape, cursor.where};
    if (engine.Run(connection, StatementKind::Scrolling,
                   engine.SelectAfterId(shape, cursor.where, cursor.lastId, cursor.rowsAsked), stmt,
                   &read) != Outcome::Success)
      return CursorStep::Failed;
    while (cursor.ahead.size() < cursor.rowsAsked && engine.Fetch(stmt)) {
      cursor.ahead.emplace_back();
      Engine::ReadRow(stmt, shape.columns.size() + 1, cursor.ahead.back());
    }
    if (cursor.ahead.empty()) return CursorStep::End;
  }
  const CachedRow& row = cursor.ahead[cursor.next++];
  served = Statement::Serving(row);
  cursor.lastId = Engine::GetInteger(served, 1);
  return CursorStep::Row;
}

}  // namespace zv::odbc
