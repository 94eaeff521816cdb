// The activity table of an ODBC database.
#include "services/framework/activity_database.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "common/scrambler.h"
#include "common/settings/tables/activity_database.h"
namespace zv::svc {

namespace {

constexpr SQLINTEGER kConnectionReset = 10054;

// A value that would end its attribute or start another is given in braces.
std::string attributeValue(const std::string& value) {
  if (value.find_first_of(";{}=") == std::string::npos && (value.empty() || (value.front() != ' ' && value.back() != ' ')))
    return value;
  std::string quoted = "{";
  for (char c : value) {
    quoted += c;
    if (c == '}') quoted += '}';
  }
  return quoted + "}";
}

// The native error of a failed statement.
SQLINTEGER nativeError(SQLHSTMT statement) {
  SQLCHAR state[6];
  SQLINTEGER native = 0;
  SQLCHAR message[512];
  SQLSMALLINT length = 0;
  if (!SQL_SUCCEEDED(SQLGetDiagRec(SQL_HANDLE_STMT, statement, 1, state, &native, message, sizeof message, &length)))
    return 0;
  return native;
}

}  // namespace

// The database handles; statements run one at a time on them.
struct ActivityDatabase::State {
  std::string key;
  std::mutex lock;
  SQLHENV environment = SQL_NULL_HENV;
  SQLHDBC connection = SQL_NULL_HDBC;
  std::string connectionString;
  bool connected = false;

  // The declared value, read at the key this database was given.
  std::string readText(const zv::settings::Setting& setting) const {
    return zv::settings::readText(zv::settings::relocated(setting, key));
  }

  void freeHandles() {
    if (connection != SQL_NULL_HDBC) {
      if (connected) SQLDisconnect(connection);
      SQLFreeHandle(SQL_HANDLE_DBC, connection);
      connection = SQL_NULL_HDBC;
    }
    if (environment != SQL_NULL_HENV) {
      SQLFreeHandle(SQL_HANDLE_ENV, environment);
      environment = SQL_NULL_HENV;
    }
    connected = false;
  }

