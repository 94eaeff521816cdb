// frmTaskAddPrefix: ADD_SUBJECT_PREFIX, the prefix stored as typed; a stored
// value shows up to its first "|".
#include "admin/console/bound_object.h"
#include "admin/console/console_utilities.h"
#include "admin/filtering/editors/editor_checks.h"
#include "admin/filtering/editors/editor_forms.h"

namespace zv::filtering::editors {
namespace {

class TaskAddPrefix : public ActionEditor {
 public:
  TaskAddPrefix()
      : ActionEditor("frmTaskAddPrefix", "Add Subject Prefix",
                     ActionControls("This action adds a prefix to the subject of the message. If the prefix already "
                                    "exists for the subject, it will not be added.",
                                    {
                                        {.name = "Label1", .kind = ControlKind::Label, .label = "Subject Prefix:",
                                         .frame = {12, 92, 90, 20}},
                                        {.name = "txtPrefix", .kind = ControlKind::Text, .frame = {106, 90, 270, 20}},
                                    },
                                    160),
                     {"Unable to Add Task", "Unable to add action"}) {
    onClick("chkStatus", [this] { follow(txtPrefix, chkStatus.checked()); });
  }

 protected:
  void LoadStored(const zv::console::BoundObject& task) override {
    follow(txtPrefix, chkStatus.checked());
    txtPrefix.setText(zv::console::GetField(task.text("Values"), "|", 1));
  }
  bool CheckOK() override {
    if (chkStatus.checked() && IsBlank(txtPrefix.text())) {
      warn("You need to enter a subject prefix.", "Warning", txtPrefix);
      return false;
    }
    return true;
  }
  std::string TaskTypeToSave() const override { return "ADD_SUBJECT_PREFIX"; }
  std::string DescriptionToSave() const override { return "Add a prefix to the subject of the message"; }
  std::string ValuesToSave() override { return txtPrefix.text(); }

 private:
  Control& txtPrefix = control("txtPrefix");
};

}  // namespace

std::unique_ptr<ActionEditor> NewTaskAddPrefix() { return std::make_unique<TaskAddPrefix>(); }

}  // namespace zv::filtering::editors
