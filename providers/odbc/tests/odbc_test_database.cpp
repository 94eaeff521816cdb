// The SQLite data source of the ODBC tests.
#include "providers/odbc/tests/odbc_test_database.h"

#include <sql.h>
#include <sqlext.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

#include <gtest/gtest.h>

#include "common/registry_access.h"
#include "platform/registry.h"
#include "testsupport/files.h"

namespace odbctest {

namespace {

constexpr const char* kSqliteDriver = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";
constexpr const char* kMariaDbDriver = "/usr/lib/x86_64-linux-gnu/odbc/libmaodbc.so";
constexpr const char* kServerDsn = "zvtestserver";  // the MariaDB server without a database

// The socket of the private MariaDB server the run started, or null for
// SQLite.
const char* mariaDbSocket() {
  // An empty variable counts as unset, so exporting it as "" still selects SQLite.
  const char* socket = std::getenv("ZV_TEST_MARIADB_SOCKET");
  return socket != nullptr && *socket != '\0' ? socket : nullptr;
}

// Each test program has its own database on the shared server.
std::string mariaDbDatabase() { return "zvt_" + std::to_string(::getpid()); }

// The driver manager reads these variables at its first call: set during
// static initialisation, after the test installation exists.
const bool iniFiles = [] {
  std::string home = TestHome();
  if (const char* socket = mariaDbSocket()) {
    testsupport::WriteBytes(home + "/odbcinst.ini", std::string("[ZvMariaDB]\nDriver=") + kMariaDbDriver + "\n");
    // Both data sources share these lines. Only kDsn adds DATABASE, because the server refuses a
    // login that names a database not yet made, and Handles makes it through kServerDsn.
    std::string server = std::string("Driver=ZvMariaDB\nSOCKET=") + socket + "\nUSER=zvtest\n";
    testsupport::WriteBytes(home + "/odbc.ini", std::string("[") + kDsn + "]\n" + server + "DATABASE=" +
                                                    mariaDbDatabase() + "\n[" + kServerDsn + "]\n" + server);
  } else {
    testsupport::WriteBytes(home + "/odbcinst.ini", std::string("[ZvSQLite3]\nDriver=") + kSqliteDriver + "\n");
    testsupport::WriteBytes(home + "/odbc.ini", std::string("[") + kDsn + "]\nDriver=ZvSQLite3\nDatabase=" + home +
                                                    "/store.db\nTimeout=10000\n");
  }
  ::setenv("ODBCSYSINI", home.c_str(), 1);
  ::setenv("ODBCINI", (home + "/odbc.ini").c_str(), 1);
  // The value has no meaning: the lambda is an initialiser so that it runs before main.
  return true;
}();

// The tests' own connection, apart from the one a backend opens. That is why Count sees none of a
// batch's rows before the commit.
struct Handles {
  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
  Handles() {
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    // The version has to be set before a connection handle is allocated; the driver manager
    // refuses the allocation otherwise.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    if (mariaDbSocket() != nullptr) {
      // The program's database is made before anything connects to it.
      connect(kServerDsn);
      // Uses the member, not the free Execute: that one would take handlesLock, which the caller
      // already holds, and enter handles() while its static is still being constructed.
      execute("CREATE DATABASE IF NOT EXISTS " + mariaDbDatabase());
      SQLDisconnect(dbc);
      // connect overwrites dbc, so the first handle has to be freed before the second call.
      SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    }
    connect(kDsn);
  }
  ~Handles() {
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
  }
  void connect(const char* dsn) {
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    std::string text = std::string("DSN=") + dsn;
    SQLRETURN rc = SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS, nullptr, 0,
                                    nullptr, SQL_DRIVER_NOPROMPT);
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) {
      std::fprintf(stderr, "cannot reach the test data source %s\n", dsn);
      std::abort();
    }
  }
  // Takes the text by value because SQLExecDirect wants a buffer that is not const.
  void execute(std::string text) {
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    SQLRETURN rc = SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    if (!SQL_SUCCEEDED(rc)) {
      std::fprintf(stderr, "statement failed: %s\n", text.c_str());
      std::abort();
    }
  }
};

// Connects at the first call. Execute and Number take handlesLock before calling it and hold it
// until their statement is freed, so one statement at a time uses the connection.
Handles& handles() {
  static Handles h;
  return h;
}
std::mutex& handlesLock() {
  static std::mutex m;
  return m;
}

// Gathers lines until one holds a ';' and runs them as one statement. "CREATE TABLE T (", "A int"
// and ");" thus run together at the third line. A ';' anywhere in a line ends the statement, so a
// schema line must not carry one inside a literal or a trailing comment.
void makeTables() {
  std::ifstream file(mariaDbSocket() != nullptr ? ZV_SOURCE_DIR "/providers/odbc/schema/mysql.sql"
                                                : ZV_SOURCE_DIR "/providers/odbc/schema/sqlite.sql");
  std::stringstream text;
  text << file.rdbuf();
  std::string statement, line;
  while (std::getline(text, line)) {
    if (line.starts_with("--")) continue;
    statement += line + "\n";
    if (line.find(';') != std::string::npos) {
      if (!Execute(statement)) {
        std::fprintf(stderr, "schema statement failed: %s\n", statement.c_str());
        std::abort();
      }
      statement.clear();
    }
  }
}

