// ppgCluster, the Cluster tab of the machine node (this machine only): a
// cluster controller offers its data root to the members as the share
// ZELVANE$, a member keeps every data folder inside a controller's share,
// a standalone server has neither. With it the share routines (modCluster),
// the services' account dialog frmClusterLogon and frmAddHost.
//
// Here the share is a record of the shared root under
// Cluster\Shares\ZELVANE$ of the root key, which the page writes and
// removes; the export itself (NFS or SMB) is the administrator's. A member's
// data folders lie in the controller's share mounted as //<controller>/ZELVANE$
// (paths written with "/"). The services' account is a user of this machine
// (the platform keeps no password for it); the access test logs that user on
// and writes its test file as that user.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "admin/console/directory_dialog.h"
#include "admin/console/scoped_option.h"
#include "admin/snapin/console_dialogs.h"
#include "admin/snapin/console_page.h"
#include "admin/snapin/property_pages.h"
#include "common/settings/tables/cluster_share.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/service.h"
#include "providers/interfaces/logins/system_logon.h"

namespace zv::console {

namespace modCluster {

constexpr char kShareName[] = "ZELVANE$";
constexpr char kSharesKey[] = "SOFTWARE\\Zelvane\\Zelvane\\Cluster\\Shares";
constexpr int32_t kShareExists = 2118;
constexpr int32_t kShareNotFound = 2310;

std::string shareKey(const std::string& name) { return std::string(kSharesKey) + "\\" + zv::path::upperCase(name); }

std::string ComputerName() {
  if (const char* name = std::getenv("COMPUTERNAME"); name && *name) return name;
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  return host;
}

// 0 recorded, 2118 the name is recorded already, 5 when it cannot be written.
int32_t AddShare(const std::string&, const std::string& name, const std::string& path, const std::string& remark) {
  using zv::reg::Hive;
  const std::string key = shareKey(name);
  if (zv::reg::keyExists(Hive::LocalMachine, key)) return kShareExists;
  if (!zv::reg::setString(Hive::LocalMachine, key, settings::cluster_share::Path.name, path) ||
      !zv::reg::setString(Hive::LocalMachine, key, settings::cluster_share::Remark.name, remark))
    return 5;
  return 0;
}

int32_t DeleteShare(const std::string&, const std::string& name) {
  const std::string key = shareKey(name);
  if (!zv::reg::keyExists(zv::reg::Hive::LocalMachine, key)) return kShareNotFound;
  return zv::reg::deleteKey(zv::reg::Hive::LocalMachine, key) ? 0 : 5;
}

bool ClusterShareExists() { return zv::reg::keyExists(zv::reg::Hive::LocalMachine, shareKey(kShareName)); }

}  // namespace modCluster

namespace {

bool beginsWithTwoSeparators(const std::string& text) { return text.rfind("//", 0) == 0 || text.rfind("\\\\", 0) == 0; }

// ---- The services' account --------------------------------------------------------

class ClusterLogonForm : public Form {
 public:
  explicit ClusterLogonForm(Zelvane& console) : Form("frmClusterLogon", "Logon", kControls), console_(console) {
    onClick("cmdOK", [this] { cmdOK_Click(); });
    onClick("cmdCancel", [this] { Unload(); });
    onClick("cmdSelect", [this] {
      const std::string user = frmSelectWindowsUser::SelectUser(console_);
      if (!user.empty()) txtUser.setText(user);
    });
  }

  bool result = false;
  std::string user, password;

  void Load() override { IsTabKeyPressed(); }

 private:
  void refuse(const char* text, Control& focus) {
    ui().MsgBox(text, MsgButtons::Ok, MsgIcon::Warning, "Error");
    focus.setFocus();
  }

  void cmdOK_Click() {
    if (txtUser.text().empty()) return refuse("You need to enter a username.", txtUser);
    if (txtPassword.text().empty()) return refuse("You need to enter a password.", txtPassword);
    if (txtConfirm.text() != txtPassword.text()) {
      txtPassword.setText("");
      txtConfirm.setText("");
      return refuse("The passwords you have entered do not match", txtPassword);
    }
    user = txtUser.text();
    password = txtPassword.text();
    result = true;
    Unload();
  }

