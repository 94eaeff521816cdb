// frmCriteriaContainsVirus: criterion 15, switched on or off; Values is
// written back as loaded.
#include "admin/filtering/editors/editor_forms.h"

namespace zv::filtering::editors {
namespace {

class CriteriaContainsVirus : public CriterionEditor {
 public:
  CriteriaContainsVirus()
      : CriterionEditor("frmCriteriaContainsVirus", "Contains Virus",
                        CriterionControls("Message contains virus", "Enabled", {}, 120), "Could not load") {}
};

}  // namespace

std::unique_ptr<CriterionEditor> NewCriteriaContainsVirus() { return std::make_unique<CriteriaContainsVirus>(); }

}  // namespace zv::filtering::editors
