// The activity log's modes and the database log of mode 4.
#include "services/pop/activity_log.h"

#include <sql.h>
#include <sqlext.h>

#include <cstdio>
#include <cstring>
#include <mutex>

#include "common/scrambler.h"
#include "common/sysutil.h"
#include "services/framework/daily_log.h"
#include "services/framework/framework_output.h"
#include "services/framework/log_clock.h"
#include "services/pop/pop_logs.h"
#include "services/pop/pop_session.h"
#include "services/pop/pop_settings.h"

namespace {

constexpr const char* kDatabaseKey = ZV_ROOT_KEY "\\Providers\\Logging\\Activity";
constexpr uint32_t kActivityDatabaseMode = 4;
constexpr SQLINTEGER kConnectionReset = 10054;

// The process's database handles; statements run one at a time on them.
std::mutex g_databaseLock;
SQLHENV g_environment = SQL_NULL_HENV;
SQLHDBC g_connection = SQL_NULL_HDBC;
std::string g_connectionString;
bool g_connected = false;

std::string readText(const char* name) {
  char value[1024] = "";
  if (!ReadRegistryString(kDatabaseKey, name, value)) return {};
  return value;
}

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

void freeHandles() {
  if (g_connection != SQL_NULL_HDBC) {
    if (g_connected) SQLDisconnect(g_connection);
    SQLFreeHandle(SQL_HANDLE_DBC, g_connection);
    g_connection = SQL_NULL_HDBC;
  }
  if (g_environment != SQL_NULL_HENV) {
    SQLFreeHandle(SQL_HANDLE_ENV, g_environment);
    g_environment = SQL_NULL_HENV;
  }
  g_connected = false;
}

// Under g_databaseLock.
bool connectLocked() {
  freeHandles();
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &g_environment))) {
    g_environment = SQL_NULL_HENV;
    return false;
  }
  SQLSetEnvAttr(g_environment, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, g_environment, &g_connection))) {
    g_connection = SQL_NULL_HDBC;
    freeHandles();
    return false;
  }
  SQLSetConnectAttr(g_connection, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(5), 0);
  std::string text = g_connectionString;
  SQLCHAR completed[1024];
  SQLSMALLINT completedLength = 0;
  const SQLRETURN rc = SQLDriverConnect(g_connection, nullptr, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS,
                                        completed, sizeof completed, &completedLength, SQL_DRIVER_NOPROMPT);
  // The completed string may carry the password too.
  std::memset(completed, 0, sizeof completed);
  std::memset(text.data(), 0, text.size());
  g_connected = SQL_SUCCEEDED(rc);
  if (!g_connected) {
    SQLCHAR state[6];
    SQLINTEGER native = 0;
    SQLCHAR message[512];
    SQLSMALLINT length = 0;
    SQLGetDiagRec(SQL_HANDLE_DBC, g_connection, 1, state, &native, message, sizeof message, &length);
  }
  return g_connected;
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

struct ActivityRow {
  std::string entryDate, source, clientAddress, agent, account, serverAddress;
  SQLINTEGER serverPort;
  std::string method, uriStem, uriQuery, computerName;
  SQLINTEGER bytesSent, bytesReceived;
  std::string userName;
};

// 0 written, else the native error (-1 without one).
SQLINTEGER insertRow(ActivityRow& row) {
  SQLHSTMT statement = SQL_NULL_HSTMT;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, g_connection, &statement))) return -1;
  static const char kInsert[] =
      "INSERT INTO ACTIVITY (entrydate, source, c_ip, agent, account, s_ip, s_port, cs_method, cs_uristem, "
      "cs_uriquery, s_computername, sc_bytes, cs_bytes, cs_username) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
  SQLINTEGER result = -1;
  if (SQL_SUCCEEDED(SQLPrepare(statement, reinterpret_cast<SQLCHAR*>(const_cast<char*>(kInsert)), SQL_NTS))) {
    SQLLEN textLengths[11];
    SQLLEN numberLengths[3] = {0, 0, 0};
    std::string* texts[] = {&row.entryDate, &row.source,  &row.clientAddress, &row.agent,
                            &row.account,   &row.serverAddress, &row.method,  &row.uriStem,
                            &row.uriQuery,  &row.computerName, &row.userName};
    const SQLUSMALLINT textColumns[] = {1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 14};
    bool bound = true;
    for (int i = 0; i < 11; ++i) {
      textLengths[i] = static_cast<SQLLEN>(texts[i]->size());
      const SQLULEN width = texts[i]->empty() ? 1 : texts[i]->size();
      bound = bound && SQL_SUCCEEDED(SQLBindParameter(statement, textColumns[i], SQL_PARAM_INPUT, SQL_C_CHAR,
                                                      SQL_VARCHAR, width, 0, texts[i]->data(),
                                                      static_cast<SQLLEN>(texts[i]->size()), &textLengths[i]));
    }
    SQLINTEGER* numbers[] = {&row.serverPort, &row.bytesSent, &row.bytesReceived};
    const SQLUSMALLINT numberColumns[] = {7, 12, 13};
    for (int i = 0; i < 3; ++i)
      bound = bound && SQL_SUCCEEDED(SQLBindParameter(statement, numberColumns[i], SQL_PARAM_INPUT, SQL_C_SLONG,
                                                      SQL_INTEGER, 0, 0, numbers[i], 0, &numberLengths[i]));
    if (bound) {
      const SQLRETURN rc = SQLExecute(statement);
      result = SQL_SUCCEEDED(rc) ? 0 : nativeError(statement);
      if (result == 0 && !SQL_SUCCEEDED(rc)) result = -1;
    }
  }
  SQLFreeHandle(SQL_HANDLE_STMT, statement);
  return result;
}

