// frmMigration, frmOptions and frmResult.
#include "tools/migration/migration_window.h"

#include <cstdlib>
#include <functional>
#include <optional>

#include "platform/automation/automation_error.h"
#include "platform/automation/dispatch.h"
#include "platform/automation/object_factory.h"
#include "platform/console/ui.h"
#include "platform/paths.h"
#include "tools/common/tool_dates.h"
#include "tools/common/tool_strings.h"
#include "tools/migration/data_access.h"
#include "tools/migration/database_repositories.h"
#include "tools/migration/entity_migration.h"
#include "tools/migration/migration_log.h"
#include "tools/migration/migration_tool.h"
#include "tools/migration/odbc_admin.h"
#include "tools/migration/provider_keys.h"
#include "tools/migration/script_batches.h"
#include "tools/migration/tab_repository.h"

namespace zv::migration {
namespace {

using zv::console::Control;
using zv::console::ControlKind;
using zv::console::ControlSpec;
using zv::console::Form;
using zv::console::MsgAnswer;
using zv::console::MsgButtons;
using zv::console::MsgIcon;

constexpr const char* kRows[] = {kSqlServer, kMySql, kTabDelimitedFiles};
constexpr char kOverwriteTitle[] = "Overwite Configuration";

std::string EnumDriverStatus(int status) {
  switch (status) {
    case 0: return "Not Installed";
    case 1: return "Installed";
  }
  return "";
}

std::string EnumMediaStatus(int status) {
  switch (status) {
    case 0: return "Blank";
    case 1: return "Populated";
    case 3: return "Not Intialized";
  }
  return "";
}

// ---- frmOptions -------------------------------------------------------------------

// Top to bottom, as the window shows them; each governs the flag of its kind.
constexpr int kOptionOrder[kMigrationKinds] = {0, 1, 3, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};

std::string optionBox(int kind) { return "chkDataMigrate" + std::to_string(kind); }

std::vector<ControlSpec> optionControls() {
  std::vector<ControlSpec> controls = {
      {.name = "lblIntro", .kind = ControlKind::Label,
       .label = "From the list below, please select the system components that you want to export to an "
                "alternate/new provider:",
       .frame = {12, 8, 380, 32}},
      {.name = "fraProviders", .kind = ControlKind::Frame, .label = "Providers", .frame = {12, 44, 380, 330}},
  };
  int top = 64;
  for (int kind : kOptionOrder) {
    controls.push_back({.name = optionBox(kind), .kind = ControlKind::Check,
                        .label = kMigrationKindTable[static_cast<size_t>(kind)].caption, .frame = {24, top, 350, 18},
                        .container = "fraProviders"});
    top += 20;
  }
  controls.push_back({.name = "cmdOK", .kind = ControlKind::Button, .label = "&OK", .frame = {226, 384, 76, 24},
                      .isDefault = true});
  controls.push_back({.name = "cmdCancel", .kind = ControlKind::Button, .label = "Cancel",
                      .frame = {312, 384, 76, 24}, .isCancel = true});
  return controls;
}

class frmOptions : public Form {
 public:
  explicit frmOptions(MigrationTool& tool) : Form("frmOptions", "Migration Options", optionControls()), tool_(tool) {
    onClick("cmdOK", [this] {
      GetFormControls();
      Unload();
    });
    onClick("cmdCancel", [this] { Unload(); });
  }
  void Load() override { SetFormControls(); }

  void SetFormControls() {
    for (int kind = 0; kind < kMigrationKinds; ++kind)
      control(optionBox(kind)).setChecked(tool_.migrationOptions[static_cast<size_t>(kind)] == 1);
  }
  void GetFormControls() {
    for (int kind = 0; kind < kMigrationKinds; ++kind)
      tool_.migrationOptions[static_cast<size_t>(kind)] = control(optionBox(kind)).checked() ? 1 : 0;
  }

 private:
  MigrationTool& tool_;
};

// ---- frmResult ---------------------------------------------------------------------

class frmResult : public Form {
 public:
  frmResult() : Form("frmResult", "Configuration Export Status", kControls) {
    // The read-only viewer in place of an editor on the log.
    onClick("cmdLog", [this] { ui().ViewFile(migrationLogFolder(), kMigrationLogName, kMigrationLogName); });
    onClick("cmdClose", [this] { Unload(); });
  }

