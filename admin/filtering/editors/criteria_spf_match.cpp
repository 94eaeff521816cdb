// frmCriteriaSPFMatch: criterion 14, one lower-case SPF result token. Its
// opener clears the lookup fields, so the load has no InitFormVariables.
#include <iterator>

#include "admin/filtering/editors/editor_forms.h"

namespace zv::filtering::editors {
namespace {

// One row of the combo box: the text to show and the token kept in Values.
struct SpfResult {
  const char* text;
  const char* token;
};
// Rows are found by position, so the combo must be filled in this order; row 2 shows "Soft Fail"
// and stores "softfail".
constexpr SpfResult kResults[] = {{"Fail", "fail"},   {"Pass", "pass"},       {"Soft Fail", "softfail"},
                                  {"Error", "error"}, {"Neutral", "neutral"}, {"None", "none"}};

class CriteriaSPFMatch : public CriterionEditor {
 public:
  CriteriaSPFMatch() : CriterionEditor("frmCriteriaSPFMatch", "SPF Result matches", controls(), "Could not load") {
    initOnLoad_ = false;
  }

 protected:
  // Runs before the stored token is matched, since that step needs the rows. Row 0 is the
  // fallback. props.Values is left as the opener set it.
  void BeforeLoad() override {
    cboSPF.clearItems();
    for (const SpfResult& result : kResults) cboSPF.addItem(result.text);
    cboSPF.setListIndex(0);
  }
  // Compares exactly; an unknown or empty token leaves the row chosen in BeforeLoad.
  void SetOwnControls() override {
    for (int i = 0; i < static_cast<int>(std::size(kResults)); ++i)
      if (props.Values == kResults[i].token) cboSPF.setListIndex(i);
  }
  // Without a selection the index would be -1, so row 0 is taken and the result is always one of
  // the table's tokens.
  void GetOwnControls() override {
    const int selected = cboSPF.listIndex();
    props.Values = kResults[selected < 0 ? 0 : selected].token;
  }

 private:
  static std::vector<ControlSpec> controls() {
    return CriterionControls("SPF result matches", "Enabled",
                             {
                                 {.name = "Label1", .kind = ControlKind::Label, .label = "SPF result matches:",
                                  .frame = {12, 82, 120, 20}},
                                 {.name = "cboSPF", .kind = ControlKind::Combo, .frame = {136, 80, 160, 20}},
                             },
                             150);
  }

  Control& cboSPF = control("cboSPF");
};

}  // namespace

std::unique_ptr<CriterionEditor> NewCriteriaSPFMatch() { return std::make_unique<CriteriaSPFMatch>(); }

}  // namespace zv::filtering::editors
