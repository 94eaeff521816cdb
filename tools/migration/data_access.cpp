// The data access layer over unixODBC.
#include "tools/migration/data_access.h"

#include <sql.h>
#include <sqlext.h>

#include "providers/interfaces/database/connection_texts.h"

namespace zv::migration {
namespace {

using zv::odbc::QuoteConnectionValue;

// Long enough for a server on the network, short enough that a window
// waiting on a dead host gives up.
constexpr SQLULEN kLoginTimeoutSeconds = 15;

// Stays at its defaults when the driver has no record to give; fail and open then put a fixed
// sentence in place of the empty text.
struct Diagnostic {
  std::string state;
  int32_t native = 0;
  std::string text;
};

// Reads the first diagnostic record only. It has to run while the handle is still allocated, so
// callers ask here before they free anything.
Diagnostic diagnosticOf(SQLSMALLINT kind, SQLHANDLE handle) {
  Diagnostic d;
  // A SQLSTATE is five characters, and the sixth place holds the terminator.
  SQLCHAR state[6] = {};
  SQLINTEGER native = 0;
  SQLCHAR text[2048] = {};
  SQLSMALLINT length = 0;
  if (SQL_SUCCEEDED(SQLGetDiagRec(kind, handle, 1, state, &native, text, sizeof text, &length))) {
    d.state = reinterpret_cast<char*>(state);
    d.native = native;
    d.text = reinterpret_cast<char*>(text);
  }
  return d;
}

// Owns both handles from construction on. Each command gets a statement handle of its own, freed
// before the call returns, so no result stays open between two calls.
class OdbcConnection : public DbConnection {
 public:
  OdbcConnection(SQLHENV env, SQLHDBC dbc, bool sqlServerProvider)
      : env_(env), dbc_(dbc), sqlServerProvider_(sqlServerProvider) {}
  ~OdbcConnection() override {
    // ODBC wants this order: a connection handle can be freed only once disconnected, and the
    // environment only when no connection is left in it.
    SQLDisconnect(dbc_);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    SQLFreeHandle(SQL_HANDLE_ENV, env_);
  }

  bool execute(const std::string& command, DbError& error) override {
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    if (!run(command, stmt, error)) return false;
    // Every result of the batch, so a later statement's failure is seen.
    for (;;) {
      // A batch can fail in its second or third statement although SQLExecDirect succeeded on the
      // first. Without this walk, such a failure would be reported as success.
      SQLRETURN rc = SQLMoreResults(stmt);
      if (rc == SQL_NO_DATA) break;
      if (!SQL_SUCCEEDED(rc)) {
        fail(SQL_HANDLE_STMT, stmt, error);
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        return false;
      }
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return true;
  }

  bool queryNumber(const std::string& query, int64_t& value, DbError& error) override {
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    if (!run(query, stmt, error)) return false;
    bool ok = false;
    // A query without a row gives SQL_NO_DATA here, which does not count as success, so the call
    // returns false and value stays as the caller left it.
    SQLRETURN rc = SQLFetch(stmt);
    if (SQL_SUCCEEDED(rc)) {
      SQLBIGINT number = 0;
      SQLLEN indicator = 0;
      rc = SQLGetData(stmt, 1, SQL_C_SBIGINT, &number, 0, &indicator);
      if (SQL_SUCCEEDED(rc)) {
        // A NULL in the column is read as 0 and still counts as success.
        value = indicator == SQL_NULL_DATA ? 0 : number;
        ok = true;
      }
    }
    if (!ok) fail(SQL_HANDLE_STMT, stmt, error);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return ok;
  }

 private:
  // On true the caller owns stmt and must free it; on false there is nothing to free, as it was
  // never allocated or has been freed here.
  bool run(const std::string& command, SQLHSTMT& stmt, DbError& error) {
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt))) {
      fail(SQL_HANDLE_DBC, dbc_, error);
      return false;
    }
    std::string text = command;
    SQLRETURN rc = SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(text.data()), static_cast<SQLINTEGER>(text.size()));
    // SQL_NO_DATA is what an UPDATE or DELETE that matches no row returns, so it is taken as
    // success.
    if (SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA) return true;
    fail(SQL_HANDLE_STMT, stmt, error);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    stmt = SQL_NULL_HSTMT;
    return false;
  }

  // Turns the native code into the number the repositories branch on. With SQL Server's provider
  // 1801 becomes kErrorCommand and anything else kErrorFail; otherwise 1007 becomes
  // kErrorDatabaseExistsMySql and anything else kErrorCommand.
  void fail(SQLSMALLINT kind, SQLHANDLE handle, DbError& error) {
    Diagnostic d = diagnosticOf(kind, handle);
    error.description = d.text.empty() ? "The command failed" : d.text;
    if (sqlServerProvider_) {
      error.number = d.native == kSqlServerDatabaseExists ? kErrorCommand : kErrorFail;
    } else {
      error.number = d.native == kMySqlDatabaseExists ? kErrorDatabaseExistsMySql : kErrorCommand;
    }
  }

  SQLHENV env_;
  SQLHDBC dbc_;
  bool sqlServerProvider_;
};