  void ShowResult(zv::console::Ui& ui, const std::string& sInfo, const std::string& sDisplay) {
    control("lblDescription").setCaption(sInfo);
    control("txtResults").setText(sDisplay);
    ui.ShowModal(*this);
  }

 private:
  static inline const std::vector<ControlSpec> kControls = {
      {.name = "lblDescription", .kind = ControlKind::Label, .label = "", .frame = {12, 8, 420, 16}},
      {.name = "txtResults", .kind = ControlKind::Text, .label = "", .frame = {12, 30, 420, 200}, .multiLine = true,
       .locked = true},
      {.name = "cmdLog", .kind = ControlKind::Button, .label = "View Detailed Error Log...",
       .frame = {12, 240, 180, 24}},
      {.name = "cmdClose", .kind = ControlKind::Button, .label = "Close", .frame = {356, 240, 76, 24},
       .isDefault = true, .isCancel = true},
  };
};

// ---- frmMigration ------------------------------------------------------------------

class frmMigration : public Form {
 public:
  explicit frmMigration(DataAccess& data) : Form("frmMigration", "Provider Migration Utility", kControls), data_(data) {
    onClick("lstMigrateTo", [this] { setButtons(); });
    onDblClick("lstMigrateTo", [this] { command([this](const std::string& row) { return properties(row); }); });
    onClick("CmdProperties", [this] { command([this](const std::string& row) { return properties(row); }); });
    onClick("CmdInitialize", [this] { command([this](const std::string& row) { return initialize(row); }); });
    onClick("cmdPopulate", [this] { command([this](const std::string& row) { return populate(row); }); });
    onClick("cmdActivate", [this] { command([this](const std::string& row) { return activate(row); }); });
    onClick("cmdPatch", [this] {
      std::string row = selectedRow();
      if (!row.empty()) patch(row);
      ShowConfiguration();
    });
    onClick("cmdError", [this] { showErrors(); });
    onClick("mnuOptions", [this] {
      frmOptions options(*tool_);
      ui().ShowModal(options);
    });
    onClick("mnuAbout", [this] {
      ui().MsgBox("This utility allows you to initialize, migrate data between and activate respective Zelvane "
                  "configuration repositories.",
                  MsgButtons::Ok, MsgIcon::Information, "Provider Migration Utility (Version 1.0)");
    });
    onClick("CmdExit", [this] { Unload(); });
    onClick("mnuExit", [this] { Unload(); });
  }

  void Load() override {
    tool_.emplace(ui(), data_);
    const char* wow = std::getenv("PROCESSOR_ARCHITEW6432");
    if (wow != nullptr && *wow != '\0' && tools::upper(wow) != "X86") {
      ui().MsgBox("Important: This migration utility runs under the Win32 environment.\r\nOnce you have migrated any "
                  "data to a database, you will need to create the 'Zelvane-SQL Server' or 'Zelvane-MySQL' 64 bit "
                  "data sources manually under the Administrative Tools|Data Sources program group.",
                  MsgButtons::Ok, MsgIcon::Error, kProgramTitle);
    }
    tool_->InitializeMigrationOptions();
    ShowConfiguration();
  }

  void ShowConfiguration() {
    std::string current = GetCurrentProvider();
    Control& list = control("lstMigrateTo");
    list.clearRows();
    ShowSQLServerProvider(current);
    ShowMySQLProvider(current);
    ShowTDProvider(current);
    list.rows().front().selected = true;
    control("cmdError").setVisible(!tool_->connectivityErrors.empty());
    setButtons();
  }

 private:
  void addRow(const std::string& name, int driverStatus, int mediaStatus, const std::string& current) {
    bool active = !current.empty() && current.find(providerKeyName(name)) != std::string::npos;
    control("lstMigrateTo").addRow(name, {name, EnumDriverStatus(driverStatus), EnumMediaStatus(mediaStatus),
                                          active ? "Active" : ""});
  }
  void ShowSQLServerProvider(const std::string& current) {
    int driver = sqlserver::GetDriverStatus(*tool_);
    addRow(kSqlServer, driver, sqlserver::GetMediaStatus(*tool_), current);
  }
  void ShowMySQLProvider(const std::string& current) {
    int driver = mysql::GetDriverStatus(*tool_);
    addRow(kMySql, driver, mysql::GetMediaStatus(*tool_), current);
  }
  void ShowTDProvider(const std::string& current) {
    addRow(kTabDelimitedFiles, TabGetDriverStatus(), TabGetMediaStatus(), current);
  }

