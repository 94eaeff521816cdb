// frmDomainLiterals, "Domain Literal Addresses": the further IP addresses
// (or patterns) for which domain literals are accepted, "Local IP
// Addresses" joined by ";". Loaded up to the first empty field each time it
// opens; OK writes the list at once, Cancel writes nothing.
#include "admin/console/console_utilities.h"
#include "admin/console/list_editor.h"
#include "admin/smtp/pages/smtp_pages.h"
#include "admin/smtp/smtp_checks.h"
#include "admin/smtp/smtp_settings.h"
#include "platform/console/controls.h"

namespace zv::console::ext {
namespace {

// Lets the administrator edit a semicolon-separated setting as a list. Load splits the stored text
// into rows, the list editor adds and removes rows only on screen, and OK joins them again and
// replaces the whole setting. The same host is used for reading and writing, so the list goes back
// to where it came from.
class DomainLiteralsForm : public Form {
 public:
  DomainLiteralsForm(const SMTPConnectorSettings& smtp, std::string host)
      : Form("frmDomainLiterals", "Domain Literal Addresses", kControls),
        smtp_(smtp),
        host_(std::move(host)),
        editor_(*this, {.list = "lstAddresses",
                        .add = "cmdAddIP",
                        .remove = "cmdRemoveIP",
                        .ask = [this] { return frmAddIP::GetIP(ui(), true); }}) {
    onClick("cmdOK", [this] {
      std::string joined;
      // The separator goes before each row but the first, so rows A and B give "A;B" with none at
      // the end. No rows give an empty text, which loads as an empty list.
      for (int i = 0; i < lstAddresses.listCount(); ++i) joined += (i ? ";" : "") + lstAddresses.item(i);
      smtp_.setText("LocalIPAddresses", joined, host_);
      Unload();
    });
    onClick("cmdClose", [this] { Unload(); });
  }

  // Adds rows without clearing the list first, which works because SetLiterals builds a new form
  // for each opening.
  void Load() override {
    const std::string stored = smtp_.text("LocalIPAddresses", host_);
    // Fields count from 1 and the loop has no other limit than the empty field. A stored "A;B;;C"
    // therefore shows A and B, and OK then writes "A;B", so C is lost.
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
  ListEditor editor_;
};

}  // namespace

// Returns nothing, because the OK handler does the saving. The Ui must be attached before the form
// is shown, since the Add button opens its own dialog through ui().
void frmDomainLiterals::SetLiterals(Ui& ui, const SMTPConnectorSettings& smtp, const std::string& host) {
  DomainLiteralsForm form(smtp, host);
  form.attachUi(&ui);
  ui.ShowModal(form);
}

}  // namespace zv::console::ext
