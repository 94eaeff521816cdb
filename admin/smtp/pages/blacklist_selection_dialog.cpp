// frmBlacklistSelection: the DNS blacklist services of this machine, one
// line per subkey of "Reverse DNS Blacklist", the highlighted one's details
// shown read-only; the chosen service's name or "".
#include "admin/smtp/pages/smtp_page.h"
#include "admin/smtp/pages/smtp_pages.h"
#include "platform/registry.h"

namespace zv::console::ext {

// Turns the blacklist services in the registry into a modal picker that hands back one display
// name. The subkeys go into a vector that runs parallel to the list rows, so a highlighted row
// finds its key, and through it its details, by index. The form has to be given its Ui and filled
// before it is shown, and its result is read once the modal call has returned. What leaves the
// dialog is the service's name, never its registry key.
std::string RecordTypeText(int32_t recordType) {
  switch (recordType) {
    case 1: return "Address (A)";
    case 2: return "Name Server (NS)";
    case 12: return "Pointer (PTR)";
    case 15: return "Mail Exchanger (MX)";
    // A code outside the four, such as 16, gives an empty text, so the record type box goes blank
    // instead of showing a bare number.
    default: return "";
  }
}

// A missing parent key raises the message, while a key without subkeys stays silent. Both give an
// empty vector, so callers can loop over the result without a check of their own.
std::vector<std::string> BlacklistServiceKeys(Ui& ui) {
  if (!zv::reg::keyExists(zv::reg::Hive::LocalMachine, kDnsBlacklistKey)) {
    ui.MsgBox("Not configured for any blacklists.", MsgButtons::Ok, MsgIcon::Error, "Error");
    return {};
  }
  return zv::reg::subkeys(zv::reg::Hive::LocalMachine, kDnsBlacklistKey);
}

namespace {

class BlacklistSelectionForm : public Form {
 public:
  BlacklistSelectionForm(const SMTPConnectorSettings& smtp, std::string server)
      : Form("frmBlacklistSelection", "Select blacklist", kControls), smtp_(smtp), server_(std::move(server)) {
    onClick("lstRBLs", [this] { details(); });
    onClick("cmdOK", [this] { choose(); });
    // The guard matters because choose() unloads the form even when no row is highlighted; without
    // it a double click on an empty list would close the dialog.
    onDblClick("lstRBLs", [this] {
      if (lstRBLs.listIndex() >= 0) choose();
    });
    // Clearing the result first makes Cancel return "", which is how the caller tells that nothing
    // was chosen.
    onClick("cmdClose", [this] {
      result.clear();
      Unload();
    });
  }

  // Needs attachUi to have run, since the key lookup may show a message through ui(). Both
  // containers are emptied and then filled in step, so row i of the list belongs to services_[i];
  // sorting or skipping rows in only one of them would show the wrong details.
  void load() {
    lstRBLs.clearItems();
    services_.clear();
    for (const std::string& key : BlacklistServiceKeys(ui())) {
      services_.push_back(key);
      lstRBLs.addItem(smtp_.GetDNSBlacklistName(key));
    }
    if (lstRBLs.listCount() > 0) lstRBLs.setListIndex(0);
  }

  std::string result;

 private:
  void details() {
    const int index = lstRBLs.listIndex();
    // The index is -1 while no row is highlighted. Leaving early then keeps the texts that are
    // already shown.
    if (index < 0 || index >= static_cast<int>(services_.size())) return;
    const std::string& key = services_[static_cast<size_t>(index)];
    // Type 0 is a zone lookup and any other value counts as a host lookup. txtDNS gets the same
    // stored field in both cases; only the caption above it changes how that field is to be read.
    if (smtp_.GetDNSBlacklistType(key, server_) == 0) {
      control("txtPath").setText("Zone Lookup");
      control("lblPathLabel").setCaption("Name server:");
    } else {
      control("lblPathLabel").setCaption("Zone:");
      control("txtPath").setText("Host Lookup");
    }
    control("txtDNS").setText(smtp_.GetDNSBlacklistNameServer(key));
    control("txtType").setText(RecordTypeText(smtp_.GetDNSBlacklistRecordType(key)));
    control("txtResponse").setText(smtp_.GetDNSBlacklistResponse(key));
    control("lblInfo").setCaption(smtp_.GetDNSBlacklistDescription(key));
  }

  void choose() {
    // Without a highlighted row the result keeps the "" set before the dialog opened, so OK on an
    // empty list ends like Cancel.
    if (lstRBLs.listIndex() >= 0) result = lstRBLs.item(lstRBLs.listIndex());
    Unload();
  }

  // Static because the Form constructor takes it before the members of this object exist.
  static inline const std::vector<ControlSpec> kControls = {
      {.name = "Label1", .kind = ControlKind::Label, .label = "Select blacklist to add:", .frame = {12, 12, 200, 16}},
      {.name = "lstRBLs", .kind = ControlKind::List, .label = "Select blacklist to add:", .frame = {12, 30, 200, 200}},
      {.name = "frDetails", .kind = ControlKind::Frame, .label = "Blacklist details", .frame = {222, 12, 300, 218}},
      {.name = "lblDNSPath", .kind = ControlKind::Label, .label = "DNS Path:", .frame = {232, 32, 280, 16},
       .container = "frDetails"},
      {.name = "txtPath", .kind = ControlKind::Text, .label = "DNS Path:", .frame = {232, 50, 280, 20},
       .text = "Zone Lookup", .locked = true, .container = "frDetails"},
      {.name = "lblPathLabel", .kind = ControlKind::Label, .label = "DNS:", .frame = {232, 76, 280, 16},
       .container = "frDetails"},
      {.name = "txtDNS", .kind = ControlKind::Text, .label = "DNS:", .frame = {232, 94, 280, 20}, .locked = true,
       .container = "frDetails"},
      {.name = "lblRecordType", .kind = ControlKind::Label, .label = "Record type to check for:",
       .frame = {232, 120, 280, 16}, .container = "frDetails"},
      {.name = "txtType", .kind = ControlKind::Text, .label = "Record type to check for:",
       .frame = {232, 138, 280, 20}, .locked = true, .container = "frDetails"},
      {.name = "lblResponse", .kind = ControlKind::Label, .label = "Response:", .frame = {232, 164, 280, 16},
       .container = "frDetails"},
      {.name = "txtResponse", .kind = ControlKind::Text, .label = "Response:", .frame = {232, 182, 280, 20},
       .maxLength = 128, .locked = true, .container = "frDetails"},
      {.name = "lblInfo", .kind = ControlKind::Label, .frame = {12, 238, 510, 32}},
      {.name = "cmdOK", .kind = ControlKind::Button, .label = "OK", .frame = {362, 278, 76, 24}, .isDefault = true},
      {.name = "cmdClose", .kind = ControlKind::Button, .label = "Cancel", .frame = {446, 278, 76, 24},
       .isCancel = true},
  };
  Control& lstRBLs = control("lstRBLs");
  // Held by reference, so the settings object must outlive the form; SelectBlacklist meets this by
  // keeping the form on its own stack.
  const SMTPConnectorSettings& smtp_;
  std::string server_;
  std::vector<std::string> services_;
};

}  // namespace

std::string frmBlacklistSelection::SelectBlacklist(Ui& ui, const SMTPConnectorSettings& smtp,
                                                   const std::string& server) {
  BlacklistSelectionForm form(smtp, server);
  form.attachUi(&ui);
  form.result.clear();
  form.load();
  ui.ShowModal(form);
  return form.result;
}

}  // namespace zv::console::ext
