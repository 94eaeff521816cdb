// frmTaskDeleteMessage: DELETE, the Values property written back as it is.
#include "admin/filtering/editors/editor_forms.h"

namespace zv::filtering::editors {
namespace {

class TaskDeleteMessage : public ActionEditor {
 public:
  TaskDeleteMessage()
      : ActionEditor("frmTaskDeleteMessage", "Action - Delete Message",
                     ActionControls("This action deletes the mail message", {}, 130),
                     {"Unable to Add Task", "Unable to Add Task"}) {}

 protected:
  std::string TaskTypeToSave() const override { return "DELETE"; }
  std::string DescriptionToSave() const override { return "Delete Message"; }
};

}  // namespace

std::unique_ptr<ActionEditor> NewTaskDeleteMessage() { return std::make_unique<TaskDeleteMessage>(); }

}  // namespace zv::filtering::editors
