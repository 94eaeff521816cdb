// A data source for a benchmark's own installation: SQLite through its ODBC
// driver in the installation's folder, or a database of this run on the
// MariaDB server at a unix socket (dropped when the object goes), with the
// store's tables. The ini files are named before the driver manager's first
// call; the areas given are then pointed at it.
#pragma once

#include <sql.h>
#include <sqlext.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "testsupport/files.h"
#include "testsupport/temp_home.h"

namespace benchdb {

// One connection of the bench's own, for the schema and the counts.
struct Database {
  // The connection of the bench itself, for the schema and the counts.
  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
  bool connect(const std::string& dsn) {
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    std::string text = "DSN=" + dsn;
    return SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS, nullptr, 0,
                                          nullptr, SQL_DRIVER_NOPROMPT));
  }
  ~Database() {
    if (dbc != SQL_NULL_HDBC) {
      SQLDisconnect(dbc);
      SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    }
    if (env != SQL_NULL_HENV) SQLFreeHandle(SQL_HANDLE_ENV, env);
  }
  bool execute(std::string text) {
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    SQLRETURN rc = SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA;
  }
  long count(std::string text) {
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    int32_t value = -1;
    SQLLEN indicator = 0;
    if (SQL_SUCCEEDED(SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS)) &&
        SQL_SUCCEEDED(SQLFetch(stmt)))
      SQLGetData(stmt, 1, SQL_C_SLONG, &value, 0, &indicator);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return value;
  }
  // Rows (each the values of one, quoted as Text() does) added in one
  // transaction, a thousand to a statement: a table seeded at once, as a
  // tab-delimited table is written whole.
  bool insertRows(const std::string& table, const std::string& columns, const std::vector<std::string>& rows) {
    SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
    bool done = true;
    for (size_t first = 0; done && first < rows.size(); first += 1000) {
      std::string statement = "INSERT INTO " + table + " (" + columns + ") VALUES ";
      for (size_t i = first; i < std::min(rows.size(), first + 1000); ++i)
        statement += (i == first ? "(" : ",(") + rows[i] + ")";
      done = execute(statement);
    }
    done = SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, dbc, done ? SQL_COMMIT : SQL_ROLLBACK)) && done;
    SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
    return done;
  }
  // A text as an SQL literal (the benches' own names: no backslashes).
  static std::string Text(const std::string& value) {
    std::string quoted = "'";
    for (char c : value) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    return quoted + "'";
  }
  bool makeTables(const std::string& schemaFile) {
    std::ifstream file(schemaFile);
    std::string statement, line;
    while (std::getline(file, line)) {
      if (line.starts_with("--")) continue;
      statement += line + "\n";
      if (line.find(';') == std::string::npos) continue;
      if (!execute(statement)) return false;
      statement.clear();
    }
    return true;
  }
};


// The data source "zvbench" and its tables; false (told on stderr) when the
// server or the tables could not be had.
class DataSource {
 public:
  DataSource(const std::string& folder, const std::string& socket)
      : mariadb_(!socket.empty()), database_("zvbench_" + std::to_string(::getpid())) {
    if (mariadb_) {
      testsupport::WriteBytes(folder + "/odbcinst.ini",
                              "[ZvMariaDB]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libmaodbc.so\n");
      const std::string server = "Driver=ZvMariaDB\nSOCKET=" + socket + "\nUSER=zvtest\n";
      testsupport::WriteBytes(folder + "/odbc.ini",
                              "[zvbench]\n" + server + "DATABASE=" + database_ + "\n[zvbenchserver]\n" + server);
    } else {
      testsupport::WriteBytes(folder + "/odbcinst.ini",
                              "[ZvSQLite3]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so\n");
      testsupport::WriteBytes(folder + "/odbc.ini",
                              "[zvbench]\nDriver=ZvSQLite3\nDatabase=" + folder + "/store.db\nTimeout=10000\n");
    }
    ::setenv("ODBCSYSINI", folder.c_str(), 1);
    ::setenv("ODBCINI", (folder + "/odbc.ini").c_str(), 1);
    if (mariadb_) {
      Database server;
      if (!server.connect("zvbenchserver") || !server.execute("CREATE DATABASE " + database_)) return;
    }
    ready_ = db.connect("zvbench") &&
             db.makeTables(std::string(ZV_SOURCE_DIR) + (mariadb_ ? "/providers/odbc/schema/mysql.sql"
                                                                  : "/providers/odbc/schema/sqlite.sql"));
  }
  ~DataSource() {
    if (mariadb_) db.execute("DROP DATABASE " + database_);
  }
  bool ready() const { return ready_; }
  bool mariadb() const { return mariadb_; }

  // The area (below the root key) keeps its records here, through the backend.
  static void Select(const std::string& areaKey, const char* backendDll) {
    using namespace zv::reg;
    const std::string area = std::string("SOFTWARE\\Zelvane\\Zelvane\\") + areaKey;
    setString(Hive::LocalMachine, area, "Current Provider", "MySQL");
    setString(Hive::LocalMachine, area + "\\MySQL", "Provider DLL", backendDll);
    setString(Hive::LocalMachine, area + "\\MySQL", "DSN", "zvbench");
    setDword(Hive::LocalMachine, area + "\\MySQL", "Trusted Connection", 1);
  }

  // The postoffices (mailboxes, groups), the logins, the address maps, the
  // domains, the lists and the directory through the database backends.
  static void SelectStore() {
    Select("Connectors\\SF\\Providers\\Configuration", "ZVAIPODB.DLL");
    Select("Providers\\Authentication", "ZVAIAUDB.DLL");
    Select("Providers\\Address Map", "ZVAIAMDB.DLL");
    Select("Connectors\\SMTP\\Providers\\Configuration", "ZVAISMDB.DLL");
    Select("Connectors\\LS\\Providers\\Configuration", "ZVAILSDB.DLL");
    Select("Providers\\Directory", "ZVAIDPDB.DLL");
  }

  // The data source a bench asked for with --database (SQLite) or --socket
  // PATH (MariaDB), its tables made and the store's areas pointed at it; none
  // without either. Ends the bench when it cannot be had.
  static std::unique_ptr<DataSource> FromArguments(int argc, char** argv, const std::string& folder,
                                                   const char* bench) {
    bool database = false;
    std::string socket;
    for (int i = 1; i < argc; ++i) {
      if (std::string(argv[i]) == "--database") database = true;
      if (std::string(argv[i]) == "--socket" && i + 1 < argc) {
        database = true;
        socket = argv[i + 1];
      }
    }
    if (!database) return nullptr;
    auto source = std::make_unique<DataSource>(folder, socket);
    if (!source->ready()) {
      std::fprintf(stderr, "%s: the data source or its tables could not be had\n", bench);
      std::exit(1);
    }
    SelectStore();
    std::printf("over the database (%s)\n", source->mariadb() ? "MariaDB" : "SQLite");
    return source;
  }

  Database db;

 private:
  bool mariadb_;
  std::string database_;
  bool ready_ = false;
};

}  // namespace benchdb
