// frmCriteriaSenderAuthenticated: criterion 17, whose Values mirrors the
// switch ("1" or "0") and whose Status is read back from it.
#include "admin/filtering/editors/editor_forms.h"

namespace zv::filtering::editors {
namespace {

class CriteriaSenderAuthenticated : public CriterionEditor {
 public:
  CriteriaSenderAuthenticated()
      : CriterionEditor("frmCriteriaSenderAuthenticated", "Sender authenticated",
                        CriterionControls("Sender has authenticated", "Enabled", {}, 120), "Could not load") {}

 protected:
  void GetOwnControls() override {
    props.Values.assign(1, chkStatus.checked() ? '1' : '0');
    props.Status = props.Values == "1" ? 1 : 0;
  }
};

}  // namespace

std::unique_ptr<CriterionEditor> NewCriteriaSenderAuthenticated() {
  return std::make_unique<CriteriaSenderAuthenticated>();
}

}  // namespace zv::filtering::editors