  static inline const std::vector<ControlSpec> kControls = {
      {.name = "lblInformation", .kind = ControlKind::Label,
       .label = "It was detected that the Zelvane services are currently running under the local system account. In "
                "order for Zelvane clustering to function, all the Zelvane services need to run under an account "
                "that has access permissions on the remote server. Please enter the username and password for this "
                "Windows user.",
       .frame = {12, 12, 360, 70}},
      {.name = "lblNote", .kind = ControlKind::Label, .label = "The account used is usually the IZV_ADMIN user.",
       .frame = {12, 86, 360, 16}},
      {.name = "txtUser", .kind = ControlKind::Text, .label = "Username:", .frame = {120, 110, 170, 20}},
      {.name = "cmdSelect", .kind = ControlKind::Button, .label = "Select...", .frame = {296, 108, 76, 24}},
      {.name = "txtPassword", .kind = ControlKind::Text, .label = "Password:", .frame = {120, 138, 170, 20},
       .password = true},
      {.name = "txtConfirm", .kind = ControlKind::Text, .label = "Confirm Password:", .frame = {120, 166, 170, 20},
       .password = true},
      {.name = "cmdOK", .kind = ControlKind::Button, .label = "OK", .frame = {212, 200, 76, 24}, .isDefault = true},
      {.name = "cmdCancel", .kind = ControlKind::Button, .label = "Cancel", .frame = {296, 200, 76, 24},
       .isCancel = true},
  };
  Zelvane& console_;
  Control& txtUser = control("txtUser");
  Control& txtPassword = control("txtPassword");
  Control& txtConfirm = control("txtConfirm");
};

}  // namespace

namespace frmClusterLogon {
bool GetUsernamePassword(Zelvane& console, std::string& user, std::string& password) {
  user.clear();
  password.clear();
  ClusterLogonForm form(console);
  console.ui().ShowModal(form);
  if (!form.result) return false;
  user = form.user;
  password = form.password;
  return true;
}
}  // namespace frmClusterLogon

namespace {

// ---- Adding a host ------------------------------------------------------------------

class AddHostForm : public Form {
 public:
  AddHostForm() : Form("frmAddHost", "Add Host to Cluster", kControls) {
    onClick("cmdAdd", [this] {
      result = control("txtHost").text();
      Unload();
    });
    onClick("cmdCancel", [this] { Unload(); });
  }
  std::string result;
  void Load() override { IsTabKeyPressed(); }

 private:
  static inline const std::vector<ControlSpec> kControls = {
      {.name = "lblInformation", .kind = ControlKind::Label,
       .label = "You can add a new server to the currently managed Zelvane cluster.", .frame = {12, 12, 300, 32}},
      {.name = "txtHost", .kind = ControlKind::Text, .label = "IP/Host name:", .frame = {110, 52, 200, 20}},
      {.name = "cmdAdd", .kind = ControlKind::Button, .label = "Add", .frame = {152, 86, 76, 24}, .isDefault = true},
      {.name = "cmdCancel", .kind = ControlKind::Button, .label = "Cancel", .frame = {236, 86, 76, 24},
       .isCancel = true},
  };
};

// ---- The access test --------------------------------------------------------------

enum TestOutcome { kWritten = 0, kDenied = 70, kWriteFailed = 71, kNotUser = 72 };

// Writes and removes the test file as the user, in a child process that
// becomes that user (only a process running as root can); a process that
// is not root writes only as itself.
int writeTestFileAs(const std::string& user, const std::string& path) {
  char buffer[16384];
  struct passwd entry, *found = nullptr;
  if (getpwnam_r(user.c_str(), &entry, buffer, sizeof buffer, &found) != 0 || !found) return kNotUser;
  const uid_t uid = found->pw_uid;
  const gid_t gid = found->pw_gid;
  if (geteuid() != 0 && geteuid() != uid) return kNotUser;
  const pid_t child = fork();
  if (child < 0) return kWriteFailed;
  if (child == 0) {
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)) _exit(kWriteFailed);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) _exit(errno == EACCES || errno == EPERM ? kDenied : kWriteFailed);
    const bool written = write(fd, "test", 4) == 4;
    if (close(fd) != 0 || !written) _exit(kWriteFailed);
    _exit(unlink(path.c_str()) == 0 ? kWritten : kWriteFailed);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : kWriteFailed;
}

