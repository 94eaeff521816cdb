// frmCriteriaItem: criteria 10 and 11, switched on or off; Values,
// CriteriaType and Description are written back as loaded, Frequency as -1.
#include "admin/filtering/editors/editor_forms.h"

namespace zv::filtering::editors {
namespace {

class CriteriaItem : public CriterionEditor {
 public:
  CriteriaItem()
      : CriterionEditor("frmCriteriaItem", "Filter Rule Criteria",
                        CriterionControls("Description goes here", "Enabled", {}, 120), "Could not load") {}

 protected:
  void InitFormVariables() override {
    CriterionEditor::InitFormVariables();
    props.Frequency = -1;
  }
};

}  // namespace

std::unique_ptr<CriterionEditor> NewCriteriaItem() { return std::make_unique<CriteriaItem>(); }

}  // namespace zv::filtering::editors
