// frmMain, the installer's main window: the numbered actions that repeat
// steps of the installation, the description of the selected one, Execute,
// View Log and Close; and frmLogView. Each action runs attended, with the
// debug flag set and a new log.
#include <algorithm>

#include "platform/console/errors.h"
#include "platform/console/ui.h"
#include "platform/guid.h"
#include "tools/common/tool_config.h"
#include "tools/common/tool_strings.h"
#include "tools/installer/blocking_files.h"
#include "tools/installer/iis/aspnet.h"
#include "tools/installer/iis/metabase_library.h"
#include "tools/installer/iis/web_sites.h"
#include "tools/installer/routines.h"
#include "tools/installer/server_policy.h"
#include "tools/installer/service_password.h"
#include "tools/installer/table_repair.h"
#include "tools/installer/windows_accounts.h"

namespace zv::installer {

namespace {

using zv::console::Control;
using zv::console::ControlKind;
using zv::console::ControlSpec;
using zv::console::Form;
using zv::console::MsgButtons;
using zv::console::MsgIcon;

constexpr char kStatusTitle[] = "Operation Status";
constexpr char kDone[] = "Operation was completed sucessfully";

const char* const kListTexts[] = {
    "1. Common Installation (File Permissions)",
    "2. WebMail Installation / Reconfiguration (File Perms, User Rights, COM+, IIS Proxy User, etc)",
    "3. WebAdmin Installation / Reconfiguration (File Perms, User Rights, COM+, IIS Proxy User, etc)",
    "4. Re-Register Administration (MMC) Components",
    "5. Set IIS Application Isolation Levels (Low -> In Process)",
    "6. Set IIS Application Isolation Levels (Medium -> Pooled)",
    "7. Set IIS Application Isolation Levels (High -> Isolated) (Recommended)",
    "8. Clear System Blocking Files (removes any blk files remaining from system failure)",
    "9. Repair Configuration Files (Hosting Controller User's Only)",
    "",  // entry 9: by the policy
    "12. Apply Registry Permissions for IZV_ADMIN and IZV_USER",
    "13. Reset IIS Virtual Directory Configuration settings for ASP/ASPX Platform",
    "14. Manage Web Mail Host URLs (Host Headers)",
    "15. Manage Web Admin Host URLs (Host Headers)",
};

const char* const kDescriptions[] = {
    "Sets the file permissions on the entire Zelvane message store and ensures that Zelvane accounts have access to "
    "such resources",
    "Sets file permissions, user rights, reinstalls COM+ library, Application Pool Identity, IIS Proxy/Anonymous user "
    "and other IIS settings for Zelvane WebMail",
    "Sets file permissions, user rights, reinstalls COM+ library, Application Pool Identity, IIS Proxy/Anonymous user "
    "and other IIS settings for Zelvane WebAdmin",
    "Re-Register Administration (MMC) Components. Parses Bin directory for ZVAdmin*.DLL files and registers them",
    "Set IIS Application Isolation Levels (Low -> In Process) (Not Recommended)",
    "Set IIS Application Isolation Levels (Medium -> Pooled)",
    "Set IIS Application Isolation Levels (High -> Isolated) (Recommended)",
    "Clear System Blocking Files. Removes any BLK files left over from a system crash whilst changing data.",
    "Repair Configuration Files (Hosting Controller User's Only)",
    "Configures whether Zelvane Services run under a specific account (IZV_ADMIN) or LOCALSYSTEM user",
    "Apply Registry Permissions for IZV_ADMIN and IZV_USER. Ensures that essential registry keys are accessible by "
    "IZV_ADMIN and IZV_USER.",
    "Reset IIS Virtual Directory Configuration Settings for ASP/ASPX Platform, Application Pool Identity and "
    "configures Virtual Directories to use Application Pool, Sets Virtual Directory Proxy Credentials, and Sets "
    "ASP.NET Script Maps",
    "Manage Web Mail Host URLs (Host Headers)",
    "Manage Web Admin Host URLs (Host Headers)",
};

constexpr char kAspNetWarning[] =
    "Warning: ASP.NET does not seem to have been configured for IIS. You may need to run the aspnet_regiis.exe "
    "utility to ensure that ASP.NET is configured correctly.";

// DefaultServicePassword: no text built into the tool, a fresh suggestion
// of 13 letters, digits and symbols for each prompt.
std::string suggestedPassword() {
  static const char kAlphabet[] =
      "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789!#$%*+-=?@";
  const size_t size = sizeof kAlphabet - 1;
  std::string out;
  while (out.size() < 13) {
    uint8_t b = 0;
    zv::randomBytes(&b, 1);
    if (b < 256 - 256 % size) out += kAlphabet[b % size];
  }
  return out;
}

class frmLogView : public Form {
 public:
  explicit frmLogView(std::string text)
      : Form("frmLogView", "Zelvane Installation Log",
             {{.name = "txtLog", .kind = ControlKind::Text, .frame = {8, 8, 580, 390}, .multiLine = true,
               .locked = true},
              {.name = "CmdClose", .kind = ControlKind::Button, .label = "&Close", .frame = {512, 404, 76, 24},
               .isDefault = true, .isCancel = true}}) {
    control("txtLog").setText(std::move(text));
    onClick("CmdClose", [this] { Unload(); });
  }
};

std::vector<ControlSpec> mainControls() {
  return {
      {.name = "Label1", .kind = ControlKind::Label,
       .label = "This utility allows you to install/re-apply installation steps that are performed by Zelvane's "
                "installation procedure.",
       .frame = {8, 8, 500, 32}},
      {.name = "fmActions", .kind = ControlKind::Frame, .label = "Actions", .frame = {8, 44, 500, 240}},
      {.name = "lstActions", .kind = ControlKind::List, .frame = {16, 64, 484, 150}, .container = "fmActions"},
      {.name = "lblDescription", .kind = ControlKind::Label, .frame = {16, 220, 484, 56}, .container = "fmActions"},
      {.name = "CmdViewLog", .kind = ControlKind::Button, .label = "&View Log..", .frame = {8, 296, 90, 24}},
      {.name = "CmdExecute", .kind = ControlKind::Button, .label = "Execute", .frame = {214, 296, 90, 24},
       .enabled = false, .isDefault = true},
      {.name = "cmdCancel", .kind = ControlKind::Button, .label = "Close", .frame = {418, 296, 90, 24},
       .isCancel = true},
  };
}

class frmMain : public Form {
 public:
  frmMain() : Form("frmMain", "Zelvane System Configuration Utility", mainControls()) {
    onClick("lstActions", [this] {
      int entry = control("lstActions").listIndex();
      if (entry >= 0 && entry <= 13) control("lblDescription").setCaption(kDescriptions[entry]);
      control("CmdExecute").setEnabled(true);
    });
    onClick("CmdExecute", [this] { execute(); });
    onClick("CmdViewLog", [this] {
      Installer installer(ui(), false);
      frmLogView view(installer.log().read());
      ui().ShowModal(view);
    });
    onClick("cmdCancel", [this] { Unload(); });
  }

