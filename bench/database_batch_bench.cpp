// N mailboxes added to one postoffice through the postoffice backends, as a
// console operation adds them: the tab-delimited backend in one change batch,
// and the database backend row by row (each row its own commit) and in one
// batch (one transaction). The database is SQLite through its ODBC driver, or
// with --socket the MariaDB server at that unix socket (a database of this
// run is made there, with the store's tables, and dropped at the end; a
// private server: providers/odbc/tests/mariadb_server.sh start FOLDER).
//   database_batch_bench [--mailboxes N] [--socket PATH] [--row-by-row-limit M]
//                        (10000; row by row only up to M mailboxes, 10000)
// Prints the seconds of each and the database's batch against the tab
// backend's.
#include <dlfcn.h>
#include <sql.h>
#include <sqlext.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "common/registry_access.h"
#include "platform/change_batch.h"
#include "platform/registry.h"
#include "providers/interfaces/po_records.h"
#include "testsupport/files.h"
#include "testsupport/libraries.h"
#include "testsupport/temp_home.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr char kArea[] = ZV_ROOT_KEY "\\Connectors\\SF\\Providers\\Configuration";

const char* option(int argc, char** argv, const char* name, const char* fallback) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], name) == 0) return argv[i + 1];
  return fallback;
}

template <size_t N>
void put(char (&field)[N], const std::string& text) {
  std::snprintf(field, N, "%s", text.c_str());
}

// One connection of the bench's own, for the schema and the counts.
struct Database {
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

using RecordCall = int (*)(void*);

// Adds the mailboxes m00000.. to postoffice "Bench"; seconds, or -1 when an
// add failed or the batch did not commit.
double addMailboxes(void* backend, int first, int count, bool inBatch) {
  auto add = reinterpret_cast<RecordCall>(dlsym(backend, "MailboxAdd"));
  if (add == nullptr) return -1;
  const auto start = Clock::now();
  zv::batch::Scope batch;
  if (!inBatch) batch.Commit();
  for (int n = first; n < first + count; ++n) {
    MailboxRecord box{};
    char name[16];
    std::snprintf(name, sizeof name, "m%05d", n);
    put(box.Postoffice, "Bench");
    put(box.Mailbox, name);
    box.Status = 1;
    box.SizeLimit = -1;
    box.Size = -1;
    if (add(&box) != 1) return -1;
  }
  if (inBatch && !batch.Commit()) return -1;
  return std::chrono::duration<double>(Clock::now() - start).count();
}

bool addPostoffice(void* backend) {
  auto add = reinterpret_cast<RecordCall>(dlsym(backend, "PostofficeAdd"));
  PostofficeRecord po{};
  put(po.Name, "Bench");
  put(po.Account, "Bench");
  po.Status = 1;
  return add != nullptr && add(&po) == 1;
}

void* load(const char* file) {
  return dlopen((std::string(ZV_APP_DIR) + "/" + file).c_str(), RTLD_NOW | RTLD_LOCAL);
}

}  // namespace

