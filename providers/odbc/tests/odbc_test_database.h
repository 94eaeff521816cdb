// A throw-away SQLite database reached through unixODBC: a private
// odbcinst.ini and odbc.ini in the test installation name the SQLite
// driver and the data source "zvtest", and the store's tables are made
// from schema/sqlite.sql. With ZV_TEST_MARIADB_SOCKET set, the data source
// is instead a database of this program on the private MariaDB server at
// that socket, with the tables of schema/mysql.sql. Child processes inherit
// the two ini variables.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace odbctest {

inline constexpr const char* kDsn = "zvtest";

// The test installation's folder, where the two ini files and the database
// go: the tab tests' home, or the service tests' installation.
std::string TestHome();

// The database file; the tables exist once the first test starts.
std::string DatabaseFile();
// Runs statements on the database outside the backends; false on failure.
bool Execute(const std::string& statement);
// count(*) of a table with an optional WHERE text.
int64_t Count(const std::string& table, const std::string& where = "");
// The first column of the first row a query returns as a number; -1 when none.
int64_t Number(const std::string& query);
// Empties every table of the store.
void EmptyTables();

// While it lives, the database refuses (not as a duplicate) the INSERT or
// UPDATE of a table's rows whose column gets the value.
class Refusal {
 public:
  Refusal(const std::string& table, const std::string& column, const std::string& value,
          const std::string& change = "INSERT");
  ~Refusal();
  Refusal(const Refusal&) = delete;
  Refusal& operator=(const Refusal&) = delete;
  bool ok() const { return ok_; }

 private:
  std::string trigger_;
  bool ok_ = false;
};

// Names the data source for an area (below the root key): Current Provider
// "MySQL" (the dialect SQLite understands) and a DSN with a trusted login.
void ConfigureArea(const std::string& areaKey);

// Lines a backend's logging callback received.
struct LogCapture {
  static void callback(intptr_t context1, intptr_t context2, intptr_t context3, int level, const char* text);
  static std::vector<std::string> lines();
  static void clear();
  static bool contains(const std::string& part);
};

}  // namespace odbctest
