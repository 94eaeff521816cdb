// The engine every ODBC backend carries: connection settings read from the
// registry at load, one shared connection or one per operation, statements
// whose caller values are always bound as parameters, failure classification
// and the per-thread find cursors.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/logging_hook.h"
#include "common/settings/tables/providers.h"
#include "providers/interfaces/database/connection_texts.h"
namespace zv::odbc {

enum class Dialect { SqlServer, MySql };

struct ConnectionSettings {
  uint32_t connectionMode = 0;  // 0 shared; else one connection per operation
  uint32_t poolingMode = 2;
  uint32_t eventLogStatus = 1;
  std::string provider;          // empty: nothing to connect to
  Dialect dialect = Dialect::SqlServer;
  std::string connectionString;  // may hold a password: never logged as is
  std::string userName;          // for the log line
  uint32_t recoveryMode = 1;
  bool shared() const { return connectionMode == 0; }
};

// Turns the stored Password value back into the password; false when it
// cannot be read (the connection is then not attempted).
using PasswordDecryptor = std::function<bool(const std::string& stored, std::string& plain)>;
// The connection string with the value of every PWD= part left out.
std::string WithoutPassword(std::string_view connectionString);

// areaKey: below the root key, e.g. "Providers\\Address Map".
ConnectionSettings ReadConnectionSettings(std::string_view areaKey,
                                          const PasswordDecryptor& decrypt = DecryptWithSystemOptions);

// ---- statements ------------------------------------------------------------

// A statement or clause text with "?" markers and the texts bound to them.
struct Sql {
  // One term of a WHERE clause made by AddWhereEquals or AddWhereInteger.
  struct Equal {
    const char* column;
    bool isText;
    std::string text;
    int32_t number;
  };
  std::string text;
  std::vector<std::string> params;
  // The params bound as integers (their decimal text), in ascending order.
  std::vector<size_t> numbers;
  // The clause's equality terms in order (what its text says, as long as
  // only those two built it: see IsOnlyEquals).
  std::vector<Equal> equals;
  bool empty() const { return text.empty(); }
  Sql& append(std::string_view more) { text += more; return *this; }
  Sql& append(const Sql& more);
  Sql& bind(std::string_view value) { text += '?'; params.emplace_back(value); return *this; }
  Sql& bindNumber(int32_t value);
};

// Whether the clause is exactly the conjunction of its equality terms.
bool IsOnlyEquals(const Sql& where);

bool IsAnyText(const char* text);  // empty or "(Nil)"
// Caller text as a LIKE pattern: %, _ and ! are escaped with !, "*" becomes %.
std::string LikePattern(std::string_view text, bool starIsWildcard = true);
inline constexpr const char* kLikeEscape = " ESCAPE '!'";

void AddWhereEquals(Sql& clause, const char* column, const char* text);
void AddWhereEqualsOrLike(Sql& clause, const char* column, const char* text);
void AddWhereAddressMask(Sql& clause, const char* column, const char* text);
// -1 adds no term; 0 also finds a NULL, as a NULL reads as 0.
void AddWhereInteger(Sql& clause, const char* column, int32_t value);
void AddWhereTerm(Sql& clause, const Sql& term);
void AddSetText(Sql& list, const char* column, const char* text);
void AddSetInteger(Sql& list, const char* column, int32_t value);
void AddSetIntegerAlways(Sql& list, const char* column, int32_t value);

// Builds statements of the engine's shapes for one table.
struct TableShape {
  const char* table;
  std::vector<const char*> columns;  // without ID, in table order
  const char* ordering = "ID";
};

class Engine;
struct SharedTransaction;
struct HeldEdits;

// A read of one table's rows that match a clause (what TableOps reads): rows
// this thread's batch still holds back are written before it only where one
// of them could be among those rows.
struct TableRead {
  const TableShape& shape;
  const Sql& where;
};

// A row read ahead of its caller: every column as text, ID first; none for
// NULL.
using CachedRow = std::vector<std::optional<std::string>>;

// One value of an INSERT: text bound, integer written as a number.
struct InsertValue {
  bool isText;
  std::string text;
  int32_t number;
  static InsertValue Text(const char* t) { return {true, t, 0}; }
  static InsertValue Number(int32_t n) { return {false, {}, n}; }
};

// ---- connections -------------------------------------------------------------

enum class StatementKind { Write, SingleRow, Scrolling, Execute };

// An environment (ODBC version 3) with one connection; closed when the last
// holder lets go, so a reset never pulls it from under a running statement.
class Connection {
 public:
  Connection(Engine& engine);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  bool open();
  // Uses the open connection of another backend's transaction (of the same
  // database, in this thread's batch); closing lets it go without ending it.
  void borrow(SharedTransaction* shared);
  void close();
  bool connected() const { return connected_; }
  SQLHDBC handle() const { return dbc_; }
  // Held around every driver call on the connection: drivers do not all
  // keep the wire in step when threads share one connection.
  std::recursive_mutex& useLock() { return use_; }

