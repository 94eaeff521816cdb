// The model tests' installation and their scripted data access: a fake of
// the data access layer that records each connection asked for and each
// command executed, and fails where a test says.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tools/migration/data_access.h"

namespace migrationtest {

// The test installation (made before any test runs): registry, logs, an
// ODBC folder that ODBCSYSINI names, and an application directory with
// copies of the database scripts.
const std::string& home();
std::string home(const std::string& relative);
std::string applicationDirectory();
std::string odbcFolder();
// Empties the registry's suite and ODBC keys, the ODBC folder and the log.
void resetInstallation();

class FakeData : public zv::migration::DataAccess {
 public:
  std::vector<zv::migration::ConnectionRequest> opened;
  std::vector<std::string> commands;
  // A connection a test refuses; nullopt: it opens.
  std::function<std::optional<zv::migration::DbError>(const zv::migration::ConnectionRequest&)> refuse;
  // A command that fails.
  std::function<std::optional<zv::migration::DbError>(const std::string&)> fail;
  int64_t count = 0;
  bool countFails = false;

  std::unique_ptr<zv::migration::DbConnection> open(const zv::migration::ConnectionRequest& request,
                                                    zv::migration::DbError& error) override;
};

}  // namespace migrationtest
