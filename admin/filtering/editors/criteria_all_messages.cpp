// frmCriteriaAllMessages: criterion 16, switched on or off; Values is
// written back as loaded.
#include "admin/filtering/editors/editor_forms.h"

namespace zv::filtering::editors {
namespace {

class CriteriaAllMessages : public CriterionEditor {
 public:
  CriteriaAllMessages()
      : CriterionEditor("frmCriteriaAllMessages", "All messages",
                        CriterionControls("All messages", "Enabled", {}, 120), "Could not load") {}
};

}  // namespace

std::unique_ptr<CriterionEditor> NewCriteriaAllMessages() { return std::make_unique<CriteriaAllMessages>(); }

}  // namespace zv::filtering::editors
