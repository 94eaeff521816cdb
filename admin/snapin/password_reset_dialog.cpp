// "Random Password": proposes a new password of the platform's random
// source, shown once in a read-only box; OK hands it to the caller, the
// copy button puts it on the front end's clipboard.
#include "admin/console/validation.h"
#include "admin/snapin/console_dialogs.h"
#include "admin/snapin/zelvane_snapin.h"

namespace zv::console {
namespace {

class PasswordResetForm : public Form {
 public:
  PasswordResetForm() : Form("frmPasswordReset", "Random Password", kControls) {
    onClick("cmdOK", [this] {
      result = txtPassword.text();
      Unload();
    });
    onClick("cmdCopy", [this] { ui().SetClipboardText(txtPassword.text()); });
    onClick("cmdCancel", [this] { Unload(); });
  }
  void Load() override { IsTabKeyPressed(); }

  std::string result;
  Control& txtPassword = control("txtPassword");

 private:
  static inline const std::vector<ControlSpec> kControls = {
      {.name = "Label1", .kind = ControlKind::Label, .label = "The password will be reset to:",
       .frame = {12, 12, 240, 16}},
      {.name = "txtPassword", .kind = ControlKind::Text, .frame = {12, 32, 240, 22}, .locked = true},
      {.name = "cmdOK", .kind = ControlKind::Button, .label = "OK", .frame = {12, 66, 72, 24}, .isDefault = true},
      {.name = "cmdCopy", .kind = ControlKind::Button, .label = "Copy to clipboard", .frame = {92, 66, 112, 24}},
      {.name = "cmdCancel", .kind = ControlKind::Button, .label = "Cancel", .frame = {212, 66, 72, 24},
       .isCancel = true},
  };
};

}  // namespace

std::string frmPasswordReset::SelectRandomPassword(Zelvane& console) {
  PasswordResetForm form;
  form.result.clear();
  form.txtPassword.setText(CreateRandomPassword());
  console.ui().ShowModal(form);
  return form.result;
}

}  // namespace zv::console
