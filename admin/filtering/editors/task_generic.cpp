// frmTaskGeneric: the actions without parameters whose type, description
// and label the opener gives (JUNK, QUARANTINE, STOP_PROCESSING).
#include "admin/filtering/editors/editor_forms.h"

namespace zv::filtering::editors {
namespace {

class TaskGeneric : public ActionEditor {
 public:
  explicit TaskGeneric(const std::string& label)
      : ActionEditor("frmTaskGeneric", "Action - Generic", ActionControls(label, {}, 130),
                     {"Unable to Add Task", "Unable to Add Task"}) {}

 protected:
  void AfterLoad() override {
    if (props.Mode == 1) caption = "Action - " + props.Description;
  }
};

}  // namespace

std::unique_ptr<ActionEditor> NewTaskGeneric(const std::string& label) {
  return std::make_unique<TaskGeneric>(label.empty() ? "This action copies the mail message to Quarantine" : label);
}

}  // namespace zv::filtering::editors
