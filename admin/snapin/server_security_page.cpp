// ppgServer, the Security tab of the machine node (this machine only):
// whether the logins' passwords are scrambled, with the password wizard
// frmEncryptWizard that scrambles them, and the server-wide switch of
// integrated authentication.
//
// The wizard scrambles the passwords of an installation that has no
// `Encryption Key`: it stops the running services, copies AUTH.TAB to
// <Data Directory>/backup/AUTH_BACKUP.TAB (owner-only), reads every login,
// stores the typed key and writes every login back, which the login
// provider then stores scrambled with that key. Whichever way the run ends
// the stopped services are started again; a failure after the backup puts
// the backup back and removes the key again. Logins are never turned back
// into clear text, so the wizard offers no decryption.
#include <optional>
#include <string>
#include <vector>

#include "admin/console/bound_object.h"
#include "admin/console/error_report.h"
#include "admin/console/scoped_option.h"
#include "admin/console/service_control_dialog.h"
#include "admin/console/validation.h"
#include "admin/snapin/console_page.h"
#include "admin/snapin/property_pages.h"
#include "platform/automation/variant.h"
#include "platform/change_batch.h"
#include "platform/file_modes.h"
#include "platform/paths.h"

namespace zv::console {
namespace {

using automation::Variant;

constexpr char kAuthOption[] = "WindowsAuthenticationEnabled";
constexpr char kNext[] = "Next &>";
constexpr char kBegin[] = "Begin";
constexpr char kFinish[] = "Finish";
// The panel each step shows.
constexpr char kPageSequence[] = "102";

bool isDigits(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// A login as found, to be written back unchanged but for the password's
// stored form.
struct FoundLogin {
  std::string userName, password, account, description, rights;
  int32_t status = 0, loginAttempts = 0, lastAttempt = 0, lastSuccessfulLogin = 0;
};

void setMatchAll(BoundObject& login) {
  for (const char* name : {"Account", "Description", "Password", "Rights", "UserName"}) login.setText(name, "");
  login.setNumber("Status", -1);
}

class EncryptWizardForm : public Form {
 public:
  EncryptWizardForm(Zelvane& console, std::string host)
      : Form("frmEncryptWizard", "Password Wizard", kControls), console_(console), host_(std::move(host)) {
    onClick("cmdNext", [this] { cmdNext_Click(); });
    onClick("cmdPrevious", [this] {
      --step_;
      cmdNext.setCaption(kNext);
      ShowStep();
      if (step_ == 1) cmdPrevious.setVisible(false);
    });
    onClick("cmdCancel", [this] { Unload(); });
  }

  void Load() override {
    step_ = 1;
    cmdPrevious.setVisible(false);
    showPanel(1);
    cmdNext.setCaption(kNext);
  }

  void ShowStep() {
    if (step_ < 1 || step_ > static_cast<int>(sizeof kPageSequence - 1)) return;
    const int panel = kPageSequence[step_ - 1] - '0';
    showPanel(panel);
    if (panel == 0) {
      control("lblStatus2").setCaption("Backing up password file");
      control("lblStatus3").setCaption("Encrypting passwords");
    }
    if (step_ == 1)
      control("lblPrepare").setCaption("Zelvane is ready to proceed. Click Next to continue with the procedure.");
  }

 private:
  const ModConfig& config() const { return console_.config(); }

  void showPanel(int index) {
    for (int i = 0; i < 3; ++i) control("picDisplay(" + std::to_string(i) + ")").setVisible(i == index);
  }

  void cmdNext_Click() {
    if (cmdNext.caption() == kBegin) {
      EncryptAllPasswords();
      return;
    }
    if (cmdNext.caption() == kFinish) {
      Unload();
      return;
    }
    ++step_;
    if (step_ > 1) cmdPrevious.setVisible(true);
    if (step_ == 2) {
      if (!isDigits(txtKey.text())) {
        step_ = 1;
        cmdPrevious.setVisible(false);
        ui().MsgBox("You must enter a number for the key.", MsgButtons::Ok, MsgIcon::Warning, "Error");
        txtKey.setFocus();
        return;
      }
      cmdNext.setCaption(kBegin);
    }
    ShowStep();
  }

  void error(const std::string& text) { ui().MsgBox(text, MsgButtons::Ok, MsgIcon::Warning, "Error"); }

  void EncryptAllPasswords() {
    if (!config().text(Setting::EncryptionKey, host_).empty()) {
      error("The registry indicates that the passwords are already encrypted. Cannot proceed.");
      return;
    }
    std::string shortNames, displayNames;
    CollectAllServices(console_.services(), shortNames, displayNames, true);
    if (!shortNames.empty())
      frmServiceRefresh::MonitorService(ui(), console_.services(), host_, displayNames, shortNames, false);
    const bool done = convert();
    if (!shortNames.empty())
      frmServiceRefresh::MonitorService(ui(), console_.services(), host_, displayNames, shortNames, true);
    if (!done) return;
    step_ = 3;
    cmdNext.setCaption(kFinish);
    cmdPrevious.setEnabled(false);
    ShowStep();
  }

  // The backup, the logins read, the key and the logins written; false
  // after the message, with the table and the key as they were before.
  bool convert() {
    const std::string data = config().getDataDirectoryOrDefault(host_);
    if (data.empty() || !FolderExists(data)) {
      error("Your Zelvane directory could not be found. There is a problem with your installation. Converting to "
            "encrypted passwords has failed.");
      return false;
    }
    const std::string backupFolder = zv::path::join(zv::path::toNative(data), "backup");
    if (!zv::path::exists(backupFolder)) zv::path::makeFolder(backupFolder);
    if (!FolderExists(backupFolder)) {
      error("Could not create backup directory " + backupFolder + " in your Zelvane path. Encryption cannot continue.");
      return false;
    }
    const std::string table =
        zv::path::resolve(zv::path::join(zv::path::toNative(config().text(Setting::ConfigurationDirectory, host_)),
                                         "AUTH.TAB"));
    backup_ = zv::path::join(backupFolder, "AUTH_BACKUP.TAB");
    if (!zv::path::copyFile(table, backup_)) {
      error("Error:" + GetSystemErrorMessage(static_cast<int32_t>(zv::path::lastError())) +
            "\r\nConversion aborted, can't back up AUTH.TAB file.");
      return false;
    }
    std::vector<FoundLogin> logins;
    try {
      BoundObject login("ZVAOAU.Login", host_);
      setMatchAll(login);
      for (int32_t found = login.call("FindFirstLogin"); found == 1; found = login.call("FindNextLogin")) {
        FoundLogin l;
        l.userName = login.text("UserName");
        l.password = login.text("Password");
        l.account = login.text("Account");
        l.description = login.text("Description");
        l.rights = login.text("Rights");
        l.status = login.number("Status");
        l.loginAttempts = login.number("LoginAttempts");
        l.lastAttempt = login.number("LastAttempt");
        l.lastSuccessfulLogin = login.number("LastSuccessfulLogin");
        logins.push_back(std::move(l));
        setMatchAll(login);
      }
    } catch (const std::exception& e) {
      error(e.what());
      return false;
    }
    if (!config().setEncryptionKey(txtKey.text())) {
      error("Had to abort conversion, since writing to registry failed.");
      return false;
    }
    try {
      // One rewrite of the table for all the logins; a failure leaves it as it was.
      zv::batch::Scope batch;
      BoundObject login("ZVAOAU.Login", host_);
      for (const FoundLogin& l : logins) {
        setMatchAll(login);
        login.setText("UserName", l.userName);
        login.setText("Account", l.account);
        const int32_t result =
            login.call("EditLogin", {Variant::text(l.userName), Variant::longValue(l.status), Variant::text(l.password),
                                     Variant::text(l.account), Variant::text(l.description),
                                     Variant::longValue(l.loginAttempts), Variant::longValue(l.lastAttempt),
                                     Variant::longValue(l.lastSuccessfulLogin), Variant::text(l.rights)});
        if (result != 1) throw std::runtime_error("The login " + l.userName + " could not be written.");
      }
      if (!batch.Commit()) throw std::runtime_error(GetSystemErrorMessage(static_cast<int32_t>(zv::path::lastError())));
    } catch (const std::exception& e) {
      restore(table);
      error("Error:" + std::string(e.what()) +
            "\r\nConversion aborted, the password file and the registry have been restored.");
      return false;
    }
    return true;
  }

  // The table as it was backed up, and no key.
  void restore(const std::string& table) {
    zv::path::copyFile(backup_, table);
    config().setEncryptionKey("");
  }

  static std::vector<ControlSpec> controls() {
    return {
        {.name = "picDisplay(0)", .kind = ControlKind::Frame, .frame = {12, 12, 400, 180}, .visible = false},
        {.name = "lblPrepare", .kind = ControlKind::Label,
         .label = "Zelvane is now ready to do the conversion. Please do not interrupt the conversion, as it may "
                  "render some logins invalid.",
         .frame = {24, 24, 376, 44}, .container = "picDisplay(0)"},
        {.name = "lblStatus1", .kind = ControlKind::Label, .label = "Stopping mail services",
         .frame = {40, 76, 300, 16}, .container = "picDisplay(0)"},
        {.name = "lblStatus2", .kind = ControlKind::Label, .label = "Backing up password file",
         .frame = {40, 100, 300, 16}, .container = "picDisplay(0)"},
        {.name = "lblStatus3", .kind = ControlKind::Label, .label = "Encrypting passwords", .frame = {40, 124, 300, 16},
         .container = "picDisplay(0)"},
        {.name = "lblStatus4", .kind = ControlKind::Label, .label = "Starting services", .frame = {40, 148, 300, 16},
         .container = "picDisplay(0)"},
        {.name = "picDisplay(1)", .kind = ControlKind::Frame, .frame = {12, 12, 400, 180}},
        {.name = "Label6", .kind = ControlKind::Label,
         .label = "Zelvane needs a key to encrypt your passwords with. This needs to be a number which can be of up "
                  "to 15 digits. There is no need to remember this password as long as you backup your registry.",
         .frame = {24, 24, 376, 60}, .container = "picDisplay(1)"},
        {.name = "Label8", .kind = ControlKind::Label, .label = "Key:", .frame = {24, 100, 40, 16},
         .container = "picDisplay(1)"},
        {.name = "txtKey", .kind = ControlKind::Text, .frame = {68, 98, 160, 20}, .maxLength = 15,
         .keys = KeyFilter::Digits, .container = "picDisplay(1)"},
        {.name = "picDisplay(2)", .kind = ControlKind::Frame, .frame = {12, 12, 400, 180}, .visible = false},
        {.name = "Label7", .kind = ControlKind::Label,
         .label = "Process complete. It is suggested you back up the password file from the Backup directory (it is "
                  "called AUTH_BACKUP.TAB) in the Zelvane folder, and then remove it from your computer.",
         .frame = {24, 24, 376, 60}, .container = "picDisplay(2)"},
        {.name = "cmdPrevious", .kind = ControlKind::Button, .label = "&< Previous", .frame = {160, 208, 80, 24},
         .visible = false},
        {.name = "cmdNext", .kind = ControlKind::Button, .label = kNext, .frame = {246, 208, 80, 24}},
        {.name = "cmdCancel", .kind = ControlKind::Button, .label = "Cancel", .frame = {332, 208, 80, 24},
         .isCancel = true},
    };
  }
  static inline const std::vector<ControlSpec> kControls = controls();

  Zelvane& console_;
  Control& cmdNext = control("cmdNext");
  Control& cmdPrevious = control("cmdPrevious");
  Control& txtKey = control("txtKey");
  std::string host_, backup_;
  int step_ = 1;
};

}  // namespace

namespace frmEncryptWizard {
void EncrpytPasswords(Zelvane& console, const std::string& host) {
  EncryptWizardForm form(console, host);
  console.ui().ShowModal(form);
}
}  // namespace frmEncryptWizard

namespace {

class ppgServer : public ConsolePage {
 public:
  explicit ppgServer(Zelvane& console)
      : ConsolePage(console, "ppgServer", kControls, "zvhelp.chm::/generaloptions.htm") {
    onClick("chkWindowsAuthentication", [this] { markChanged(); });
    onClick("cmdEncrypt", [this] {
      frmEncryptWizard::EncrpytPasswords(snapIn(), host_);
      ShowPasswordState();
    });
  }

