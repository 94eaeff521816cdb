/*
 * Gives the model tests a private installation folder and a data access layer that runs no SQL.
 * FakeData hands out FakeConnection objects that write back into it, so a test sets the hooks
 * first, runs the code and then reads the recorded requests and commands. The folder lives for the
 * whole process; resetInstallation brings its registry and files back to a known start.
 */
#include "tools/migration/tests/model_support.h"

#include <stdlib.h>

#include "platform/paths.h"
#include "platform/registry.h"
#include "testsupport/files.h"
#include "testsupport/temp_home.h"

namespace migrationtest {
namespace {

using zv::migration::ConnectionRequest;
using zv::migration::DbConnection;
using zv::migration::DbError;

testsupport::TempHome& installation() {
  // A local static is built at the first call, which lets the initializer of kOdbcFolder use it
  // before main whatever the order of other globals.
  static testsupport::TempHome folder("migration-model", {"registry", "run", "logs", "config", "odbc", "bin"});
  return folder;
}

// The driver manager reads ODBCSYSINI at its first use: set before any test.
const bool kOdbcFolder = [] {
  ::setenv("ODBCSYSINI", installation().path("odbc").c_str(), 1);
  return true;
}();

class FakeConnection : public DbConnection {
 public:
  explicit FakeConnection(FakeData& data) : data_(data) {}
  bool execute(const std::string& command, DbError& error) override {
    // Recorded before the hook is asked, so commands that fail are counted by the tests too.
    data_.commands.push_back(command);
    if (data_.fail) {
      if (auto failure = data_.fail(command)) {
        error = *failure;
        return false;
      }
    }
    return true;
  }
  bool queryNumber(const std::string& query, int64_t& value, DbError& error) override {
    data_.commands.push_back(query);
    if (data_.countFails) {
      error = {zv::migration::kErrorCommand, "Invalid object name 'ADDRESS_MAP'."};
      return false;
    }
    value = data_.count;
    return true;
  }

 private:
  // A reference to the test's own object, which must outlive each connection it opens.
  FakeData& data_;
};

}  // namespace

const std::string& home() { return installation().root(); }
std::string home(const std::string& relative) { return installation().path(relative); }
std::string applicationDirectory() { return home("bin"); }
std::string odbcFolder() { return home("odbc"); }

void resetInstallation() {
  using zv::reg::Hive;
  zv::reg::deleteKey(Hive::LocalMachine, "SOFTWARE\\Zelvane");
  zv::reg::deleteKey(Hive::LocalMachine, "SOFTWARE\\ODBC");
  for (const char* file : {"odbc/odbc.ini", "odbc/odbcinst.ini", "logs/ZVMigrate.Log", "system/windows/ODBC.INI"})
    zv::path::removeFile(home(file));
  for (const char* script : {"ZVDB-SQLServer.sql", "ZVDB-MySQL.sql"}) {
    std::string text;
    zv::path::readFile(std::string(ZV_SOURCE_DIR) + "/tools/migration/scripts/" + script, text);
    testsupport::WriteBytes(applicationDirectory() + "/" + script, text);
  }
  // Both settings went with the deleted suite key and are needed again for the tool to find its
  // scripts and table folder.
  zv::reg::setString(Hive::LocalMachine, "SOFTWARE\\Zelvane\\Zelvane", "Application Directory", applicationDirectory());
  zv::reg::setString(Hive::LocalMachine, "SOFTWARE\\Zelvane\\Zelvane", "Configuration Directory", home("config"));
}

std::unique_ptr<DbConnection> FakeData::open(const ConnectionRequest& request, DbError& error) {
  // Refused requests are recorded as well.
  opened.push_back(request);
  if (refuse) {
    if (auto failure = refuse(request)) {
      error = *failure;
      return nullptr;
    }
  }
  return std::make_unique<FakeConnection>(*this);
}

}  // namespace migrationtest