  std::string selectedRow() {
    Control::Row* row = control("lstMigrateTo").selectedRow();
    return row ? row->key : std::string();
  }

  void selectRow(const std::string& key) {
    for (Control::Row& row : control("lstMigrateTo").rows()) row.selected = row.key == key;
  }

  void setButtons() {
    Control::Row* row = control("lstMigrateTo").selectedRow();
    Control& properties = control("CmdProperties");
    Control& initialize = control("CmdInitialize");
    Control& populate = control("cmdPopulate");
    Control& activate = control("cmdActivate");
    Control& patch = control("cmdPatch");
    populate.setCaption("Populate");
    patch.setVisible(false);
    patch.setEnabled(true);
    if (row == nullptr) {
      // Nothing selected: nothing to act on.
      for (Control* button : {&properties, &initialize, &populate, &activate}) button->setEnabled(false);
      return;
    }
    const std::string& availability = row->cells[1];
    const std::string& media = row->cells[2];
    if (availability == "Not Installed") {
      for (Control* button : {&properties, &initialize, &populate, &activate}) button->setEnabled(false);
    } else {
      properties.setEnabled(true);
      initialize.setEnabled(true);
      bool usable = media != "Not Intialized";
      populate.setEnabled(usable);
      activate.setEnabled(usable);
      if (usable && media != "Blank") populate.setCaption("Append");
    }
    if (row->cells[3] == "Active") {
      populate.setCaption("Populate");
      populate.setEnabled(false);
      activate.setEnabled(false);
    }
    const char* script = row->key == kSqlServer ? kSqlServerPatch : row->key == kMySql ? kMySqlPatch : nullptr;
    if (script != nullptr && zv::path::exists(zv::path::join(GetApplicationDirectory(), script)))
      patch.setVisible(true);
  }

  // A command on the selected row, then the list again with that row (unless
  // the command stopped before anything was written).
  void command(const std::function<bool(const std::string&)>& body) {
    std::string row = selectedRow();
    if (row.empty()) return;
    if (!body(row) || !isOpen()) return;
    ShowConfiguration();
    selectRow(row);
    setButtons();
  }

  bool properties(const std::string& row) {
    if (row == kTabDelimitedFiles) {
      std::unique_ptr<Form> repository = newConfigRepositoryWindow();
      ui().ShowModal(*repository);
      return true;
    }
    LoadProviderSettings(tool_->connection, row);
    if (row == kSqlServer) sqlserver::ShowProperties(*tool_);
    else mysql::ShowProperties(*tool_);
    return true;
  }

  bool initialize(const std::string& row) {
    MigrationTool& tool = *tool_;
    ConnectionValues& values = tool.connection;
    if (row == kTabDelimitedFiles) {
      if (ui().MsgBox("This operation is about to initialize your Tab Delimited Files (ie: make them blank). Are you "
                      "sure you want to do this?",
                      MsgButtons::YesNo, MsgIcon::Information, kOverwriteTitle) == MsgAnswer::Yes)
        TabInitializeRepository();
      return true;
    }
    LoadProviderSettings(values, row);
    bool trusted = values.TrustedConnection != 0;
    if (row == kMySql) {
      // A file not chosen in this run is found from the stored driver's name.
      if (values.DriverFile.empty()) values.DriverFile = driverFileOf(values.Driver);
      if (CreateDSN(tool, kMySqlDsn, values.Host, values.Username, values.Password, "mysql", kDataSourceDescription,
                    values.Driver, values.DriverFile, trusted) != 1) {
        ui().MsgBox("Unable to create DSN. Operation Aborted.", MsgButtons::Ok, MsgIcon::Error, "Error");
        return false;
      }
      WriteProviderSettings(kMySql, values);
      int result = mysql::InitializeRepository(tool);
      if (result == 1 || result == 2) {
        CreateDSN(tool, kMySqlDsn, values.Host, values.Username, values.Password, values.Database,
                  kDataSourceDescription, values.Driver, values.DriverFile, trusted);
      } else {
        ui().MsgBox("Unable to initialize database", MsgButtons::Ok, MsgIcon::Error, "Error");
      }
      return true;
    }
    if (CreateDSN(tool, std::string(kDsnPrefix) + values.Driver, values.Host, values.Username, values.Password,
                  values.Database, kDataSourceDescription, values.Driver, kSqlServerDriverFile, trusted) != 1) {
      ui().MsgBox("Unable to create DSN. Operation Aborted.", MsgButtons::Ok, MsgIcon::None, kProgramTitle);
      return false;
    }
    WriteProviderSettings(kSqlServer, values);
    int result = sqlserver::InitializeRepository(tool);
    if (result == 1) {
      ui().MsgBox("Database was created and initialised", MsgButtons::Ok, MsgIcon::None, kProgramTitle);
    } else if (result != 2) {
      ui().MsgBox("Unabled to initialize database", MsgButtons::Ok, MsgIcon::None, kProgramTitle);
    }
    return true;
  }

