// The configuration data store rows and the database read/write/delete test.
#include <sql.h>
#include <sqlext.h>

#include <string>

#include "common/settings/tables/configuration_area.h"
#include "common/settings/tables/postoffice_backend.h"
#include "common/settings/tables/providers.h"
#include "providers/interfaces/database/connection_texts.h"
#include "tools/common/tool_config.h"
#include "tools/common/tool_registry.h"
#include "tools/common/tool_strings.h"
#include "tools/diag/diag_tests.h"

namespace zv::diag {

using zv::tools::readLocalDWORD;
using zv::tools::readLocalString;
using zv::tools::rootSubkey;

namespace {

std::string odbcError(SQLSMALLINT kind, SQLHANDLE handle) {
  SQLCHAR state[6] = {};
  SQLCHAR message[513] = {};
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  SQLRETURN rc = SQLGetDiagRec(kind, handle, 1, state, &native, message, sizeof message - 1, &length);
  if (!SQL_SUCCEEDED(rc)) return "ERROR: SQLGetDiagRec failed to retrieve additional error information\n";
  return "ERROR: " + std::string(reinterpret_cast<char*>(message)) + "\n";
}

int runStatement(Report& r, const char* step, bool mySql, SQLHDBC dbc, const char* statement) {
  r.put(std::string(step) + ": Allocating Statement Handle (SQLAllocHandle)....");
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt))) {
    r.put("Fail [" + html(odbcError(SQL_HANDLE_DBC, dbc)) + "]<BR>");
    return 0;
  }
  r.put("Success<BR>");
  if (mySql) {
    SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_KEYSET_DRIVEN), 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_CONCURRENCY, reinterpret_cast<SQLPOINTER>(SQL_CONCUR_VALUES), 0);
  } else {
    SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_FORWARD_ONLY), 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_CONCURRENCY, reinterpret_cast<SQLPOINTER>(SQL_CONCUR_READ_ONLY), 0);
  }
  r.put(std::string(step) + ": Executing Statement (SQLExecDirect)....");
  SQLRETURN rc = SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(statement)), SQL_NTS);
  if (SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA) {
    r.put("Success<BR>");
    r.put(std::string(step) + ": Releasing Statement (SQLFreeHandle)....");
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    r.put("Success<BR>");
    return 1;
  }
  r.put("Fail [" + html(odbcError(SQL_HANDLE_STMT, stmt)) + "]<BR>");
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  return 0;
}

}  // namespace

int testODBCStore(Report& r, const std::string& provider, uint32_t poolingMode, const std::string& connectionString) {
  bool mySql = zv::tools::equalsNoCase(provider, "MySQL");
  r.put("Allocating Environment (SQLAllocEnv)....");
  SQLHENV env = SQL_NULL_HENV;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) {
    r.put("Fail [" + html(odbcError(SQL_HANDLE_ENV, env)) + "]<BR>");
    if (env != SQL_NULL_HENV) SQLFreeHandle(SQL_HANDLE_ENV, env);
    return 0;
  }
  r.put("Success<BR>");
  if (!mySql) {
    r.put("Setting ODBC Version (SQLSetEnvAttr)::SQL_ATTR_ODBC_VERSION=SQL_OV_ODBC3 ....");
    if (!SQL_SUCCEEDED(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0))) {
      r.put("Fail [" + html(odbcError(SQL_HANDLE_ENV, env)) + "]<BR>");
      SQLFreeHandle(SQL_HANDLE_ENV, env);
      return 0;
    }
    r.put("Success<BR>");
  } else {
    // The driver manager wants a version before a connection is allocated.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  }
  const char* poolingText = nullptr;
  uintptr_t pooling = SQL_CP_OFF;
  switch (poolingMode) {
    case 1: poolingText = "SQL_CP_DEFAULT"; pooling = SQL_CP_OFF; break;
    case 2: poolingText = "SQL_CP_OFF"; pooling = SQL_CP_OFF; break;
    case 3: poolingText = "SQL_CP_ONE_PER_DRIVER"; pooling = SQL_CP_ONE_PER_DRIVER; break;
    case 4: poolingText = "SQL_CP_ONE_PER_HENV"; pooling = SQL_CP_ONE_PER_HENV; break;
    default: break;
  }
  if (poolingText) {
    r.put(std::string("Setting ODBC Connection Pooling (SQLSetEnvAttr)::SQL_ATTR_CONNECTION_POOLING=") + poolingText +
          " ....");
    if (!SQL_SUCCEEDED(SQLSetEnvAttr(SQL_NULL_HENV, SQL_ATTR_CONNECTION_POOLING, reinterpret_cast<SQLPOINTER>(pooling),
                                     SQL_IS_UINTEGER))) {
      r.put("Fail [" + html(odbcError(SQL_HANDLE_ENV, env)) + "]<BR>");
      SQLFreeHandle(SQL_HANDLE_ENV, env);
      return 0;
    }
    r.put("Success<BR>");
  }
  r.put("Allocating Database Connection (SQLAllocConnect)....");
  SQLHDBC dbc = SQL_NULL_HDBC;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc))) {
    r.put("Fail [" + html(odbcError(SQL_HANDLE_ENV, env)) + "]<BR>");
    if (dbc != SQL_NULL_HDBC) SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return 0;
  }
  SQLSetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(5), 0);
  std::string text = connectionString.empty() ? "Zelvane" : connectionString;
  SQLCHAR out[1024];
  SQLSMALLINT outLength = 0;
  SQLRETURN rc = SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS, out, sizeof out,
                                  &outLength, SQL_DRIVER_NOPROMPT);
  if (!SQL_SUCCEEDED(rc)) {
    r.put("Fail [" + html(odbcError(SQL_HANDLE_DBC, dbc)) + "]<BR>");
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return 0;
  }
  r.put("Success<BR>");
  runStatement(r, "Test Preparation", mySql, dbc, "DELETE FROM OPTIONS WHERE Query = 'OPTION_TEST'");
  int ok = runStatement(r, "Data Insert Test", mySql, dbc, "SELECT * FROM OPTIONS") &&
           runStatement(r, "Data Insert Test", mySql, dbc,
                        "Insert into OPTIONS(Scope,Query,OptionName,OptionValue) VALUES "
                        "(0,'OPTION_TEST','TestSeting','0')") &&
           runStatement(r, "Data Deletion Test", mySql, dbc, "DELETE FROM OPTIONS WHERE Query = 'OPTION_TEST'");
  SQLDisconnect(dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  return ok;
}

