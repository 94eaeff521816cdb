// The relay page's "Authentication Method" dialog: what a sender's login is
// checked against (1 the system's logins, 2 this machine's accounts, 3 one
// fixed user name and password); it stores nothing.
#include "admin/services/frame/service_page.h"
#include "admin/smtp/pages/smtp_page.h"
#include "admin/smtp/pages/smtp_pages.h"
#include "platform/console/controls.h"

namespace zv::console::ext {
namespace {

constexpr char kIntegrated[] = "Zelvane/Integrated authentication";
constexpr char kWindows[] = "Windows authentication against local machine";
constexpr char kFixed[] = "Authenticate against the following username/password";

class AuthenticationForm : public Form {
 public:
  AuthenticationForm() : Form("frmAuthenticationMethod", "Authentication Method", kControls) {
    optMethod.setListIndex(0);
    onClick("optMethod", [this] { followFixed(); });
    onClick("cmdOK", [this] { ok(); });
    onClick("cmdCancel", [this] {
      result = 0;
      Unload();
    });
  }

  void open(int32_t method, const std::string& userName, const std::string& password) {
    Enable(false);
    optMethod.setListIndex(method == 2 ? 1 : method == 3 ? 2 : 0);
    followFixed();
    txtUsername.setText(userName);
    txtPassword.setText(password);
    txtConfirmPassword.setText(password);
  }

  int16_t result = 0;
  std::string userName, password;

 private:
  void Enable(bool on) {
    for (Control* box : {&txtUsername, &txtPassword, &txtConfirmPassword}) box->setEnabled(on);
  }
  void followFixed() { Enable(optMethod.listIndex() == 2); }

  void ok() {
    if (optMethod.listIndex() == 2) {
      if (txtPassword.text() != txtConfirmPassword.text()) {
        ui().MsgBox("Your passwords need to match.", MsgButtons::Ok, MsgIcon::None, kSmtpLibrary);
        txtPassword.setText("");
        txtConfirmPassword.setText("");
        txtPassword.setFocus();
        return;
      }
      if (TrimBlanks(txtUsername.text()).empty()) {
        ui().MsgBox("You need to enter a username.", MsgButtons::Ok, MsgIcon::None, kSmtpLibrary);
        txtUsername.setFocus();
        return;
      }
      if (TrimBlanks(txtPassword.text()).empty()) {
        ui().MsgBox("You need to enter a password.", MsgButtons::Ok, MsgIcon::None, kSmtpLibrary);
        txtPassword.setFocus();
        return;
      }
    }
    result = static_cast<int16_t>(optMethod.listIndex() + 1);
    if (result == 3) {
      userName = txtUsername.text();
      password = txtPassword.text();
    }
    Unload();
  }

  static inline const std::vector<ControlSpec> kControls = {
      {.name = "optMethod", .kind = ControlKind::Option, .frame = {12, 12, 320, 70},
       .items = {kIntegrated, kWindows, kFixed},
       .buttons = {"optAgainstZelvane", "optAgainstWindows", "optGlobal"}},
      {.name = "txtUsername", .kind = ControlKind::Text, .label = "Username:", .frame = {130, 90, 180, 20},
       .maxLength = 64},
      {.name = "txtPassword", .kind = ControlKind::Text, .label = "Password:", .frame = {130, 116, 180, 20},
       .maxLength = 64, .password = true},
      {.name = "txtConfirmPassword", .kind = ControlKind::Text, .label = "Confirm Password:",
       .frame = {130, 142, 180, 20}, .maxLength = 64, .password = true},
      {.name = "cmdOK", .kind = ControlKind::Button, .label = "OK", .frame = {150, 176, 76, 24}, .isDefault = true},
      {.name = "cmdCancel", .kind = ControlKind::Button, .label = "Cancel", .frame = {234, 176, 76, 24},
       .isCancel = true},
  };
  Control& optMethod = control("optMethod");
  Control& txtUsername = control("txtUsername");
  Control& txtPassword = control("txtPassword");
  Control& txtConfirmPassword = control("txtConfirmPassword");
};

}  // namespace

int16_t frmAuthenticationMethod::GetAuthentication(Ui& ui, int32_t method, std::string& userName,
                                                   std::string& password) {
  AuthenticationForm form;
  form.attachUi(&ui);
  form.open(method, userName, password);
  ui.ShowModal(form);
  if (form.result == 3) {
    userName = form.userName;
    password = form.password;
  }
  return form.result;
}

}  // namespace zv::console::ext
