// frmCriteriaSizeLimit: criterion 8, the size in bytes as typed; the check
// box switches the criterion and its box on together.
#include "admin/filtering/editors/editor_checks.h"
#include "admin/filtering/editors/editor_forms.h"

namespace zv::filtering::editors {
namespace {

// The size stays a text all the way from props.Values through the box and back; no number is
// written.
class CriteriaSizeLimit : public CriterionEditor {
 public:
  CriteriaSizeLimit()
      : CriterionEditor("frmCriteriaSizeLimit", "Message Size Criteria", controls(), "Could not load criteria") {
    onClick("chkStatus", [this] { txtSize.setEnabled(chkStatus.checked()); });
  }

 protected:
  void SetOwnControls() override {
    txtSize.setText(props.Values);
    txtSize.setEnabled(chkStatus.checked());
  }
  void GetOwnControls() override { props.Values = txtSize.text(); }
  // size only receives the parsed number and is not used further. The key filter on the box
  // concerns typing, so the text as a whole is still tested here, and only for an enabled
  // criterion.
  bool CheckOK() override {
    double size = 0;
    if (chkStatus.checked() && !IsNumber(txtSize.text(), size)) {
      warn("You need to enter a size.", "Warning!", txtSize);
      return false;
    }
    return true;
  }

 private:
  // The check box label opens the sentence that the size box and "bytes" finish, which is why the
  // description is empty.
  static std::vector<ControlSpec> controls() {
    return CriterionControls(
        "", "Size of message is greater than",
        {
            {.name = "txtSize", .kind = ControlKind::Text, .frame = {220, 50, 100, 20}, .keys = KeyFilter::Digits},
            {.name = "Label1", .kind = ControlKind::Label, .label = "bytes", .frame = {326, 52, 50, 20}},
        },
        120);
  }

  Control& txtSize = control("txtSize");
};

}  // namespace

std::unique_ptr<CriterionEditor> NewCriteriaSizeLimit() { return std::make_unique<CriteriaSizeLimit>(); }

}  // namespace zv::filtering::editors
