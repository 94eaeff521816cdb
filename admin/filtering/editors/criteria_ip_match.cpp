// frmCriteriaIPMatch: criterion 18, an IPv4 pattern stored as typed (blanks
// around included); an enabled criterion's trimmed text must be a mask.
#include "admin/filtering/editors/editor_checks.h"
#include "admin/filtering/editors/editor_forms.h"

namespace zv::filtering::editors {
namespace {

// The text box is usable only while the criterion is ticked, both after loading and after a click
// on the check box.
class CriteriaIPMatch : public CriterionEditor {
 public:
  CriteriaIPMatch() : CriterionEditor("frmCriteriaIPMatch", "Sending IP matches", controls(), "Could not load") {
    onClick("chkStatus", [this] { txtIP.setEnabled(chkStatus.checked()); });
  }

 protected:
  void SetOwnControls() override {
    txtIP.setText(props.Values);
    txtIP.setEnabled(chkStatus.checked());
  }
  void GetOwnControls() override { props.Values = txtIP.text(); }
  bool CheckOK() override {
    if (chkStatus.checked() && !IsValidIPAddressMask(TrimBlanks(txtIP.text()))) {
      warn("You must enter a valid IP address.", "Error", txtIP);
      return false;
    }
    return true;
  }

 private:
  static std::vector<ControlSpec> controls() {
    return CriterionControls("Matches IP address from where the message came from", "Enabled",
                             {
                                 {.name = "Label1", .kind = ControlKind::Label, .label = "IP address:",
                                  .frame = {12, 82, 80, 20}},
                                 {.name = "txtIP", .kind = ControlKind::Text, .frame = {96, 80, 200, 20}},
                             },
                             150);
  }

  // The name must match the spec in controls(), which the base constructor has received by then.
  Control& txtIP = control("txtIP");
};

}  // namespace

std::unique_ptr<CriterionEditor> NewCriteriaIPMatch() { return std::make_unique<CriteriaIPMatch>(); }

}  // namespace zv::filtering::editors