  // A statement prepared on this connection for the kind and text, taken out
  // for one caller; null when none is idle. Held under useLock().
  SQLHSTMT takePrepared(StatementKind kind, const std::string& text);
  // Keeps a closed statement for the next caller of the same text (the
  // oldest goes when too many are kept); freed once the connection is closed.
  void keepPrepared(StatementKind kind, std::string text, SQLHSTMT stmt);

 private:
  struct Prepared {
    StatementKind kind;
    std::string text;
    SQLHSTMT stmt;
  };
  void freePrepared();

  Engine& engine_;
  std::recursive_mutex use_;
  std::vector<Prepared> prepared_;
  SQLHENV env_ = SQL_NULL_HENV;
  SQLHDBC dbc_ = SQL_NULL_HDBC;
  bool connected_ = false;
  bool keepsPrepared_ = false;
  SharedTransaction* borrowed_ = nullptr;
};
using ConnectionPtr = std::shared_ptr<Connection>;

// An allocated statement; freed exactly once, before its connection closes.
class Statement {
 public:
  Statement() = default;
  Statement(Statement&& other) noexcept { *this = std::move(other); }
  // A statement that hands out one row read before (GetText, GetInteger).
  static Statement Serving(const CachedRow& row) {
    Statement served;
    served.row_ = &row;
    return served;
  }
  Statement& operator=(Statement&& other) noexcept;
  ~Statement() { reset(); }
  void reset();
  SQLHSTMT handle() const { return stmt_; }
  explicit operator bool() const { return stmt_ != SQL_NULL_HSTMT || row_ != nullptr; }

 private:
  friend class Engine;
  SQLHSTMT stmt_ = SQL_NULL_HSTMT;
  const CachedRow* row_ = nullptr;
  ConnectionPtr connection_;
  // Set once it ran: it is then kept on its connection for the same text.
  bool reusable_ = false;
  StatementKind kind_ = StatementKind::Write;
  std::string text_;
  std::vector<std::string> bound_;  // the bound texts stay alive while it runs
  std::vector<SQLINTEGER> integers_;
  std::vector<SQLLEN> lengths_;
};

// What a failed statement meant.
enum class Outcome { Success, AlreadyThere, NoData, ConnectionLost, Failed };
// Classifies the first diagnostic record of a failed call.
Outcome ClassifyDiagnostic(std::string_view sqlState, int32_t nativeError);

class Engine {
 public:
  // areaKey below the root key; displayName for the event log.
  explicit Engine(std::string areaKey);

  // Reads the settings and opens the shared connection (a failure leaves it
  // for the next acquisition). Safe to call more than once: only the first counts.
  void Load(const PasswordDecryptor& decrypt = DecryptWithSystemOptions);
  void Unload();

  const ConnectionSettings& settings() const { return settings_; }
  Dialect dialect() const { return settings_.dialect; }

  int SetLoggingFunction(intptr_t context1, ZvLoggingCallback callback, intptr_t context2, intptr_t context3);
  int LogMessage(int level, const std::string& text);
  void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // Null when no connection could be had.
  ConnectionPtr Acquire();

