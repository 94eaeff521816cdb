// frmCriteriaSpamProbability: criterion 13, a percentage as typed, over 0
// and under 100 whenever the criterion is saved enabled.
#include "admin/filtering/editors/editor_checks.h"
#include "admin/filtering/editors/editor_forms.h"

namespace zv::filtering::editors {
namespace {

// What typing lets into the box: digits and ".".
std::string typable(const std::string& text) {
  // Turns "12a.5%" into "12.5". Several dots pass, as in "1.2.3"; whether the text is a number is
  // left to CheckOK.
  std::string out;
  for (char c : text)
    if ((c >= '0' && c <= '9') || c == '.') out += c;
  return out;
}

class CriteriaSpamProbability : public CriterionEditor {
 public:
  CriteriaSpamProbability()
      : CriterionEditor("frmCriteriaSpamProbability", "Spam probability", controls(), "Could not load criteria") {
    onClick("chkStatus", [this] { txtProb.setEnabled(chkStatus.checked()); });
    // Writes the filtered text back into the box. Filtering it a second time changes nothing, so a
    // further change event from setText would meet the same text.
    onChange("txtProb", [this] {
      if (!loading_) txtProb.setText(typable(txtProb.text()));
    });
  }

 protected:
  // The flag is raised around setText so that the change handler leaves the stored text alone;
  // without it a stored "95 %" would lose its blank and sign just by being opened.
  void SetOwnControls() override {
    loading_ = true;
    txtProb.setText(props.Values);
    loading_ = false;
    txtProb.setEnabled(chkStatus.checked());
  }
  void GetOwnControls() override { props.Values = txtProb.text(); }
  // IsNumber comes first because it fills value for the two range tests. Both ends are excluded: 0
  // and 100 are refused, 0.5 and 99.9 pass. A switched-off criterion is saved with whatever the
  // box holds.
  bool CheckOK() override {
    if (!chkStatus.checked()) return true;
    double value = 0;
    const char* problem = nullptr;
    if (!IsNumber(txtProb.text(), value)) problem = "You need to enter a probability.";
    else if (value <= 0) problem = "You need to enter a probability greater than zero.";
    else if (value >= 100) problem = "You need to enter a probability less than 100%.";
    if (!problem) return true;
    warn(problem, "Warning!", txtProb);
    return false;
  }

 private:
  static std::vector<ControlSpec> controls() {
    return CriterionControls(
        "When the message is over a specified spam probability.", "Enabled",
        {
            {.name = "txtProb", .kind = ControlKind::Text, .frame = {12, 80, 60, 20}},
            {.name = "Label1", .kind = ControlKind::Label, .label = "%", .frame = {76, 82, 16, 20}},
            {.name = "Label2", .kind = ControlKind::Label, .label = "(values over 90% recommended)",
             .frame = {96, 82, 200, 20}},
        },
        150);
  }

  Control& txtProb = control("txtProb");
  // A stored text is shown as it is; only typing is filtered.
  bool loading_ = false;
};

}  // namespace

std::unique_ptr<CriterionEditor> NewCriteriaSpamProbability() {
  return std::make_unique<CriteriaSpamProbability>();
}

}  // namespace zv::filtering::editors
