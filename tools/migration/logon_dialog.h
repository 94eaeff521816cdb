// frmODBCLogon, the connection values of a database provider: user name,
// password, integrated security, data source, database, driver and server,
// against the lists of data sources and installed drivers. The caller
// fills the lists (GetDSNsAndDrivers), sets the controls, shows the dialog
// and reads the working connection values after it closed: OK copies the
// controls there, Cancel only sets Cancelled.
#pragma once

#include <string>
#include <string_view>

#include "platform/console/controls.h"
#include "tools/migration/migration_tool.h"

namespace zv::migration {

class frmODBCLogon : public zv::console::Form {
 public:
  explicit frmODBCLogon(MigrationTool& tool);

  // The load handler's lists: "(None)" and the data sources, the drivers
  // with their files; then "(None)" (position 0) is selected.
  void GetDSNsAndDrivers();
  // Inserts an entry at position 0 of a list (a sorted list's caller may).
  static void insertFirst(zv::console::Control& list, const std::string& text);

 private:
  MigrationTool& tool_;
};

// The first entry (from position 0) matching a pattern of VB's Like: "*",
// "?", "#" and "[list]" are wildcards, case counts. -1 when none.
int FindListIndexLike(const zv::console::Control& list, std::string_view pattern);
// The first entry holding the text (case counts); -1 when none.
int FindListIndexContaining(const zv::console::Control& list, std::string_view text);
// VB's Like, as the list search uses it.
bool likeMatch(std::string_view text, std::string_view pattern);

}  // namespace zv::migration
