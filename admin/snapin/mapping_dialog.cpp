// "Add Email" (frmMapping): a name typed and one of the postoffice's domains
// picked make the address that a mailbox or group page maps. The dialog
// writes nothing; its caller adds the map.
#include "admin/snapin/console_dialogs.h"
#include "admin/snapin/zelvane_snapin.h"

namespace zv::console {
namespace {

std::string trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

class MappingForm : public Form {
 public:
  MappingForm() : Form("frmMapping", "Add Email", kControls) {
    onChange("txtEmail", [this] { showAddress(); });
    onClick("lstHosts", [this] { showAddress(); });
    onClick("cmdOK", [this] {
      if (txtEmail.text().empty()) {
        ui().MsgBox("You need to enter an email name to add a mapping.", MsgButtons::Ok, MsgIcon::Warning, "Warning");
        return;
      }
      const std::string address = trimmed(txtFullEmail.text());
      if (!CheckEmailAddressSyntax(address)) {
        ui().MsgBox("You need to enter a valid email address.", MsgButtons::Ok, MsgIcon::Warning, "Warning");
        txtEmail.setFocus();
        return;
      }
      result = address;
      Unload();
    });
    onClick("cmdCancel", [this] {
      result.clear();
      Unload();
    });
  }
  void Load() override { IsTabKeyPressed(); }

  std::string result;
  Control& lstHosts = control("lstHosts");

 private:
  void showAddress() {
    if (lstHosts.listIndex() >= 0) txtFullEmail.setText(txtEmail.text() + "@" + lstHosts.item(lstHosts.listIndex()));
  }

  static inline const std::vector<ControlSpec> kControls = {
      {.name = "txtEmail", .kind = ControlKind::Text, .label = "Enter email name:", .frame = {12, 28, 300, 20},
       .keys = KeyFilter::NoSpaces},
      {.name = "txtFullEmail", .kind = ControlKind::Text, .label = "The email address you are adding is:",
       .frame = {12, 72, 300, 20}, .locked = true},
      {.name = "lstHosts", .kind = ControlKind::List, .label = "Available domains:", .frame = {12, 116, 300, 110}},
      {.name = "cmdOK", .kind = ControlKind::Button, .label = "OK", .frame = {152, 236, 76, 24}, .isDefault = true},
      {.name = "cmdCancel", .kind = ControlKind::Button, .label = "Cancel", .frame = {236, 236, 76, 24},
       .isCancel = true},
  };
  Control& txtEmail = control("txtEmail");
  Control& txtFullEmail = control("txtFullEmail");
};

void setDomainQuery(BoundObject& domain, const std::string& postoffice) {
  domain.setText("AccountName", postoffice);
  domain.setText("DomainName", "");
  domain.setNumber("Status", -1);
  domain.setNumber("DomainRedirectionStatus", -1);
  domain.setText("DomainRedirectionHosts", "");
}

}  // namespace

std::string frmMapping::AddMapping(Zelvane& console, const std::string& postoffice, const std::string& host) {
  try {
    MappingForm form;
    form.result.clear();
    BoundObject domains("ZVAOSM.Domain", host);
    setDomainQuery(domains, postoffice);
    for (int32_t found = domains.call("FindFirstDomain"); found == 1; found = domains.call("FindNextDomain")) {
      form.lstHosts.addItem(domains.text("DomainName"));
      setDomainQuery(domains, postoffice);
    }
    if (form.lstHosts.listCount() == 0) {
      console.ui().MsgBox("You need to add a domain before adding mailbox mappings", MsgButtons::Ok, MsgIcon::Warning,
                          "Warning");
      return "";
    }
    form.lstHosts.setListIndex(0);
    console.ui().ShowModal(form);
    return form.result;
  } catch (const std::exception& e) {
    console.ui().MsgBox(std::string("Error adding address map for mailbox: ") + e.what(), MsgButtons::Ok,
                        MsgIcon::Error, "Error");
    return "";
  }
}

}  // namespace zv::console
