// frmLogin, "Zelvane Authentication": the console's login to another
// server's remote administration service. The entry is recorded in the
// current user's host table (ZVAORA.Hosts, which keeps the credentials
// scrambled and never hands the password back) before every attempt; a
// login the service accepts makes the host the console's CurrentHost.
#include <string>
#include <vector>

#include "admin/console/bound_object.h"
#include "admin/snapin/console_dialogs.h"
#include "admin/snapin/zelvane_snapin.h"
#include "platform/paths.h"

namespace zv::console {
namespace {

constexpr char kLocal[] = "(local)";

class LoginForm : public Form {
 public:
  explicit LoginForm(Zelvane& console) : Form("frmLogin", "Zelvane Authentication", kControls), console_(console) {
    onChange("lstIPAddress", [this] { portRule(); });
    onClick("lstIPAddress", [this] { portRule(); });
    onClick("cmdOK", [this] { cmdOK_Click(); });
    onClick("cmdClose", [this] { Unload(); });
  }

  bool result = false;

  void Load() override {
    IsTabKeyPressed();
    LoadServerList();
  }

  void LoadServerList() {
    lstIPAddress.clearItems();
    lstIPAddress.addItem(kLocal);
    try {
      BoundObject hosts("ZVAORA.Hosts", "", false);
      for (int32_t found = hosts.call("FindFirstHost"); found != 0; found = hosts.call("FindNextHost")) {
        const std::string address = hosts.text("Address");
        if (!address.empty()) lstIPAddress.addItem(address);
      }
    } catch (const std::exception& e) {
      failure(e);
    }
    if (lstIPAddress.listCount() > 0) lstIPAddress.setListIndex(0);
    portRule();
  }

 private:
  void portRule() {
    const bool local = zv::path::upperCase(lstIPAddress.text()).find("(LOCAL)") != std::string::npos;
    txtPort.setVisible(!local);
    control("lblPort").setVisible(!local);
  }

  void failure(const std::exception& e) {
    ui().MsgBox(std::string("Remote administration error: ") + e.what(), MsgButtons::Ok, MsgIcon::Warning, "Error");
  }

  void cmdOK_Click() {
    const std::string server = lstIPAddress.text();
    if (server == kLocal) {
      ui().MsgBox("This utility can only authenticate against remote hosts.", MsgButtons::Ok, MsgIcon::Warning,
                  "Error");
      result = false;
      Unload();
      return;
    }
    result = false;
    try {
      {
        BoundObject hosts("ZVAORA.Hosts", "", false);
        hosts.setText("HostName", server);
        hosts.setText("Address", server);
        hosts.setText("UserName", control("txtUsername").text());
        hosts.setText("Password", control("txtPassword").text());
        hosts.setText("Port", txtPort.text());
        hosts.call("AddHost");
      }
      BoundObject session("ZVAORA.Session", "", false);
      session.setText("Address", server);
      switch (session.call("Authenticate")) {
        case 3:
          ui().MsgBox("Remote Administration Service was contacted but account used was invalid. Check the password "
                      "for the account and ensure that the user has SYSADMIN rights.",
                      MsgButtons::Ok, MsgIcon::Warning, "Error");
          break;
        case 2:
          ui().MsgBox("Remote Host does not appear to be running Zelvane Remote Administration Service", MsgButtons::Ok,
                      MsgIcon::Warning, "Error");
          break;
        case 1:
          result = true;
          console_.CurrentHost = session.text("Address");
          Unload();
          break;
        case 0:
          ui().MsgBox("Communications Failure", MsgButtons::Ok, MsgIcon::Warning, "Error");
          break;
        default:
          break;
      }
    } catch (const std::exception& e) {
      result = false;
      failure(e);
    }
  }

  static inline const std::vector<ControlSpec> kControls = {
      {.name = "Label5", .kind = ControlKind::Label,
       .label = "Please enter the Username, Password and IP Address and Remote Administration Listening Port:",
       .frame = {12, 12, 320, 32}},
      {.name = "txtUsername", .kind = ControlKind::Text, .label = "Username:", .frame = {100, 52, 230, 20}},
      {.name = "txtPassword", .kind = ControlKind::Text, .label = "Password:", .frame = {100, 80, 230, 20},
       .password = true},
      {.name = "lstIPAddress", .kind = ControlKind::Combo, .label = "Server:", .frame = {100, 108, 230, 20},
       .editable = true},
      {.name = "lblPort", .kind = ControlKind::Label, .label = "Port:", .frame = {12, 138, 80, 16}},
      {.name = "txtPort", .kind = ControlKind::Text, .frame = {100, 136, 60, 20}, .text = "8081"},
      {.name = "cmdOK", .kind = ControlKind::Button, .label = "Login", .frame = {168, 170, 76, 24}, .isDefault = true},
      {.name = "cmdClose", .kind = ControlKind::Button, .label = "&Cancel", .frame = {252, 170, 76, 24},
       .isCancel = true},
  };
  Zelvane& console_;
  Control& lstIPAddress = control("lstIPAddress");
  Control& txtPort = control("txtPort");
};

}  // namespace

bool frmLogin::LoginToCluster(Zelvane& console) {
  LoginForm form(console);
  form.result = false;
  console.ui().ShowModal(form);
  return form.result;
}

}  // namespace zv::console