  // Allocates a statement of the kind, binds sql's parameters and runs it.
  // Success and AlreadyThere leave stmt ready to fetch from. The rows this
  // thread's batch holds back on the connection are written first (for a
  // table read: only where they could be among its rows).
  Outcome Run(const ConnectionPtr& connection, StatementKind kind, const Sql& sql, Statement& stmt,
              const TableRead* read = nullptr);
  // Adds one row. On this thread's batch connection the row is held back
  // and written with the next rows of the table in one statement (before
  // any other statement of the connection, at the latest before the batch
  // commits): Success then means held, and a refusal fails the batch. A
  // duplicate key is "already there", as for one row.
  Outcome Insert(const ConnectionPtr& connection, const TableShape& shape, std::vector<InsertValue> values);
  // Runs an UPDATE of the table. On this thread's batch connection to a
  // server that takes arrays of parameter sets, edits of one statement text
  // are held back and sent together (before any other statement of the
  // connection and any read of the table, at the latest before the batch
  // commits): Success then means held, a refusal fails the batch, and a held
  // edit that matches no row changes nothing, as on its own.
  Outcome Update(const ConnectionPtr& connection, const TableShape& shape, const Sql& set, const Sql& where);
  // Writes the rows and edits this thread's batch holds back on the
  // connection; false when the database refused one (the batch has then
  // failed).
  bool WriteHeldRows(const ConnectionPtr& connection);
  // Runs a statement that returns no rows: 1 on success or acceptance, else 0.
  int ExecuteStatement(const ConnectionPtr& connection, const Sql& sql);

  // Statement texts of the engine's shapes.
  std::string RowLimitPrefix() const;
  std::string RowLimitSuffix() const;
  Sql InsertStatement(const TableShape& shape, const std::vector<InsertValue>& values) const;
  // One INSERT of several rows, every value bound.
  Sql InsertRowsStatement(const TableShape& shape, const std::vector<std::vector<InsertValue>>& rows, size_t from,
                          size_t count) const;
  // Rows one INSERT of the shape carries with at most that many markers.
  static size_t RowsPerInsert(const TableShape& shape, size_t markers);
  Sql SelectOne(const TableShape& shape, const Sql& where) const;
  // The first `rows` matching rows after lastId (bound), in ID order.
  Sql SelectAfterId(const TableShape& shape, const Sql& where, int32_t lastId, size_t rows = 1) const;
  Sql SelectAll(const TableShape& shape, const Sql& where) const;
  // The rows whose column equals one of the values (at least one), in ID
  // order, each followed by the place (from 0) of the first value it equals.
  Sql SelectAnyOf(const TableShape& shape, const char* column, const std::vector<std::string>& values) const;
  Sql UpdateStatement(const TableShape& shape, const Sql& set, const Sql& where) const;
  Sql DeleteStatement(const TableShape& shape, const Sql& where) const;
  Sql CountStatement(const TableShape& shape, const char* alias, const Sql& where) const;

  // After a lost connection: the shared connection is given up. Threads still
  // running statements on it keep it until they let go; the next
  // acquisition connects anew.
  void GiveUpShared(const ConnectionPtr& broken);

  // Connections opened and statements prepared by this engine so far.
  uint64_t connectionsOpened() const { return connectionsOpened_.load(); }
  uint64_t statementsPrepared() const { return statementsPrepared_.load(); }

  // Whether this thread's batch holds edits back on the connection (they
  // may then be written while the thread goes on: see Update).
  bool HoldsEditsOn(const ConnectionPtr& connection) const;

  // Fetches the next row; false at the end or on failure.
  bool Fetch(Statement& stmt);
  // The current row's first `columns` columns, each as text.
  static void ReadRow(Statement& stmt, size_t columns, CachedRow& row);

  // Reads the current row's column (1-based) into a text field of size n
  // (cut to n-1) or an integer.
  static void GetText(Statement& stmt, int column, char* field, size_t size);
  static int32_t GetInteger(Statement& stmt, int column);

 private:
  friend class Connection;
  bool openGuarded(Connection& connection);
  // This thread's connection while its change batch is open (autocommit
  // off, committed or rolled back when the batch ends); null when none can
  // be had.
  ConnectionPtr batchConnection();
  void reportFailure(const std::string& message, const std::string& command, bool diagnosticRead);
  void reportCommandError(SQLSMALLINT kind, SQLHANDLE handle, SQLRETURN rc, const char* command);
  Outcome checkStatementResult(Statement& stmt, SQLRETURN rc, const Sql& sql);
  Outcome runLocked(const ConnectionPtr& connection, StatementKind kind, const Sql& sql, Statement& stmt);
  // One execution of sql's text over every parameter set (sql's own params
  // unused); false when the database refused it.
  bool runParameterSets(const ConnectionPtr& connection, const Sql& sql,
                        const std::vector<std::vector<std::string>>& sets, Outcome& outcome);
  // Writes held edits of one text; false when the database refused one.
  // Touches nothing of the batch but the connection, so that another thread
  // may run it.
  bool writeHeldEdits(const ConnectionPtr& connection, HeldEdits& edits);
  // The held edits as joined UPDATEs (see joinableTable); NoData when they
  // are not sent that way, Failed when the server refused one.
  Outcome writeJoinedEdits(const ConnectionPtr& connection, HeldEdits& edits);
  bool joinableTable(const ConnectionPtr& connection, const TableShape& shape);
  // The edits this thread's batch holds on the connection, taken out of it
  // to be written.
  HeldEdits takeHeldEdits(const ConnectionPtr& connection);
  void setStatementKind(SQLHSTMT stmt, StatementKind kind);

