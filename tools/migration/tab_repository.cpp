/*
 * Handles the table files of the tab-delimited provider as plain files in the configuration
 * directory. The status and initialize functions look the directory up in the settings on each
 * call and keep nothing between calls, so a folder just stored by the window below counts at once.
 * An unset directory reads as unavailable and blank, and removes nothing.
 */
#include "tools/migration/tab_repository.h"

#include "common/settings/tables/root.h"
#include "platform/paths.h"
#include "tools/common/tool_config.h"
#include "tools/common/tool_registry.h"
#include "tools/migration/provider_keys.h"

namespace zv::migration {
namespace {

using zv::console::ControlKind;
using zv::console::ControlSpec;
using zv::console::Form;

constexpr const char* kTables[] = {"ADDRESS-MAP.TAB", "AUTH.TAB",      "POSTOFFICE.TAB",
                                   "DOMAIN.TAB",      "DIRECTORY.TAB", "POPRETREIVER.TAB"};

constexpr const zv::settings::Setting& configurationDirectory = zv::settings::root::ConfigurationDirectory;

// Load fills the box from the stored setting; only OK writes it back, and Cancel leaves the
// registry as it was.
class frmConfigRepository : public Form {
 public:
  frmConfigRepository() : Form("frmConfigRepository", "Zelvane Configuration Repository", kControls) {
    onClick("CmdOK", [this] {
      // Stored as typed: the folder may be one the services reach later.
      SetLocalMachineValue(zv::settings::keyOf(configurationDirectory), configurationDirectory.name,
                           control("txtConfigurationDirectory").text());
      // Reached only after the value is written; the text is read from the control, so the window
      // has to be open until then.
      Unload();
    });
    onClick("CmdCancel", [this] { Unload(); });
  }

  void Load() override {
    control("txtConfigurationDirectory").setText(tools::readLocalString(configurationDirectory));
  }
  // No close box.
  bool QueryUnload() override { return false; }

 private:
  static inline const std::vector<ControlSpec> kControls = {
      {.name = "lblCluster", .kind = ControlKind::Label,
       .label = "Zelvane allows you to cluster your Configuration Repository for tab delimited Files. This means "
                "that you can configure this server to either use a local directory or a network file location for "
                "your Zelvane Configuration information. ",
       .frame = {12, 12, 420, 48}},
      {.name = "lblSpecify", .kind = ControlKind::Label,
       .label = "Please specify the file location of your Zelvane Configuration Directory.",
       .frame = {12, 66, 420, 16}},
      {.name = "txtConfigurationDirectory", .kind = ControlKind::Text, .label = "Configuration Directory:",
       .frame = {150, 92, 282, 20}},
      {.name = "CmdOK", .kind = ControlKind::Button, .label = "O&K", .frame = {270, 124, 76, 24}, .isDefault = true},
      {.name = "CmdCancel", .kind = ControlKind::Button, .label = "&Cancel", .frame = {356, 124, 76, 24},
       .isCancel = true},
  };
};

// An empty result means that no directory is set. Joining the bare table name to an empty folder
// could give a relative path, so callers test for empty before touching the disk.
std::string tablePath(const char* table) {
  std::string folder = tools::getConfigurationDirectory();
  return folder.empty() ? std::string() : zv::path::join(folder, table);
}

}  // namespace

// A file standing at the configured path does not count: the entry must exist and be a folder.
int TabGetDriverStatus() {
  std::string folder = tools::getConfigurationDirectory();
  zv::path::DirEntry entry;
  return !folder.empty() && zv::path::stat(folder, entry) && entry.isDirectory ? 1 : 0;
}

// DOMAIN.TAB alone decides, whatever other tables are there, and a folder of that name reads as
// Blank.
int TabGetMediaStatus() {
  std::string path = tablePath("DOMAIN.TAB");
  zv::path::DirEntry entry;
  return !path.empty() && zv::path::stat(path, entry) && !entry.isDirectory ? 1 : 0;
}

int TabInitializeRepository() {
  for (const char* table : kTables) {
    // The folder is read again for each file, as a changed setting would be.
    std::string path = tablePath(table);
    // The result of the removal is not looked at, so a table that is absent does not keep the
    // later ones from being removed.
    if (!path.empty()) zv::path::removeFile(zv::path::resolve(path));
  }
  return 1;
}

std::unique_ptr<zv::console::Form> newConfigRepositoryWindow() { return std::make_unique<frmConfigRepository>(); }

}  // namespace zv::migration