class OdbcDataAccess : public DataAccess {
 public:
  std::unique_ptr<DbConnection> open(const ConnectionRequest& request, DbError& error) override {
    error.clear();
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    // Reads the diagnostic first, then frees what has been allocated so far, the connection before
    // its environment. Both are captured by reference, so each call sees the handles as they are
    // at that moment.
    auto failed = [&](SQLSMALLINT kind, SQLHANDLE handle) -> std::unique_ptr<DbConnection> {
      Diagnostic d = handle ? diagnosticOf(kind, handle) : Diagnostic{};
      error.number = kErrorFail;
      error.description = d.text.empty() ? "The connection could not be opened" : d.text;
      if (dbc) SQLFreeHandle(SQL_HANDLE_DBC, dbc);
      if (env) SQLFreeHandle(SQL_HANDLE_ENV, env);
      return nullptr;
    };
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) return failed(0, nullptr);
    // The version must be set before a connection handle is allocated, or the driver manager
    // refuses the allocation as out of sequence.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc))) return failed(SQL_HANDLE_ENV, env);
    SQLSetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(kLoginTimeoutSeconds), 0);
    std::string text = odbcConnectionString(request);
    SQLRETURN rc = SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(text.data()),
                                    static_cast<SQLSMALLINT>(text.size()), nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    // The text holds the password, so it is zeroed on success and on failure alike. Writing
    // through volatile keeps the compiler from dropping stores to a string that is not read again.
    volatile char* p = text.data();
    for (size_t i = 0; i < text.size(); ++i) p[i] = 0;
    if (!SQL_SUCCEEDED(rc)) return failed(SQL_HANDLE_DBC, dbc);
    return std::make_unique<OdbcConnection>(env, dbc, request.provider == kSqlServerProvider);
  }
};

}  // namespace

ConnectionRequest::~ConnectionRequest() {
  // Each copy of a request zeroes its own password when it goes.
  volatile char* p = password.data();
  for (size_t i = 0; i < password.size(); ++i) p[i] = 0;
}

// For provider "", user root, password pw and catalog Zelvane on data source Zelvane-MySQL this
// gives DSN=Zelvane-MySQL;DATABASE=Zelvane;UID=root;PWD=pw, as long as no value needs quoting.
std::string odbcConnectionString(const ConnectionRequest& request) {
  std::string text;
  auto add = [&text](const char* key, const std::string& value) {
    if (!text.empty()) text += ';';
    text += key;
    text += '=';
    text += QuoteConnectionValue(value);
  };
  if (request.provider == kSqlServerProvider) {
    add("DRIVER", request.driver);
    add("SERVER", request.dataSource);
    if (!request.initialCatalog.empty()) add("DATABASE", request.initialCatalog);
  } else if (!request.connectionString.empty()) {
    // Taken over as it stands, without quoting, so the caller must hand in well-formed key=value
    // pairs.
    text = request.connectionString;
    if (!request.initialCatalog.empty()) add("DATABASE", request.initialCatalog);
  } else {
    add("DSN", request.dataSource);
    if (!request.initialCatalog.empty()) add("DATABASE", request.initialCatalog);
  }
  if (request.integratedSecurity) {
    add("Trusted_Connection", "Yes");
  } else {
    if (!request.userId.empty()) add("UID", request.userId);
    if (!request.password.empty()) add("PWD", request.password);
  }
  return text;
}

DataAccess& odbcDataAccess() {
  static OdbcDataAccess access;
  return access;
}

}  // namespace zv::migration