  void Load() override {
    Control& list = control("lstActions");
    try {
      for (int entry = 0; entry < 14; ++entry)
        list.addItem(entry == 9 ? (ServerPolicyApplied() ? "10.Remove Strict Server Security Policy"
                                                         : "11. Apply Strict Server Security Policy (Advanced "
                                                           "Configuration Only)")
                                : kListTexts[entry]);
    } catch (const std::exception&) {
    }
    list.setListIndex(0);
  }

 private:
  // The answer of a password prompt; false when the action ends.
  bool askPassword(Installer& installer, const std::string& prompt, const std::string& title, std::string& answer) {
    std::string suggestion = suggestedPassword();
    installer.keepSecret(suggestion);
    bool cancelled = false;
    answer = ui().InputBox(prompt, title, suggestion, &cancelled);
    if (cancelled || answer.empty()) return false;
    installer.keepSecret(answer);
    if (answer.size() < 8) {
      ui().MsgBox("The password is not long enough. Please try again.", MsgButtons::Ok, MsgIcon::Error, "Error");
      return false;
    }
    return true;
  }
  bool serviceAccountsPassword(Installer& installer, std::string& answer) {
    return askPassword(installer,
                       "Please enter the password for the Zelvane Service Accounts (IZV_ADMIN and IZV_USER). This "
                       "password should be alphanumeric and 8 characters or longer.",
                       "Zelvane System Account Passwords", answer);
  }
  void done(const std::string& text) { ui().MsgBox(text, MsgButtons::Ok, MsgIcon::Information, kStatusTitle); }

  void poolSteps(Installer& installer) {
    if (!IsIIS6OrLater()) return;
    std::string password = GetServicePassword();
    installer.keepSecret(password);
    if (!AppPoolExists(kAppPool)) CreateAppPool(installer, kAppPool, "IZV_ADMIN", password);
    else SetAppPoolIdentity(installer, kAppPool, "IZV_ADMIN", password);
  }

  void aspNetWarning(Installer& installer) {
    if (GetWebApplicationType() == "ASPX" && !HasASPXScriptMap(installer, "IIS://LOCALHOST/W3SVC"))
      ui().MsgBox(kAspNetWarning, MsgButtons::Ok, MsgIcon::Error, "ASP.NET Installation Problem");
  }

