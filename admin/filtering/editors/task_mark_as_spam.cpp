// frmTaskMarkasSpam: "Mark as spam", stored as an ADD_HEADER action with the
// description "Mark message as spam" and the constant header item; only
// the status is read back.
#include "admin/filtering/editors/editor_forms.h"

namespace zv::filtering::editors {
namespace {

class TaskMarkasSpam : public ActionEditor {
 public:
  TaskMarkasSpam()
      : ActionEditor("frmTaskMarkasSpam", "Mark message as spam",
                     ActionControls("This action marks the message as spam. Spam messages will be sent to the users "
                                    "junk e-mail folder.",
                                    {}, 130),
                     {"Unable to Add Task", "Unable to add action"}) {
    keepsStoredValues_ = false;
  }

 protected:
  std::string TaskTypeToSave() const override { return "ADD_HEADER"; }
  std::string DescriptionToSave() const override { return "Mark message as spam"; }
  std::string ValuesToSave() override { return "X-ZV-Content|Deliver-To=Junk"; }
};

}  // namespace

std::unique_ptr<ActionEditor> NewTaskMarkasSpam() { return std::make_unique<TaskMarkasSpam>(); }

}  // namespace zv::filtering::editors
