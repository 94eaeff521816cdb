// frmTaskBadMail: COPY_TO_BADMAIL, the Values property written back as it is.
#include "admin/filtering/editors/editor_forms.h"

namespace zv::filtering::editors {
namespace {

class TaskBadMail : public ActionEditor {
 public:
  TaskBadMail()
      : ActionEditor("frmTaskBadMail", "Action - Copy to BadMail",
                     ActionControls("This action copies the mail message to the BadMail folder. The original email "
                                    "will not be deleted.", {}, 130),
                     {"Unable to Add Task", "Unable to Add Task"}) {}

 protected:
  std::string TaskTypeToSave() const override { return "COPY_TO_BADMAIL"; }
  std::string DescriptionToSave() const override { return "Copy Message to Bad Mail"; }
};

}  // namespace

std::unique_ptr<ActionEditor> NewTaskBadMail() { return std::make_unique<TaskBadMail>(); }

}  // namespace zv::filtering::editors