  bool populate(const std::string& row) {
    MigrationTool& tool = *tool_;
    if (tool.migrationOptions[4] == 1 && GetAuthPolicyStatus() == 1) {
      if (ui().MsgBox("You have the 'Prevent simple passwords' option enabled. Having this enabled when performing "
                      "\r\na migration will prevent any username/password combination which violates this from being "
                      "migrated.\r\nDo you wish to disable this during migration (it will be enabled again after "
                      "completion)?",
                      MsgButtons::YesNo, MsgIcon::None, kProgramTitle) == MsgAnswer::Yes) {
        SetAuthPolicyStatus(0);
        tool.policySwitchedOff = true;
      }
    }
    auto policyBack = [&tool] {
      if (!tool.policySwitchedOff) return;
      SetAuthPolicyStatus(1);
      tool.policySwitchedOff = false;
    };
    const std::string target = providerKeyName(row);
    // An agent left from an earlier run ends first; each one is a process of
    // its own, waited for when it is let go.
    try {
      zv::automation::ObjectRef agent = zv::automation::createObject(kAgentProgId);
      std::vector<zv::automation::Variant> none;
      zv::automation::callMethod(agent, "Quit", none);
    } catch (const zv::automation::AutomationError& e) {
      ui().MsgBox(std::string("The migration agent ") + kAgentProgId + " cannot be started: " + e.info().description,
                  MsgButtons::Ok, MsgIcon::Error, kProgramTitle);
      policyBack();
      return true;
    }
    control("lstMigrateTo").setEnabled(false);
    control("cmdPopulate").setEnabled(false);
    WriteLog("# Starting migration to " + row + ". " + tools::generalDateNow());
    std::string results;
    for (int kind = 0; kind < kMigrationKinds; ++kind) {
      if (tool.migrationOptions[static_cast<size_t>(kind)] != 1) continue;
      std::string line;
      try {
        line = RunCopyingRoutine(tool, kind, target, true);
      } catch (const ProgramEndRequested&) {
        policyBack();
        Unload();
        return false;
      } catch (const zv::automation::AutomationError& e) {
        const MigrationKind& info = kMigrationKindTable[static_cast<size_t>(kind)];
        WriteLog(std::string("Error\t") + info.progId + "\t" + e.info().description);
        line = std::string("Failed to migrate ") + info.noun + ": " + e.info().description;
      }
      results = results.empty() ? line : results + "\r\n" + line;
    }
    policyBack();
    WriteLog("# Finished migration to " + row + ". " + tools::generalDateNow());
    frmResult result;
    result.ShowResult(ui(), "Exported Details to : " + row + ".", results);
    control("lstMigrateTo").setEnabled(true);
    control("cmdPopulate").setEnabled(true);
    return true;
  }

  bool activate(const std::string& row) {
    if (ui().MsgBox("This operation is about to change Zelvane to use the " + row +
                        " Provider. Are you sure you want to do this?",
                    MsgButtons::YesNo, MsgIcon::Information, kOverwriteTitle) != MsgAnswer::Yes)
      return true;
    std::vector<std::string> kept = SetCurrentProvider(providerKeyName(row));
    std::string message = "Changed Provider to : " + row +
                          ". Please close all Zelvane applications and restart all Zelvane Services (including the "
                          "World Wide Web Publishing Service and any Zelvane COM+ Services). If you are unsure how to "
                          "do this you should simply restart your server.";
    if (!kept.empty()) message += "\r\n\r\nSystem options stay with the Tab Delimited Files provider.";
    ui().MsgBox(message, MsgButtons::Ok, MsgIcon::Information, "Zelvane Service Reset");
    return true;
  }

