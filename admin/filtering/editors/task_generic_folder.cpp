// frmTaskGenericFolder: MOVE and COPY into a folder of the mailbox, the
// folder stored as typed; type, description and label are the opener's.
#include "admin/filtering/editors/editor_forms.h"

namespace zv::filtering::editors {
namespace {

class TaskGenericFolder : public ActionEditor {
 public:
  explicit TaskGenericFolder(const std::string& label)
      : ActionEditor("frmTaskGenericFolder", "Action - Move Message",
                     ActionControls(label,
                                    {
                                        {.name = "Label1", .kind = ControlKind::Label, .label = "Folder:",
                                         .frame = {12, 92, 60, 20}},
                                        {.name = "txtFolder", .kind = ControlKind::Text, .frame = {76, 90, 300, 20}},
                                    },
                                    160),
                     {"Unable to Add Task", "Unable to Add Task"}) {
    onClick("chkStatus", [this] { follow(txtFolder, chkStatus.checked()); });
  }

 protected:
  void LoadStored(const zv::console::BoundObject&) override {
    follow(txtFolder, chkStatus.checked());
    txtFolder.setText(props.Values);
  }
  std::string ValuesToSave() override { return txtFolder.text(); }

 private:
  Control& txtFolder = control("txtFolder");
};

}  // namespace

std::unique_ptr<ActionEditor> NewTaskGenericFolder(const std::string& label) {
  return std::make_unique<TaskGenericFolder>(label.empty() ? "This action copies the mail message to Quarantine"
                                                           : label);
}

}  // namespace zv::filtering::editors