// ---- The page ---------------------------------------------------------------------

constexpr int kController = 1, kMember = 2, kStandalone = 3;
constexpr char kRemoveFromCluster[] =
    "In order to set this server as a standalone server you must select a\r\nlocal data path for storage. The next "
    "dialog will prompt for this path.";

class ppgCluster : public ConsolePage {
 public:
  explicit ppgCluster(Zelvane& console)
      : ConsolePage(console, "ppgCluster", kControls, "zvhelp.chm::/clustermanagement.htm") {
    onClick("optClusterMode", [this] { optionChosen(); });
    onChange("txtServerName", [this] { markChanged(); });
    onClick("cmdTest", [this] { cmdTest_Click(); });
  }

  void Initialize(PageData&) override {
    try {
      loaded_ = false;
      ShowCurrentMode();
      loaded_ = true;
    } catch (const std::exception& e) {
      ui().MsgBox("Error loading cluster options:Err " + numberedError(e), MsgButtons::Ok, MsgIcon::Error, "Error");
    }
  }

  void ShowCurrentMode() {
    detecting_ = true;
    const std::string data = config().getDataDirectoryOrDefault("");
    control("lblLocalStore").setCaption(data);
    if (data.find("\\\\") != std::string::npos || data.find("//") != std::string::npos) {
      setMode("Member Server", kMember);
      const size_t cut = data.find_first_of("\\/", 2);
      if (cut != std::string::npos) txtServerName.setText(data.substr(0, cut));
    } else if (modCluster::ClusterShareExists()) {
      setMode("Cluster Controller", kController);
    } else {
      setMode("Standalone Server", kStandalone);
    }
    detectedMode_ = currentMode_;
    detecting_ = false;
    optionChosen();
  }

  void ApplyChanges() override {
    try {
      const int chosen = optClusterMode.listIndex() + 1;
      if (chosen == currentMode_) return;
      if (chosen == kController) makeController();
      else if (chosen == kMember) makeMember();
      else makeStandalone();
    } catch (const std::exception& e) {
      ui().MsgBox("Error saving cluster options:Err " + numberedError(e), MsgButtons::Ok, MsgIcon::Error, "Error");
    }
  }

  // The test file written in the queue root as the user.
  void TestServiceAccess(const std::string& account, const std::string& password) {
    const std::string path = zv::path::join(zv::path::toNative(config().text(Setting::ConnectorRootDirectory, "")),
                                            "SF/Inbound/Messages/__TEST.MAI");
    std::string user;
    const uint32_t logon =
        zv::service::logonUser(account, user) ? zv::logins::SystemLogon(user, password) : zv::logins::kLogonFailure;
    if (logon == zv::logins::kLogonFailure) {
      ui().MsgBox("Unknown user or bad password for " + account + ". Error 1326", MsgButtons::Ok, MsgIcon::Error,
                  "Error");
      return;
    }
    if (logon != zv::logins::kLogonAccepted) {
      ui().MsgBox("Cannot logon as user " + account + ". Error " + std::to_string(logon), MsgButtons::Ok,
                  MsgIcon::Error, "Error");
      return;
    }
    switch (writeTestFileAs(user, zv::path::resolve(path))) {
      case kWritten:
        ui().MsgBox("Permissions appear valid.", MsgButtons::Ok, MsgIcon::Information, "Success");
        break;
      case kDenied:
        ui().MsgBox("Permission denied error when writing test file into cluster. Permissions do not appear to be "
                    "configured correctly. Please\r\nsee the clustering documentation for details.",
                    MsgButtons::Ok, MsgIcon::Error, "Error");
        break;
      case kNotUser:
        ui().MsgBox("Cannot logon as user " + account + ". Error 1314", MsgButtons::Ok, MsgIcon::Error, "Error");
        break;
      default:
        ui().MsgBox("Error writing test file into cluster. Permissions do not appear to be configured correctly. "
                    "Please\r\nsee the clustering documentation for details.",
                    MsgButtons::Ok, MsgIcon::Error, "Error");
    }
  }