  void patch(const std::string& row) {
    MigrationTool& tool = *tool_;
    bool isMySql = row == kMySql;
    const char* provider = isMySql ? kMySql : kSqlServer;
    LoadProviderSettings(tool.connection, provider);
    std::string folder = GetApplicationDirectory();
    std::string script = zv::path::join(folder, isMySql ? kMySqlPatch : kSqlServerPatch);
    ScriptRun run = ExecuteScript(tool, isMySql ? kMySqlDsn : kSqlServerDsn, script);
    // Applied when the script ran, whatever its last batch left.
    if (!run.ran()) return;
    ui().MsgBox("Database Patch Script Applied.\r\n\r\nNote: You should ignore duplication errors if you have "
                "previously applied the patch.",
                MsgButtons::Ok, MsgIcon::Information, "Database Patch Script Applied");
    // An older .old is replaced, so the patch is never offered again.
    std::string applied = script.substr(0, script.size() - 4) + ".old";
    zv::path::moveReplace(zv::path::resolve(script), zv::path::resolve(applied));
    control("cmdPatch").setVisible(false);
  }

  void showErrors() {
    MigrationTool& tool = *tool_;
    if (!tool.connectivityErrors.empty()) {
      ui().MsgBox("Any data source connectivity errors are listed below: \r\n\r\n" + tool.connectivityErrors,
                  MsgButtons::Ok, MsgIcon::Information, "Connectivity Information");
      tool.connectivityErrors.clear();
    }
    control("cmdError").setVisible(false);
  }

  DataAccess& data_;
  std::optional<MigrationTool> tool_;

  static inline const std::vector<ControlSpec> kControls = {
      {.name = "mnuOptions", .kind = ControlKind::Button, .label = "&Options..", .frame = {4, 2, 80, 20}},
      {.name = "mnuExit", .kind = ControlKind::Button, .label = "E&xit", .frame = {88, 2, 60, 20}},
      {.name = "mnuAbout", .kind = ControlKind::Button, .label = "A&bout", .frame = {152, 2, 60, 20}},
      {.name = "lblIntro", .kind = ControlKind::Label,
       .label = "This utility allows you to configure where Zelvane stores its configuration information. By "
                "default, Zelvane uses Tab Delimited files to store shared configuration data. Large installations "
                "should store this information in an enterprise database.",
       .frame = {12, 28, 520, 48}},
      {.name = "lblSelect", .kind = ControlKind::Label,
       .label = "From the list below, please select a provider that you wish to either export your data to or to use "
                "for your current Zelvane Configuration:",
       .frame = {12, 80, 520, 32}},
      {.name = "lstMigrateTo", .kind = ControlKind::ListView, .label = "", .frame = {12, 116, 520, 110},
       .columns = {"Provider Name", "Availability", "Media", "Status"}},
      {.name = "CmdProperties", .kind = ControlKind::Button, .label = "Properties..", .frame = {12, 236, 90, 24},
       .enabled = false},
      {.name = "CmdInitialize", .kind = ControlKind::Button, .label = "Initialize", .frame = {108, 236, 90, 24},
       .enabled = false},
      {.name = "cmdPopulate", .kind = ControlKind::Button, .label = "Populate", .frame = {204, 236, 90, 24},
       .enabled = false},
      {.name = "cmdActivate", .kind = ControlKind::Button, .label = "Activate", .frame = {300, 236, 90, 24},
       .enabled = false},
      {.name = "cmdError", .kind = ControlKind::Button, .label = "Errors..", .frame = {12, 266, 90, 24},
       .visible = false},
      {.name = "cmdPatch", .kind = ControlKind::Button, .label = "Patch DB", .frame = {108, 266, 90, 24},
       .enabled = false, .visible = false},
      {.name = "CmdExit", .kind = ControlKind::Button, .label = "E&xit", .frame = {442, 266, 90, 24},
       .isDefault = true},
  };
};

}  // namespace

std::unique_ptr<zv::console::Form> newMigrationWindow(DataAccess& data) { return std::make_unique<frmMigration>(data); }

}  // namespace zv::migration