  void webAction(Installer& installer, InstallParams& params, bool webMail) {
    aspNetWarning(installer);
    std::string answer;
    if (!serviceAccountsPassword(installer, answer)) return;
    SetServicePassword(answer);
    SetUserPassword(installer, "IZV_ADMIN", "\\\\" + zv::tools::getLocalComputerName(), "", answer);
    poolSteps(installer);
    if (GetWebApplicationType() == "ASPX") {
      params.password = answer;
      params.webPlatform = 1;
      if (webMail) InstallWebMail(installer, params);
      else InstallWebAdmin(installer, params);
      StoreASPNETIdentity(installer, webMail ? "WebAdmin" : "WebMail", "IZV_ADMIN", answer, "", true);
    } else {
      // The web mail set-up was handed the answer NUL-terminated for the
      // system's calls, which read it up to that NUL: the same password.
      params.password = answer;
      params.webPlatform = 0;
      if (webMail) InstallWebMail(installer, params);
      else InstallWebAdmin(installer, params);
    }
    done(kDone);
  }

  void run(Installer& installer, int entry) {
    InstallParams params;
    params.debug = true;
    params.attended = true;
    switch (entry) {
      case 0: {
        std::string answer;
        if (!serviceAccountsPassword(installer, answer)) return;
        SetServicePassword(answer);
        params.password = answer;
        InstallCommon(installer, params);
        done(kDone);
        return;
      }
      case 1: webAction(installer, params, true); return;
      case 2: webAction(installer, params, false); return;
      case 3: RegisterSnapIns(installer, params); return;
      case 4:
      case 5:
      case 6: {
        const int level = entry == 4 ? 0 : entry == 5 ? 2 : 1;
        SetApplicationIsolationOnAllSites(installer, kWebMailVirtualDir, level);
        SetApplicationIsolationOnAllSites(installer, kWebAdminVirtualDir, level);
        return;
      }
      case 7: ClearBlockingFiles(installer); return;
      case 8: RepairPostofficeTable(installer, true); return;
      case 9: {
        if (!ServerPolicyApplied()) {
          std::string answer;
          if (!askPassword(installer,
                           "Please enter a new password for the Zelvane System Service Account (IZV_SYSTEM). This "
                           "password should be alphanumeric and 8 characters or longer.",
                           "Zelvane System Service Password", answer))
            return;
          params.password = answer;
        }
        ToggleServerPolicy(installer, params);
        done("Operation was completed sucessfully. You must restart Zelvane Services to make the settings "
             "effective.");
        return;
      }
      case 10: ApplyRegistryPermissions(installer); return;
      case 11: {
        poolSteps(installer);
        if (GetWebApplicationType() == "ASPX") {
          std::unique_ptr<Form> details = newAspNetDetailsDialog(installer);
          ui().ShowModal(*details);
          const AspNetDetails& d = aspNetDetails();
          if (!d.applied) return;
          if (IsIIS6OrLater()) EnableASPNETExtensions("Framework");
          for (const char* application : {kWebMailVirtualDir, kWebAdminVirtualDir})
            ConfigureWebApplication(installer, application, d.version, true, d.platform);
          done("Operation was completed sucessfully. You should restart IIS to make the settings effective.");
        } else {
          for (const char* application : {kWebMailVirtualDir, kWebAdminVirtualDir})
            ConfigureWebApplication(installer, application, "", false, "32-Bit");
          done("Operation was completed sucessfully.  You should restart IIS to make the settings effective.");
        }
        return;
      }
      case 12:
      case 13: {
        std::unique_ptr<Form> dialog = newHostHeadersDialog(installer, entry == 12 ? "WebMail" : "WebAdmin");
        ui().ShowModal(*dialog);
        return;
      }
    }
  }

  void execute() {
    Installer installer(ui(), false);
    installer.log().remove();
    control("CmdExecute").setEnabled(false);
    control("lstActions").setEnabled(false);
    const int entry = control("lstActions").listIndex();
    try {
      run(installer, entry);
    } catch (const zv::console::SessionEnded&) {
      throw;
    } catch (const RoutineError& e) {
      report(installer, e.routine(), e.number(), e.what());
    } catch (const zv::console::ConsoleError& e) {
      report(installer, "frmMain", e.number(), e.what());
    } catch (const std::exception& e) {
      report(installer, "frmMain", 0, e.what());
    }
    control("lstActions").setEnabled(true);
    control("CmdExecute").setEnabled(true);
  }

  // A failure a routine passed up: logged and shown; the window stays.
  void report(Installer& installer, const std::string& routine, long number, const std::string& text) {
    installer.logError(routine, number, text);
    ui().MsgBox("Error in " + routine + " " + std::to_string(number) + " " + installer.log().masked(text),
                MsgButtons::Ok, MsgIcon::Error, kApplicationTitle);
  }
};

}  // namespace

std::unique_ptr<Form> newMainWindow() { return std::make_unique<frmMain>(); }

}  // namespace zv::installer