void writeDataStoreRows(RunContext& run, Report& r) {
  namespace backend = zv::settings::postoffice_backend;
  std::string provider = readLocalString(zv::settings::configuration_area::CurrentProvider, "Connectors\\SF");
  if (zv::tools::upper(provider).find("TAB DELIMITED") != std::string::npos) {
    r.put("<TR><TD>Configuration Provider:</TD><TD>" + html(provider) + "</TD><TD>Success</TD>");
    r.statusCell(kPass, CellForm::Plain);
    r.put("</TR>\n");
  } else {
    std::string database = readLocalString(backend::Database, provider);
    std::string dsn = readLocalString(backend::DSN, provider);
    std::string host = readLocalString(backend::Host, provider);
    std::string user = readLocalString(backend::UserName, provider);
    uint32_t trusted = readLocalDWORD(backend::TrustedConnection, provider);
    uint32_t mode = storedNumberOr(zv::settings::providers::ConnectionMode);
    uint32_t pooling = storedNumberOr(zv::settings::providers::ConnectionPoolingMode);
    const char* poolingName = pooling == 0   ? "ZV_CONN_POOL_IGNORE"
                              : pooling == 2 ? "ZV_CONN_POOL_NONE"
                              : pooling == 3 || pooling == 4 ? "ZV_CONN_POOL_ONE_PER_DRIVER"
                                                             : "ZV_CONN_POOL_DEFAULT";
    // Values go in braced where the string's syntax would read them
    // otherwise; the stored password is decrypted as the store does and
    // lives only in this string.
    std::string connection;
    bool usable = true;
    if (trusted != 0) {
      connection = "DSN=" + zv::odbc::QuoteConnectionValue(dsn) + ";Trusted_Connection=yes";
    } else {
      std::string stored = readLocalString(backend::Password, provider);
      std::string password;
      if (!stored.empty() && !zv::odbc::DecryptWithSystemOptions(stored, password)) usable = false;
      connection = "DSN=" + zv::odbc::QuoteConnectionValue(dsn) + ";UID=" + zv::odbc::QuoteConnectionValue(user) +
                   ";PWD=" + zv::odbc::QuoteConnectionValue(password);
    }
    std::string detail =
        "<TABLE WIDTH=100% BORDER=1 CELLPADDING=2 CELLSPACING=0><TR><TD NOWRAP>DSN:</TD><TD NOWRAP>" + html(dsn) +
        "</TD></TR><TR><TD NOWRAP>Database:</TD><TD NOWRAP>" + html(database) +
        "</TD></TR><TR><TD NOWRAP>Host</TD><TD NOWRAP>" + html(host) +
        "</TD></TR><TR><TD NOWRAP>UserName</TD><TD NOWRAP>" + html(user) +
        "</TD></TR><TR><TD NOWRAP>Trusted Connection:</TD><TD NOWRAP>" + (trusted == 1 ? "Yes" : "No") +
        "</TD><TR><TD NOWRAP>Connection Mode:</TD><TD NOWRAP>" +
        (mode == 0 ? "Shared connection accross threads" : "Seperate connection per thread") +
        "</TD></TR><TR><TD NOWRAP>Connection Pooling:</TD><TD NOWRAP>" + poolingName + "</TD></TR></TABLE>";
    r.put("<TR><TD>Configuration Provider:</TD><TD>" + html(provider) + "</TD><TD>" + detail + "</TD>");
    r.statusCell(kPass, CellForm::Plain);
    r.put("</TR>\n");
    r.put("<TR><TD>Provider Test:</TD><TD>Database Read/Write/Delete Test</TD><TD NOWRAP>");
    int passed = 0;
    if (usable) {
      passed = testODBCStore(r, provider, pooling, connection);
    } else {
      r.put("Allocating Environment (SQLAllocEnv)....Fail [ERROR: The stored password could not be decrypted\n]<BR>");
    }
    std::fill(connection.begin(), connection.end(), '\0');
    r.put("</TD>");
    r.statusCell(passed ? kPass : kFail, CellForm::Plain);
    r.put("</TR>\n");
  }
  r.put("<TR><TD>Configuration Directory:</TD><TD>" + html(run.smtp.configurationDirectory) + "</TD><TD>Success</TD>");
  r.statusCell(kPass, CellForm::Plain);
  r.put("</TR>\n");
}

}  // namespace zv::diag
