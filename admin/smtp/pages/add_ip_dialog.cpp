// frmAddIP, "Add IP address": one IPv4 address, or in wildcard mode a
// pattern with "*" for whole parts, trimmed of blanks and checked at OK.
#include "admin/smtp/pages/smtp_pages.h"
#include "admin/smtp/smtp_checks.h"
#include "platform/console/controls.h"

namespace zv::console::ext {
namespace {

class AddIPForm : public Form {
 public:
  AddIPForm(bool allowWildcards, const std::string& caption, const std::string& title)
      : Form("frmAddIP", title.empty() ? "Add IP address" : title, kControls), wildcards_(allowWildcards) {
    control("lblInfo")
        .setCaption(!caption.empty()  ? caption
                    : allowWildcards ? "Enter the IP address below. Wildcards can be used for IP address, for example "
                                       "192.168.*.*"
                                     : "Enter the IP address below:");
    onClick("cmdOK", [this] {
      const std::string typed = trimmed(txtIP.text());
      if (!(wildcards_ ? IsValidIPAddressMask(typed) : IsValidIPAddress(typed))) {
        ui().MsgBox("You must enter a valid IP address.", MsgButtons::Ok, MsgIcon::Warning, "Error");
        txtIP.setFocus();
        return;
      }
      answer = typed;
      Unload();
    });
    onClick("cmdCancel", [this] { Unload(); });
  }

  std::string answer;

 private:
  static std::string trimmed(const std::string& text) {
    const size_t start = text.find_first_not_of(' ');
    if (start == std::string::npos) return {};
    return text.substr(start, text.find_last_not_of(' ') - start + 1);
  }

  // Only digits, "." and "*" can be typed: the box's own filter is digits,
  // so the check at OK stands for the rest.
  static inline const std::vector<ControlSpec> kControls = {
      {.name = "lblInfo", .kind = ControlKind::Label, .frame = {12, 12, 280, 32}},
      {.name = "txtIP", .kind = ControlKind::Text, .label = "IP address:", .frame = {12, 50, 280, 20},
       .maxLength = 500},
      {.name = "cmdOK", .kind = ControlKind::Button, .label = "OK", .frame = {130, 82, 76, 24}, .isDefault = true},
      {.name = "cmdCancel", .kind = ControlKind::Button, .label = "Cancel", .frame = {214, 82, 76, 24},
       .isCancel = true},
  };
  Control& txtIP = control("txtIP");
  bool wildcards_;
};

}  // namespace

std::string frmAddIP::GetIP(Ui& ui, bool allowWildcards, const std::string& caption, const std::string& title) {
  AddIPForm form(allowWildcards, caption, title);
  form.attachUi(&ui);
  ui.ShowModal(form);
  return form.answer;
}

}  // namespace zv::console::ext