 private:
  void setMode(const char* caption, int mode) {
    control("lblClusterMode").setCaption(caption);
    currentMode_ = mode;
    optClusterMode.setListIndex(mode - 1);
  }

  void optionChosen() {
    if (!detecting_) markChanged();
    const bool member = optClusterMode.listIndex() == kMember - 1;
    control("lblServerName").setEnabled(member);
    txtServerName.setEnabled(member);
    control("cmdTest").setEnabled(member && detectedMode_ == kMember);
  }

  void makeController() {
    const std::string data = config().getDataDirectoryOrDefault("");
    if (beginsWithTwoSeparators(data)) {
      ui().MsgBox(std::string(kRemoveFromCluster) + " \r\nPlease select the root Zelvane folder.", MsgButtons::Ok,
                  MsgIcon::Information, "Remove from cluster");
      // The chosen folder becomes the local data root, which is then shared.
      const std::string root = frmDirSelection::SelectDir(ui(), "", "");
      if (root.empty()) return;
      RelocateDataDirectories(config(), root);
    }
    const std::string shared = config().getDataDirectoryOrDefault("");
    const int32_t status =
        modCluster::AddShare("//" + modCluster::ComputerName(), modCluster::kShareName, shared, "Zelvane Cluster Share");
    if (status == 0)
      ui().MsgBox("The ZELVANE$ share has been created.", MsgButtons::Ok, MsgIcon::Information, "Success");
    else if (status == modCluster::kShareExists)
      ui().MsgBox("The ZELVANE$ share already exists on this server, and does not need to be created.", MsgButtons::Ok,
                  MsgIcon::Information, "Completed");
    currentMode_ = kController;
    ShowCurrentMode();
  }

  void makeMember() {
    std::string server = txtServerName.text();
    if (server.empty() || server.find_first_not_of("/\\") == std::string::npos) {
      refuse("You need to enter the name of the cluster controller.", MsgIcon::Warning, "Warning", &txtServerName);
      return;
    }
    if (currentMode_ == kController) modCluster::DeleteShare("", modCluster::kShareName);
    if (!beginsWithTwoSeparators(server)) {
      server = "//" + server;
      txtServerName.setText(server);
    }
    const std::string suffix = modCluster::kShareName;
    const bool named = zv::path::upperCase(server).size() >= suffix.size() &&
                       zv::path::upperCase(server).compare(server.size() - suffix.size(), suffix.size(), suffix) == 0;
    RelocateDataDirectories(config(), named ? server : server + "/" + suffix);

    const ModServices& services = snapIn().services();
    std::string account = services.getServiceAccount("ZVPOPS");
    std::string password;
    bool known = false;
    auto askLogon = [&]() {
      std::string user, pass;
      if (!frmClusterLogon::GetUsernamePassword(snapIn(), user, pass)) return false;
      // A user of this machine is named as it is: the platform's accounts
      // have no ".\\" form.
      services.setAllServicesLogon(user, pass);
      account = user;
      password = pass;
      known = true;
      return true;
    };
    if (account.empty() || zv::path::upperCase(account) == "LOCALSYSTEM") {
      if (!askLogon()) return;
    } else if (account != ":" &&
               ui().MsgBox("Currently services are running under the " + account +
                               " Windows account. Do you wish to change?",
                           MsgButtons::YesNo, MsgIcon::Question, "Change Account") == MsgAnswer::Yes) {
      askLogon();
    }
    if (account == ":") {
      ui().MsgBox("There was an error determining the username of the MTA service. Cannot proceed", MsgButtons::Ok,
                  MsgIcon::Error, "Error");
      return;
    }
    if (ui().MsgBox("Zelvane will now try to test the whether the services have access to the remote server. Do you "
                    "wish to this test to be done?",
                    MsgButtons::YesNo, MsgIcon::Information, "Testing") != MsgAnswer::Yes) {
      currentMode_ = kMember;
      return;
    }
    if (!known) {
      password = ui().InputBox("Please enter the password for the " + account + " user so that a test can be done",
                               "Password");
      if (password.empty()) return;
    }
    TestServiceAccess(account, password);
    ShowCurrentMode();
  }

