// ppgGeneralOptionsV2, the General tab of the machine node: the server-wide
// folders (configuration, bad mail, data with the mail root below it,
// quarantine, queues) on CurrentHost. Nothing is copied or moved when a
// folder changes; the services take a new path when they restart.
#include <string>
#include <vector>

#include "admin/console/directory_dialog.h"
#include "admin/console/validation.h"
#include "admin/snapin/console_page.h"
#include "admin/snapin/property_pages.h"
#include "common/settings/tables/connectors.h"
#include "common/settings/tables/root.h"

namespace zv::console {
namespace {

struct FolderBox {
  const char* box;
  const char* browse;
  const char* name;  // in the refusal
};
constexpr FolderBox kFolders[] = {
    {"txtConfigDir", "cmdBrowseConfig", "Configuration"},
    {"txtBadMailDir", "cmdBrowseBadMail", "Bad Mail"},
    {"txtDataDir", "cmdBrowseData", "Data"},
    {"txtQuarantineDir", "cmdBrowseQuarantine", "Quarantine"},
    {"txtQueues", "cmdBrowseQueues", "Queues"},
};

// Without one final separator.
std::string storedForm(const std::string& text) {
  if (!text.empty() && (text.back() == '\\' || text.back() == '/')) return text.substr(0, text.size() - 1);
  return text;
}

class ppgGeneralOptionsV2 : public ServerPage {
 public:
  explicit ppgGeneralOptionsV2(Zelvane& console)
      : ServerPage(console, "ppgGeneralOptionsV2", kControls, "zvhelp.chm::/generaloptions.htm",
                   {.loading = {.text = "Error loading general options:"},
                    .saving = {.text = "Error saving general options:"}}) {
    for (const FolderBox& folder : kFolders) {
      onChange(folder.box, [this] {
        if (!loaded_) return;
        SetChanged();
        pathsChanged_ = true;
        applied_ = false;
      });
      const std::string box = folder.box;
      onClick(folder.browse, [this, box] { browse(control(box)); });
    }
    namespace root = settings::root;
    // Every box is checked before the first write, so a refused folder
    // leaves the stored ones as they were.
    std::vector<RowCheck> folders;
    for (const FolderBox& folder : kFolders)
      folders.push_back({.passes = [this](const Control& box) { return isValidDirectory(box.text(), host_); },
                         .message = std::string("You need to enter a valid directory for ") + folder.name + ".",
                         .control = folder.box});
    Bind({
        {.load =
             [this] {
               pathsChanged_ = applied_ = false;
               const bool remote = IsRemoteHost(host_);
               for (const FolderBox& folder : kFolders) control(folder.browse).setVisible(!remote);
             },
         .applies = false},
        {.checks = folders, .loads = false},
        // The POP3 service keeps a copy of the configuration folder and of the mail root.
        {.control = "txtConfigDir", .setting = &root::ConfigurationDirectory, .shown = Shown::Text,
         .apply =
             [this] {
               const std::string configuration = storedForm(control("txtConfigDir").text());
               config().setText(Setting::ConfigurationDirectory, configuration, host_);
               config().setText(Setting::POPConfigurationDirectory, configuration, host_);
             }},
        folderRow("txtBadMailDir", root::BadMailDirectory),
        {.control = "txtDataDir", .setting = &root::DataDirectory, .shown = Shown::Text,
         .apply =
             [this] {
               const std::string data = storedForm(control("txtDataDir").text());
               config().setText(Setting::DataDirectory, data, host_);
               const std::string mailRoot = data + "/postoffices";
               config().setMailRoot(mailRoot, host_);
               config().setText(Setting::POPMailRootDirectory, mailRoot, host_);
             }},
        folderRow("txtQuarantineDir", root::QuarantineDirectory),
        folderRow("txtQueues", settings::connectors::ConnectorRootDirectory),
        {.apply =
             [this] {
               if (pathsChanged_) {
                 pathsChanged_ = false;
                 ui().MsgBox(
                     "The changes you have made require a restart of all the Zelvane services before they become "
                     "active.",
                     MsgButtons::Ok, MsgIcon::Warning, "Warning");
               }
               applied_ = true;
             },
         .loads = false},
    });
  }

 protected:
  const SettingStore& Attach(PageData&) override { return AttachTo(snapIn().CurrentHost); }
  // The folders of the host administered at the time of the apply.
  bool Applicable() override {
    if (applied_) return false;
    AttachTo(snapIn().CurrentHost);
    return true;
  }

 private:
  // A folder stored without its final separator.
  BoundRow folderRow(const char* box, const settings::Setting& setting) {
    return {.control = box, .setting = &setting, .shown = Shown::Text,
            .apply = [this, box, &setting] { store().setText(setting, storedForm(control(box).text())); }};
  }

  // A share's path (written with either separator) is taken as it is, and
  // any text for another host.
  static bool isValidDirectory(const std::string& text, const std::string& host) {
    return text.rfind("\\\\", 0) == 0 || text.rfind("//", 0) == 0 || IsRemoteHost(host) || FolderExists(text);
  }

  void browse(Control& box) {
    const std::string chosen = frmDirSelection::SelectDir(ui(), box.text(), snapIn().CurrentHost);
    if (chosen.empty()) return;
    box.setText(chosen);
    pathsChanged_ = true;
  }

  static std::vector<ControlSpec> controls() {
    std::vector<ControlSpec> specs = {
        {.name = "lblInformation", .kind = ControlKind::Label,
         .label = "Below are various paths which can be modified for Zelvane. Be aware that changing paths will not "
                  "copy across existing data to the new path. ",
         .frame = {12, 12, 360, 44}},
    };
    const char* labels[] = {"Configuration directory:", "Bad mail directory:", "Data Directory:",
                            "Quarantine Directory:", "Queues Directory:"};
    int top = 64;
    for (size_t i = 0; i < std::size(kFolders); ++i, top += 48) {
      specs.push_back({.name = kFolders[i].box, .kind = ControlKind::Text, .label = labels[i],
                       .frame = {12, top + 18, 280, 20}});
      specs.push_back({.name = kFolders[i].browse, .kind = ControlKind::Button, .label = "Browse",
                       .frame = {298, top + 16, 74, 24}});
    }
    return specs;
  }
  static inline const std::vector<ControlSpec> kControls = controls();
  bool pathsChanged_ = false, applied_ = false;
};

}  // namespace

ZV_CONSOLE_PAGE(ppgGeneralOptionsV2);

}  // namespace zv::console