void writeDatabaseRow(const POP3Session* s) {
  ActivityRow row;
  row.entryDate = FormatLocalTime("%Y-%m-%d %H:%M:%S", LogClockNow());
  row.source = "POP3";
  row.clientAddress = s->ClientAddress;
  row.agent = s->AgentName;
  row.account = s->Postoffice;
  row.serverAddress = s->LocalAddress;
  row.serverPort = s->Socket;
  row.method = s->CommandName;
  row.uriStem = s->CommandLine;
  row.uriQuery = s->ResponseText;
  row.computerName = s->ComputerName;
  row.bytesSent = s->BytesSent;
  row.bytesReceived = s->BytesReceived;
  row.userName = s->AuthUser;
  std::lock_guard<std::mutex> guard(g_databaseLock);
  if (!g_connected) return;
  if (insertRow(row) == kConnectionReset && connectLocked()) insertRow(row);
}

}  // namespace

std::string ActivityDatabaseConnectionString() {
  const std::string dataSource = readText("Data Source");
  if (!dataSource.empty()) return dataSource;
  uint32_t trusted = 1;
  if (!ReadRegistryDword(kDatabaseKey, "Trusted Connection", &trusted)) trusted = 1;
  const std::string dsn = readText("DSN");
  if (trusted) return "DSN=" + attributeValue(dsn) + ";Trusted_Connection=yes";
  // The password may be kept scrambled with the installation's key.
  const std::string stored = readText("Password");
  char password[1024] = "";
  DecryptPassword(stored.c_str(), password, sizeof password);
  std::string text = "DSN=" + attributeValue(dsn) + ";UID=" + attributeValue(readText("UserName")) +
                     ";PWD=" + attributeValue(password);
  std::memset(password, 0, sizeof password);
  return text;
}

int OpenActivityDatabase() {
  std::lock_guard<std::mutex> guard(g_databaseLock);
  g_connectionString = ActivityDatabaseConnectionString();
  const bool connected = connectLocked();
  ConsolePrint("Database Activity log was opened\n");
  return connected ? 1 : 0;
}

void CloseActivityDatabase() {
  std::lock_guard<std::mutex> guard(g_databaseLock);
  freeHandles();
  std::fill(g_connectionString.begin(), g_connectionString.end(), '\0');
  g_connectionString.clear();
}

bool ActivityDatabaseConnected() {
  std::lock_guard<std::mutex> guard(g_databaseLock);
  return g_connected;
}

void OpenActivityLog() {
  switch (GetActivityLogEnabled()) {
    case LOG_MODE_FILE:
      OpenActivityLogFile();
      break;
    case kActivityDatabaseMode:
      OpenActivityDatabase();
      break;
    default:
      break;
  }
}

int LogActivity(POP3Session* session) {
  switch (GetActivityLogEnabled()) {
    case LOG_MODE_FILE:
      WriteActivityLine(session);
      break;
    case LOG_MODE_CONSOLE:
      ConsolePrint("%s\n", FormatActivityLine(session).c_str());
      break;
    case LOG_MODE_DEBUGGER:
      OutputDebugString((FormatActivityLine(session) + "\n").c_str());
      break;
    case kActivityDatabaseMode:
      writeDatabaseRow(session);
      break;
    default:
      break;
  }
  return 1;
}

void WriteDebugToActivityLog(const char* text) {
  switch (GetActivityLogEnabled()) {
    case LOG_MODE_FILE:
      WriteActivityLogText(text);
      break;
    case LOG_MODE_CONSOLE:
      ConsolePrint("%s", FormatActivityComment(text).c_str());
      break;
    case LOG_MODE_DEBUGGER:
      OutputDebugString(FormatActivityComment(text).c_str());
      break;
    default:
      break;
  }
}

void CloseActivityLog() {
  switch (GetActivityLogEnabled()) {
    case LOG_MODE_FILE:
      CloseActivityLogFile();
      break;
    case kActivityDatabaseMode:
      CloseActivityDatabase();
      break;
    default:
      break;
  }
}