  void makeStandalone() {
    if (currentMode_ == kMember) {
      ui().MsgBox(kRemoveFromCluster, MsgButtons::Ok, MsgIcon::Information, "Remove from cluster");
      const std::string root = frmDirSelection::SelectDir(ui(), "", "");
      if (root.empty()) return;
      RelocateDataDirectories(config(), root);
      currentMode_ = kStandalone;
      ShowCurrentMode();
      return;
    }
    if (currentMode_ == kController) {
      if (ui().MsgBox("This will remove the share for member servers. Make sure all member servers have\r\nbeen removed "
                      "from the cluster. Otherwise they will fail. Are you sure you wish to proceed?",
                      MsgButtons::OkCancel, MsgIcon::Information, "Warning") == MsgAnswer::Ok) {
        modCluster::DeleteShare("", modCluster::kShareName);
        currentMode_ = kStandalone;
      }
      ShowCurrentMode();
    }
  }

  void cmdTest_Click() {
    std::string account = snapIn().services().getServiceAccount("ZVPOPS");
    const size_t cut = account.find('\\');
    if (cut != std::string::npos) account = account.substr(cut);
    const std::string password =
        ui().InputBox("Please enter the password for the " + account + " user so that a test can be done", "Password");
    if (!password.empty()) TestServiceAccess(account, password);
  }

  static inline const std::vector<ControlSpec> kControls = {
      {.name = "lblInformation", .kind = ControlKind::Label,
       .label = "This wizard allows you to configure Zelvane clustering. It creates the clustering Share or joins to a "
                "remote cluster share depending on whether this server is to be configured as a controller or a "
                "member server.",
       .frame = {12, 12, 360, 48}},
      {.name = "fraSettings", .kind = ControlKind::Frame, .label = "Current Settings", .frame = {12, 64, 360, 64}},
      {.name = "lblLocalStoreCaption", .kind = ControlKind::Label, .label = "Local Store:", .frame = {24, 82, 80, 16},
       .container = "fraSettings"},
      {.name = "lblLocalStore", .kind = ControlKind::Label, .label = "Store Path", .frame = {108, 82, 256, 16},
       .container = "fraSettings"},
      {.name = "lblModeCaption", .kind = ControlKind::Label, .label = "Mode:", .frame = {24, 104, 80, 16},
       .container = "fraSettings"},
      {.name = "lblClusterMode", .kind = ControlKind::Label, .label = "Clustered", .frame = {108, 104, 256, 16},
       .container = "fraSettings"},
      {.name = "optClusterMode", .kind = ControlKind::Option, .frame = {12, 140, 360, 100},
       .items = {"This computer is a cluster controller", "This computer is a member of a cluster ",
                 "This computer is a standalone server"},
       .buttons = {"optClusterMode(0)", "optClusterMode(1)", "optClusterMode(2)"}},
      {.name = "lblServerName", .kind = ControlKind::Label, .label = "Server Name:", .frame = {36, 192, 80, 16},
       .enabled = false},
      {.name = "txtServerName", .kind = ControlKind::Text, .frame = {120, 190, 160, 20}, .enabled = false},
      {.name = "cmdTest", .kind = ControlKind::Button, .label = "Test...", .frame = {288, 188, 76, 24}},
  };
  Control& optClusterMode = control("optClusterMode");
  Control& txtServerName = control("txtServerName");
  int currentMode_ = kStandalone, detectedMode_ = kStandalone;
  bool detecting_ = false;
};

}  // namespace

ZV_CONSOLE_PAGE(ppgCluster);

std::string frmAddHost::AddHost(Zelvane& console) {
  AddHostForm form;
  console.ui().ShowModal(form);
  return form.result;
}

}  // namespace zv::console
