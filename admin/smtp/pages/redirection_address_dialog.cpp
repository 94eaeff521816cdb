// frmRedirectionAddress, the SMTP extension's build of the address dialog:
// one address, checked at OK with the extension's address check.
#include "admin/smtp/pages/smtp_pages.h"
#include "admin/smtp/smtp_queue.h"
#include "platform/console/controls.h"

namespace zv::console::ext {
namespace {

class AddressForm : public Form {
 public:
  AddressForm(const std::string& title, const std::string& prompt)
      : Form("frmRedirectionAddress", title, kControls) {
    control("lblDescription").setCaption(prompt);
    onClick("cmdOK", [this] {
      Control& box = control("txtAddress");
      if (box.text().empty()) return refuse("You need to enter an address.");
      if (!IsValidEmailAddress(box.text())) return refuse("Not a valid email address.");
      answer = box.text();
      Unload();
    });
    onClick("cmdCancel", [this] { Unload(); });
  }

  std::string answer;

 private:
  void refuse(const char* text) {
    ui().MsgBox(text, MsgButtons::Ok, MsgIcon::Warning, "Error");
    control("txtAddress").setFocus();
  }

  static inline const std::vector<ControlSpec> kControls = {
      {.name = "lblDescription", .kind = ControlKind::Label, .label = "Enter e-mail address for redirection:",
       .frame = {12, 12, 300, 16}},
      {.name = "txtAddress", .kind = ControlKind::Text, .label = "Address:", .frame = {12, 32, 300, 20},
       .keys = KeyFilter::NoSpaces},
      {.name = "cmdOK", .kind = ControlKind::Button, .label = "OK", .frame = {150, 64, 76, 24}, .isDefault = true},
      {.name = "cmdCancel", .kind = ControlKind::Button, .label = "Cancel", .frame = {236, 64, 76, 24},
       .isCancel = true},
  };
};

}  // namespace

std::string frmRedirectionAddress::GetAddress(Ui& ui, const std::string& prompt, const std::string& title) {
  AddressForm form(title, prompt);
  form.attachUi(&ui);
  ui.ShowModal(form);
  return form.answer;
}

}  // namespace zv::console::ext
