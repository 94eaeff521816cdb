// frmDomainLiterals, "Domain Literal Addresses": the further IP addresses
// (or patterns) for which domain literals are accepted, "Local IP
// Addresses" joined by ";". Loaded up to the first empty field each time it
// opens; OK writes the list at once, Cancel writes nothing.
#include "admin/console/console_utilities.h"
#include "admin/smtp/pages/smtp_pages.h"
#include "admin/smtp/smtp_checks.h"
#include "admin/smtp/smtp_settings.h"
#include "platform/console/controls.h"

namespace zv::console::ext {
namespace {

class DomainLiteralsForm : public Form {
 public:
  DomainLiteralsForm(const SMTPConnectorSettings& smtp, std::string host)
      : Form("frmDomainLiterals", "Domain Literal Addresses", kControls), smtp_(smtp), host_(std::move(host)) {
    onClick("cmdAddIP", [this] {
      const std::string address = frmAddIP::GetIP(ui(), true);
      if (!address.empty()) lstAddresses.addItem(address);
    });
    onClick("cmdRemoveIP", [this] {
      if (lstAddresses.listIndex() >= 0) lstAddresses.removeItem(lstAddresses.listIndex());
    });
    onClick("cmdOK", [this] {
      std::string joined;
      for (int i = 0; i < lstAddresses.listCount(); ++i) joined += (i ? ";" : "") + lstAddresses.item(i);
      smtp_.setText("LocalIPAddresses", joined, host_);
      Unload();
    });
    onClick("cmdClose", [this] { Unload(); });
  }

  void Load() override {
    const std::string stored = smtp_.text("LocalIPAddresses", host_);
    for (int n = 1;; ++n) {
      const std::string field = GetField(stored, ";", n);
      if (field.empty()) break;
      lstAddresses.addItem(field);
    }
  }

 private:
  static inline const std::vector<ControlSpec> kControls = {
      {.name = "Label1", .kind = ControlKind::Label,
       .label = "You may wish to allow the server to accept email for an IP address which is not configured on the "
                "server. Enter these IP addresses below.",
       .frame = {12, 12, 280, 44}},
      {.name = "lblAddresses", .kind = ControlKind::Label, .label = "IP Addresses:", .frame = {12, 62, 200, 16}},
      {.name = "lstAddresses", .kind = ControlKind::List, .label = "IP Addresses:", .frame = {12, 80, 190, 180}},
      {.name = "cmdAddIP", .kind = ControlKind::Button, .label = "Add...", .frame = {212, 80, 80, 24}},
      {.name = "cmdRemoveIP", .kind = ControlKind::Button, .label = "Remove", .frame = {212, 110, 80, 24}},
      {.name = "cmdOK", .kind = ControlKind::Button, .label = "OK", .frame = {130, 272, 76, 24}},
      {.name = "cmdClose", .kind = ControlKind::Button, .label = "Cancel", .frame = {214, 272, 76, 24},
       .isCancel = true},
  };
  Control& lstAddresses = control("lstAddresses");

  const SMTPConnectorSettings& smtp_;
  std::string host_;
};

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

void frmDomainLiterals::SetLiterals(Ui& ui, const SMTPConnectorSettings& smtp, const std::string& host) {
  DomainLiteralsForm form(smtp, host);
  form.attachUi(&ui);
  ui.ShowModal(form);
}

std::string frmAddIP::GetIP(Ui& ui, bool allowWildcards, const std::string& caption, const std::string& title) {
  AddIPForm form(allowWildcards, caption, title);
  form.attachUi(&ui);
  ui.ShowModal(form);
  return form.answer;
}

}  // namespace zv::console::ext