class DatabaseEnvironment : public ::testing::Environment {
 public:
  // Runs inside RUN_ALL_TESTS ahead of the first test, once for the whole program.
  void SetUp() override { makeTables(); }
};
// googletest takes ownership of the environment and deletes it.
[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new DatabaseEnvironment);

std::mutex logLock;
std::vector<std::string> logLines;

}  // namespace

std::string DatabaseFile() { return TestHome() + "/store.db"; }

bool Execute(const std::string& statement) {
  std::lock_guard<std::mutex> guard(handlesLock());
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, handles().dbc, &stmt))) return false;
  std::string text = statement;
  SQLRETURN rc = SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS);
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  // ODBC 3 answers SQL_NO_DATA when a DELETE or UPDATE touches no row, which EmptyTables meets on
  // each table that is already empty.
  return SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA;
}

// The trigger is named after the table alone, as REFUSE_MAILBOX, so a table can have one Refusal
// at a time. Check ok() before relying on it.
Refusal::Refusal(const std::string& table, const std::string& column, const std::string& value,
                 const std::string& change)
    : trigger_("REFUSE_" + table) {
  const bool mariadb = std::getenv("ZV_TEST_MARIADB_SOCKET") != nullptr;
  const std::string when = "NEW." + column + " = '" + value + "'";
  // Both forms fail with an error that is not a key violation: SQLSTATE 45000 on MariaDB, and
  // malformed JSON on SQLite, where RAISE would report a constraint error.
  ok_ = Execute(mariadb ? "CREATE TRIGGER " + trigger_ + " BEFORE " + change + " ON " + table +
                              " FOR EACH ROW BEGIN IF " + when +
                              " THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'; END IF; END"
                        : "CREATE TRIGGER " + trigger_ + " BEFORE " + change + " ON " + table + " WHEN " + when +
                              " BEGIN SELECT json('refused'); END");
}

// EmptyTables deletes rows but leaves triggers, so one left behind would go on refusing rows in
// later tests.
Refusal::~Refusal() { Execute("DROP TRIGGER " + trigger_); }

int64_t Count(const std::string& table, const std::string& where) {
  // Count("MAILBOX", "Size=0") runs SELECT count(*) FROM MAILBOX WHERE Size=0. A failed query
  // gives -1, which no real count can be.
  return Number("SELECT count(*) FROM " + table + (where.empty() ? "" : " WHERE " + where));
}

int64_t Number(const std::string& query) {
  std::lock_guard<std::mutex> guard(handlesLock());
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, handles().dbc, &stmt))) return -1;
  std::string text = query;
  int64_t count = -1;
  if (SQL_SUCCEEDED(SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS)) &&
      SQL_SUCCEEDED(SQLFetch(stmt))) {
    SQLBIGINT value = 0;
    SQLLEN indicator = 0;
    if (SQL_SUCCEEDED(SQLGetData(stmt, 1, SQL_C_SBIGINT, &value, 0, &indicator))) count = value;
  }
  // Also closes the cursor, so no open result stays on the shared connection.
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  return count;
}

// A failed ASSERT leaves this function only; the caller runs on with the failure recorded. A table
// added to the schema belongs in this list too, or its rows carry over into the next test.
void EmptyTables() {
  for (const char* table : {"POSTOFFICE", "MAILBOX", "PO_GROUP", "GROUP_MEMBER", "OPTIONS", "AUTH", "ADDRESS_MAP",
                            "SMTP_ACCESS", "SMTP_BLACKLIST", "DOMAIN", "LIST", "LIST_MEMBER", "POP_ACCESS", "DIRECTORY", "POPC"})
    ASSERT_TRUE(Execute(std::string("DELETE FROM ") + table)) << table;
}

// podb() calls this before it loads the backend library, so the settings are in place by then.
void ConfigureArea(const std::string& areaKey) {
  using namespace zv::reg;
  std::string area = std::string(ZV_ROOT_KEY) + "\\" + areaKey;
  ASSERT_TRUE(setString(Hive::LocalMachine, area, "Current Provider", "MySQL"));
  ASSERT_TRUE(setString(Hive::LocalMachine, area + "\\MySQL", "DSN", kDsn));
  ASSERT_TRUE(setDword(Hive::LocalMachine, area + "\\MySQL", "Trusted Connection", 1));
}

void LogCapture::callback(intptr_t, intptr_t, intptr_t, int, const char* text) {
  std::lock_guard<std::mutex> guard(logLock);
  // Copies the text, so the line outlives the caller's buffer; a null text is kept as an empty
  // line.
  logLines.emplace_back(text ? text : "");
}

// Returns a copy, so callers can go through it while other threads still log.
std::vector<std::string> LogCapture::lines() {
  std::lock_guard<std::mutex> guard(logLock);
  return logLines;
}

void LogCapture::clear() {
  std::lock_guard<std::mutex> guard(logLock);
  logLines.clear();
}

// Searches the copy from lines(). Taking logLock here as well would deadlock, since lines() locks
// it and the mutex is not recursive.
bool LogCapture::contains(const std::string& part) {
  for (const std::string& line : lines())
    if (line.find(part) != std::string::npos) return true;
  return false;
}

}  // namespace odbctest
