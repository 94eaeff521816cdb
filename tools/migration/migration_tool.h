// What the provider migration utility keeps for the life of the program:
// the working connection values of the database provider a command works
// on, the text of connectivity errors the media checks collect, the fifteen
// Populate selection flags and the record that Populate switched the
// "Prevent simple passwords" policy off; and the collaborators every module
// uses, the Ui its prompts go through and the data access layer.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace zv::console {
class Ui;
}

namespace zv::migration {

class DataAccess;

inline constexpr char kProgramTitle[] = "Zelvane Provider Migration Utility";

// The three rows of the provider list.
inline constexpr char kSqlServer[] = "SQL Server";
inline constexpr char kMySql[] = "MySQL";
inline constexpr char kTabDelimitedFiles[] = "Tab Delimited Files";

inline constexpr char kDsnPrefix[] = "Zelvane-";
inline constexpr char kDataSourceDescription[] = "Zelvane Configuration Database";

struct ConnectionValues {
  std::string Username;
  std::string Password;
  std::string Database;
  std::string Host;
  std::string Driver;
  int32_t TrustedConnection = 0;
  std::string DriverFile;
  bool Cancelled = false;

  ConnectionValues() = default;
  ConnectionValues(const ConnectionValues&) = default;
  ConnectionValues& operator=(const ConnectionValues&) = default;
  ~ConnectionValues();
};

inline constexpr int kMigrationKinds = 15;

class MigrationTool {
 public:
  MigrationTool(zv::console::Ui& ui, DataAccess& data);

  zv::console::Ui& ui() const { return *ui_; }
  DataAccess& data() const { return *data_; }
  // The Ui of the window that runs the command now (dialogs shown from a
  // dialog ask through their own).
  void setUi(zv::console::Ui& ui) { ui_ = &ui; }

  ConnectionValues connection;
  std::string connectivityErrors;
  std::array<int, kMigrationKinds> migrationOptions{};
  bool policySwitchedOff = false;

  // modProvider.InitializeMigrationOptions: every kind is copied.
  void InitializeMigrationOptions() { migrationOptions.fill(1); }
  // One more entry, CR LF before it.
  void addConnectivityError(const std::string& entry) { connectivityErrors += "\r\n" + entry; }

 private:
  zv::console::Ui* ui_;
  DataAccess* data_;
};

}  // namespace zv::migration
