// The transcript tests' installations: each test makes one with zvsetup in a
// fresh folder (its own application directory of links to the build's, so a
// patch script placed there is its own), runs zvmimgr --ui=script on it with
// a list of requests, seeds records through autohost and reads what the
// private MariaDB server (ZV_TEST_MARIADB_SOCKET) holds.
#pragma once

#include <string>
#include <vector>

#include "platform/json_text.h"

namespace migrationtest {

// The socket of the private MariaDB server, "" when the run has none.
std::string mariaDbSocket();

class Installation {
 public:
  Installation();
  ~Installation();
  Installation(const Installation&) = delete;
  Installation& operator=(const Installation&) = delete;

  const std::string& folder() const { return folder_; }
  std::string path(const std::string& relative) const { return folder_ + "/" + relative; }
  std::string applicationDirectory() const { return path("bin"); }
  std::string configFolder() const { return path("config"); }

  // zvmimgr --ui=script with one request a line; the replies in order. The
  // extra environment is NAME=VALUE entries.
  std::vector<zv::Json> run(const std::vector<std::string>& requests, const std::vector<std::string>& environment = {});
  int lastExitCode() const { return exitCode_; }
  // autohost with one request a line; the replies.
  std::vector<zv::Json> automation(const std::vector<std::string>& requests);

  // The data source Zelvane-MySQL reaches the private server (its socket).
  void useMariaDb();
  // A database of this installation's own on the private server, dropped
  // with the installation.
  const std::string& database() const { return database_; }
  // Rows of a query on the private server (in the given database, "" none).
  std::vector<std::vector<std::string>> query(const std::string& sql, const std::string& database);
  bool execute(const std::string& sql, const std::string& database);

  std::string registryString(const std::string& key, const std::string& name) const;
  std::string log() const;

 private:
  std::string folder_;
  std::string database_;
  int exitCode_ = -1;
};

}  // namespace migrationtest