  // Under lock.
  bool connectLocked() {
    freeHandles();
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &environment))) {
      environment = SQL_NULL_HENV;
      return false;
    }
    SQLSetEnvAttr(environment, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, environment, &connection))) {
      connection = SQL_NULL_HDBC;
      freeHandles();
      return false;
    }
    SQLSetConnectAttr(connection, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(5), 0);
    std::string text = connectionString;
    SQLCHAR completed[1024];
    SQLSMALLINT completedLength = 0;
    const SQLRETURN rc = SQLDriverConnect(connection, nullptr, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS,
                                          completed, sizeof completed, &completedLength, SQL_DRIVER_NOPROMPT);
    // The completed string may carry the password too.
    std::memset(completed, 0, sizeof completed);
    std::memset(text.data(), 0, text.size());
    connected = SQL_SUCCEEDED(rc);
    if (!connected) {
      SQLCHAR state[6];
      SQLINTEGER native = 0;
      SQLCHAR message[512];
      SQLSMALLINT length = 0;
      SQLGetDiagRec(SQL_HANDLE_DBC, connection, 1, state, &native, message, sizeof message, &length);
    }
    return connected;
  }

  // 0 written, else the native error (-1 without one).
  SQLINTEGER insertRow(ActivityDatabaseRow& row) {
    SQLHSTMT statement = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, connection, &statement))) return -1;
    static const char kInsert[] =
        "INSERT INTO ACTIVITY (entrydate, source, c_ip, agent, account, s_ip, s_port, cs_method, cs_uristem, "
        "cs_uriquery, s_computername, sc_bytes, cs_bytes, cs_username) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
        "?)";
    SQLINTEGER result = -1;
    if (SQL_SUCCEEDED(SQLPrepare(statement, reinterpret_cast<SQLCHAR*>(const_cast<char*>(kInsert)), SQL_NTS))) {
      SQLLEN textLengths[11];
      SQLLEN numberLengths[3] = {0, 0, 0};
      std::string* texts[] = {&row.EntryDate, &row.Source,        &row.ClientAddress, &row.Agent,
                              &row.Account,   &row.ServerAddress, &row.Method,        &row.UriStem,
                              &row.UriQuery,  &row.ComputerName,  &row.UserName};
      const SQLUSMALLINT textColumns[] = {1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 14};
      bool bound = true;
      for (int i = 0; i < 11; ++i) {
        textLengths[i] = static_cast<SQLLEN>(texts[i]->size());
        const SQLULEN width = texts[i]->empty() ? 1 : texts[i]->size();
        bound = bound && SQL_SUCCEEDED(SQLBindParameter(statement, textColumns[i], SQL_PARAM_INPUT, SQL_C_CHAR,
                                                        SQL_VARCHAR, width, 0, texts[i]->data(),
                                                        static_cast<SQLLEN>(texts[i]->size()), &textLengths[i]));
      }
      SQLINTEGER numbers[] = {row.ServerPort, row.BytesSent, row.BytesReceived};
      const SQLUSMALLINT numberColumns[] = {7, 12, 13};
      for (int i = 0; i < 3; ++i)
        bound = bound && SQL_SUCCEEDED(SQLBindParameter(statement, numberColumns[i], SQL_PARAM_INPUT, SQL_C_SLONG,
                                                        SQL_INTEGER, 0, 0, &numbers[i], 0, &numberLengths[i]));
      if (bound) {
        const SQLRETURN rc = SQLExecute(statement);
        result = SQL_SUCCEEDED(rc) ? 0 : nativeError(statement);
        if (result == 0 && !SQL_SUCCEEDED(rc)) result = -1;
      }
    }
    SQLFreeHandle(SQL_HANDLE_STMT, statement);
    return result;
  }
};

ActivityDatabase::ActivityDatabase(std::string settingsKey) : state_(new State) { state_->key = std::move(settingsKey); }

std::string ActivityDatabase::connectionString() const {
  namespace db = zv::settings::activity_database;
  const std::string dataSource = state_->readText(db::DataSource);
  if (!dataSource.empty()) return dataSource;
  const uint32_t trusted = zv::settings::readNumber(zv::settings::relocated(db::TrustedConnection, state_->key));
  const std::string dsn = state_->readText(db::DSN);
  if (trusted) return "DSN=" + attributeValue(dsn) + ";Trusted_Connection=yes";
  // The password may be kept scrambled with the installation's key.
  const std::string stored = state_->readText(db::Password);
  char password[1024] = "";
  DecryptPassword(stored.c_str(), password, sizeof password);
  std::string text = "DSN=" + attributeValue(dsn) + ";UID=" + attributeValue(state_->readText(db::UserName)) +
                     ";PWD=" + attributeValue(password);
  std::memset(password, 0, sizeof password);
  return text;
}

bool ActivityDatabase::open() {
  const std::string text = connectionString();
  std::lock_guard<std::mutex> guard(state_->lock);
  state_->connectionString = text;
  return state_->connectLocked();
}

void ActivityDatabase::close() {
  std::lock_guard<std::mutex> guard(state_->lock);
  state_->freeHandles();
  std::fill(state_->connectionString.begin(), state_->connectionString.end(), '\0');
  state_->connectionString.clear();
}

bool ActivityDatabase::connected() const {
  std::lock_guard<std::mutex> guard(state_->lock);
  return state_->connected;
}

void ActivityDatabase::write(const ActivityDatabaseRow& given) {
  ActivityDatabaseRow row = given;
  std::lock_guard<std::mutex> guard(state_->lock);
  if (!state_->connected) return;
  if (state_->insertRow(row) == kConnectionReset && state_->connectLocked()) state_->insertRow(row);
}

}  // namespace zv::svc
