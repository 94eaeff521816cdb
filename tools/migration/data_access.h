// The database access the utility's repositories use: a connection opened
// either through SQL Server's own provider (named properties: data source,
// initial catalog, user, password or integrated security) or through an
// ODBC connection string, on which commands are executed and a count is
// read. Failures carry a number and a description as the utility reports
// them: a connection that cannot be opened is 0x80004005. A failed command
// on SQL Server's provider is 0x80040E14 when the database already exists
// and 0x80004005 otherwise; on an ODBC connection it is 0x80040E31 when
// MySQL's database exists and 0x80040E14 otherwise. The ODBC implementation
// is the real one; the tests give their own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace zv::migration {

inline constexpr int32_t kErrorFail = static_cast<int32_t>(0x80004005);
inline constexpr int32_t kErrorCommand = static_cast<int32_t>(0x80040E14);
inline constexpr int32_t kErrorDatabaseExistsMySql = static_cast<int32_t>(0x80040E31);
// Native codes the numbers above are told from.
inline constexpr int32_t kSqlServerDatabaseExists = 1801;
inline constexpr int32_t kMySqlDatabaseExists = 1007;

struct DbError {
  int32_t number = 0;
  std::string description;
  void clear() {
    number = 0;
    description.clear();
  }
};

inline constexpr char kSqlServerProvider[] = "sqloledb";

struct ConnectionRequest {
  // kSqlServerProvider, or "" for an ODBC connection.
  std::string provider;
  // "Data Source": the server (SQL Server's provider) or the data source
  // name (ODBC, when no connection string is given).
  std::string dataSource;
  std::string connectionString;  // ODBC: "DSN=..."
  std::string initialCatalog;    // the database the connection starts in
  std::string userId;
  std::string password;
  bool integratedSecurity = false;
  std::string driver;  // SQL Server's provider: the ODBC driver that reaches it

  ConnectionRequest() = default;
  ConnectionRequest(const ConnectionRequest&) = default;
  ~ConnectionRequest();
};

class DbConnection {
 public:
  virtual ~DbConnection() = default;
  // One command text; false with error filled when it fails.
  virtual bool execute(const std::string& command, DbError& error) = 0;
  // The first column of the first row of a query, as a number.
  virtual bool queryNumber(const std::string& query, int64_t& value, DbError& error) = 0;
};

class DataAccess {
 public:
  virtual ~DataAccess() = default;
  // Null with error filled when the connection cannot be opened.
  virtual std::unique_ptr<DbConnection> open(const ConnectionRequest& request, DbError& error) = 0;
};

// unixODBC.
DataAccess& odbcDataAccess();

// The ODBC connection string a request makes (for the ODBC layer and its
// tests); values braced where the syntax needs it.
std::string odbcConnectionString(const ConnectionRequest& request);

}  // namespace zv::migration