  void ShowPasswordState() {
    const bool scrambled = !config().text(Setting::EncryptionKey, snapIn().CurrentHost).empty();
    control("picDisplay(0)").setVisible(scrambled);
    control("picDisplay(1)").setVisible(!scrambled);
  }

  void Initialize(PageData& data) override {
    ReportErrors(ui(), {.prefix = "Error loading server options:", .icon = MsgIcon::Error, .title = "Error"}, [&] {
      ShowPasswordState();
      loaded_ = false;
      host_ = data.as<PageContextDictionary>()["host"];
      ScopedOption option(host_, 0, "AUTH");
      chkWindowsAuthentication.setChecked(isOnTrimmed(option.get(kAuthOption)));
      loaded_ = true;
    });
  }

  void ApplyChanges() override {
    ReportErrors(ui(), {.prefix = "Error saving server options: ", .icon = MsgIcon::Error, .title = "Error"}, [&] {
      ScopedOption option(host_, 0, "AUTH");
      if (option.set(kAuthOption, chkWindowsAuthentication.checked() ? "1" : "0") == 0)
        throw std::runtime_error("the option could not be written");
    });
  }

 private:
  static inline const std::vector<ControlSpec> kControls = {
      {.name = "Frame1", .kind = ControlKind::Frame, .label = "Password Details", .frame = {12, 12, 340, 120}},
      {.name = "picDisplay(0)", .kind = ControlKind::Frame, .frame = {20, 28, 324, 96}, .visible = false,
       .container = "Frame1"},
      {.name = "Label1", .kind = ControlKind::Label, .label = "Your passwords are currently encrypted.",
       .frame = {28, 36, 308, 48}, .container = "picDisplay(0)"},
      // Scrambled passwords are never turned back into clear text.
      {.name = "cmdUnencrypt", .kind = ControlKind::Button, .label = "Unencrypt passwords...",
       .frame = {196, 92, 140, 24}, .enabled = false, .container = "picDisplay(0)"},
      {.name = "picDisplay(1)", .kind = ControlKind::Frame, .frame = {20, 28, 324, 96}, .container = "Frame1"},
      {.name = "Label2", .kind = ControlKind::Label,
       .label = "Your passwords are not currently encrypted. If you wish to use encrypted passwords, Zelvane will need "
                "to stop all mail services and convert your files. Be aware that we cannot restore password files "
                "for customers.",
       .frame = {28, 36, 308, 56}, .container = "picDisplay(1)"},
      {.name = "cmdEncrypt", .kind = ControlKind::Button, .label = "Encrypt passwords...", .frame = {196, 92, 140, 24},
       .container = "picDisplay(1)"},
      {.name = "Frame2", .kind = ControlKind::Frame, .frame = {12, 140, 340, 110}},
      {.name = "chkWindowsAuthentication", .kind = ControlKind::Check, .label = "Enable Integrated Authentication",
       .frame = {20, 4, 220, 20}, .container = "Frame2"},
      {.name = "lblMessage", .kind = ControlKind::Label,
       .label = "Integrated Authentication allows you to configure each Post Office to authenticate with Windows "
                "Credentials. This setting enables or disables Integrated Authentication Support for Zelvane. You "
                "can configure Windows Authentication for each Post Office.",
       .frame = {24, 30, 316, 72}, .container = "Frame2"},
  };
  Control& chkWindowsAuthentication = control("chkWindowsAuthentication");
  std::string host_;
};

}  // namespace

ZV_CONSOLE_PAGE(ppgServer);

}  // namespace zv::console