int main(int argc, char** argv) {
  const int mailboxes = std::atoi(option(argc, argv, "--mailboxes", "10000"));
  const int rowLimit = std::atoi(option(argc, argv, "--row-by-row-limit", "10000"));
  const std::string socket = option(argc, argv, "--socket", "");
  if (mailboxes < 1) {
    std::fprintf(stderr, "usage: database_batch_bench [--mailboxes N] [--socket PATH] [--row-by-row-limit M]\n");
    return 2;
  }
  testsupport::TempHome home("database-batch-bench", {"registry", "run", "logs", "config/POSTOFFICES/Bench"});
  zv::reg::setString(zv::reg::Hive::LocalMachine, ZV_ROOT_KEY, "Application Directory", ZV_APP_DIR);
  zv::reg::setString(zv::reg::Hive::LocalMachine, ZV_ROOT_KEY, "Configuration Directory", home.path("config"));

  // The data source, named before the driver manager's first call.
  const bool mariadb = !socket.empty();
  const std::string database = "zvbench_" + std::to_string(::getpid());
  if (mariadb) {
    testsupport::WriteBytes(home.path("odbcinst.ini"), "[ZvMariaDB]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libmaodbc.so\n");
    const std::string server = "Driver=ZvMariaDB\nSOCKET=" + socket + "\nUSER=zvtest\n";
    testsupport::WriteBytes(home.path("odbc.ini"),
                            "[zvbench]\n" + server + "DATABASE=" + database + "\n[zvbenchserver]\n" + server);
  } else {
    testsupport::WriteBytes(home.path("odbcinst.ini"),
                            "[ZvSQLite3]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so\n");
    testsupport::WriteBytes(home.path("odbc.ini"),
                            "[zvbench]\nDriver=ZvSQLite3\nDatabase=" + home.path("store.db") + "\nTimeout=10000\n");
  }
  ::setenv("ODBCSYSINI", home.root().c_str(), 1);
  ::setenv("ODBCINI", home.path("odbc.ini").c_str(), 1);
  if (mariadb) {
    Database server;
    if (!server.connect("zvbenchserver") || !server.execute("CREATE DATABASE " + database)) {
      std::fprintf(stderr, "database_batch_bench: the server at %s cannot be reached\n", socket.c_str());
      return 1;
    }
  }
  Database db;
  if (!db.connect("zvbench") ||
      !db.makeTables(std::string(ZV_SOURCE_DIR) + (mariadb ? "/providers/odbc/schema/mysql.sql"
                                                           : "/providers/odbc/schema/sqlite.sql"))) {
    std::fprintf(stderr, "database_batch_bench: the store's tables could not be made\n");
    return 1;
  }

  testsupport::SelectProvider(kArea, "ZVAIPOTD.DLL");
  void* tab = load("ZVAIPOTD.so");
  zv::reg::setString(zv::reg::Hive::LocalMachine, kArea, "Current Provider", "MySQL");
  zv::reg::setString(zv::reg::Hive::LocalMachine, std::string(kArea) + "\\MySQL", "Provider DLL", "ZVAIPODB.DLL");
  zv::reg::setString(zv::reg::Hive::LocalMachine, std::string(kArea) + "\\MySQL", "DSN", "zvbench");
  zv::reg::setDword(zv::reg::Hive::LocalMachine, std::string(kArea) + "\\MySQL", "Trusted Connection", 1);
  void* odbc = load("ZVAIPODB.so");
  if (tab == nullptr || odbc == nullptr || !addPostoffice(tab) || !addPostoffice(odbc)) {
    std::fprintf(stderr, "database_batch_bench: the backends could not be loaded (%s)\n", dlerror());
    return 1;
  }

  const double tabBatch = addMailboxes(tab, 0, mailboxes, true);
  const double dbBatch = addMailboxes(odbc, 0, mailboxes, true);
  const bool committed = db.count("SELECT count(*) FROM MAILBOX") == mailboxes;
  const int rows = std::min(mailboxes, rowLimit);
  const double dbRows = addMailboxes(odbc, mailboxes, rows, false);
  if (mariadb) db.execute("DROP DATABASE " + database);
  if (tabBatch < 0 || dbBatch < 0 || dbRows < 0 || !committed) {
    std::fprintf(stderr, "database_batch_bench: an add failed or a batch did not commit (%.3f %.3f %.3f, %ld rows)\n",
                 tabBatch, dbBatch, dbRows, db.count("SELECT count(*) FROM MAILBOX"));
    return 1;
  }
  std::printf("mailboxes %d, database %s\n", mailboxes, mariadb ? "MariaDB" : "SQLite");
  std::printf("%-40s %10.3f s\n", "tab backend, one batch", tabBatch);
  std::printf("%-40s %10.3f s\n", "database backend, one batch", dbBatch);
  std::printf("%-40s %10.3f s  (%d mailboxes)\n", "database backend, row by row", dbRows, rows);
  std::printf("%-40s %10.2f x\n", "database batch / tab batch", dbBatch / tabBatch);
  return 0;
}