  std::string areaKey_;
  std::once_flag loaded_;
  ConnectionSettings settings_;
  std::timed_mutex lock_;
  ConnectionPtr shared_;
  bool connectInProgress_ = false;
  bool firstFailureReported_ = false;
  std::atomic<uint64_t> connectionsOpened_{0};
  std::atomic<uint64_t> statementsPrepared_{0};
  std::mutex logLock_;
  zv::LoggingHook logging_;
};

// ---- find cursors --------------------------------------------------------------

// A thread's open cursor on one table: the statement, the connection it runs
// on, the query (to move back by reopening) and the rows fetched so far.
// Where the connection's batch holds edits back, the rows are read whole at
// the open (the driver holds them all already) and served from memory, so
// the held edits can be written while the caller walks.
struct OpenCursor {
  ConnectionPtr connection;
  Statement stmt;
  Sql query;
  int64_t fetched = 0;
  bool inMemory = false;
  std::vector<CachedRow> rows;  // inMemory: every row of the query
  bool open() const { return inMemory || static_cast<bool>(stmt); }
  void close() {
    stmt.reset();
    connection.reset();
    fetched = 0;
    inMemory = false;
    rows.clear();
  }
};

// A thread's last-ID cursor on one table: the ID of the row returned last,
// the match, and the next matching rows, read ahead of the caller in one
// statement. The rows ahead are given up (and read again from the last ID)
// once a change to the table could have touched them or brought a row into
// their stretch of IDs; an added row always lies beyond it.
struct LastIdCursor {
  static constexpr size_t kMostRowsAhead = 256;
  int32_t lastId = 0;
  Sql where;
  std::vector<CachedRow> ahead;
  size_t next = 0;               // the next row of ahead to return
  size_t rowsAsked = 8;          // grows while the rows read ahead serve, shrinks when given up
  uint64_t changesSeen = 0;      // the last change (see NoteChange) taken into account
  void restart(const Sql& match) {
    lastId = 0;
    where = match;
    ahead.clear();
    next = 0;
    rowsAsked = 8;
  }
};

// A change made to a table's rows, for the last-ID cursors of every thread:
// the rows that matched `where` were removed (set null) or got the SET
// list's values.
void NoteChange(const TableShape& shape, const Sql& where, const Sql* set);
// A change to rows no clause tells (every cursor reads its rows again).
void NoteUnknownChange();

// A look-up by one text column's value that the request announced among the
// keys of `kind` (platform/look_ahead.h): the rows of the next announced
// keys are read in one statement, and each key is answered from there once
// (its first row by ID), while no add, edit or removal of this backend came
// since. Unknown: not announced, no row read for it (a row equal to two keys
// is told for the first only, so the key is looked up alone), or the read
// failed: the caller looks up on its own.
enum class AheadStep { Row, Unknown };
AheadStep LookUpAhead(Engine& engine, const TableShape& shape, const Sql& where, const char* kind, CachedRow& row);
// A row added to a table (the answers read ahead may lack it).
void NoteAdd();

enum class CursorStep { Row, End, Failed, NoConnection };
// The next matching row after the cursor's last ID, from the rows read
// ahead or from a new read of them; Row leaves it in served.
CursorStep NextAfterId(Engine& engine, const TableShape& shape, LastIdCursor& cursor, Statement& served);

// Opens cursor over query (closing what it held); false on failure.
bool OpenCursorQuery(Engine& engine, OpenCursor& cursor, const Sql& query, const TableRead* read = nullptr);
// Leaves the cursor on row `row` (1-based) as the last one fetched, reopening
// when it stood further on; false (cursor closed) when there is no such row.
bool MoveCursorTo(Engine& engine, OpenCursor& cursor, int64_t row);
// Next row of an open cursor; closes it at the end or on failure.
bool CursorNext(Engine& engine, OpenCursor& cursor);

}  // namespace zv::odbc
