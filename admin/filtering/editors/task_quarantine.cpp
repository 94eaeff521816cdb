// FrmTaskQuarantine: COPY_TO_QUARANTINE, the Values property written back as it is.
#include "admin/filtering/editors/editor_forms.h"

namespace zv::filtering::editors {
namespace {

class TaskQuarantine : public ActionEditor {
 public:
  TaskQuarantine()
      : ActionEditor("FrmTaskQuarantine", "Action - Quarantine Message",
                     ActionControls("This action copies the mail message to Quarantine", {}, 130),
                     {"Unable to Add Task", "Unable to Add Task"}) {}

 protected:
  std::string TaskTypeToSave() const override { return "COPY_TO_QUARANTINE"; }
  std::string DescriptionToSave() const override { return "Copy the message to the Quarantine directory"; }
};

}  // namespace

std::unique_ptr<ActionEditor> NewTaskQuarantine() { return std::make_unique<TaskQuarantine>(); }

}  // namespace zv::filtering::editors
