// frmTaskExecuteApp: EXECUTE_APPLICATION, stored as "<application>|<parameters>"
// exactly as typed; the variables [ID], [CONNECTOR] and [TIME] are the
// filter engine's to fill in.
#include "admin/console/bound_object.h"
#include "admin/console/console_utilities.h"
#include "admin/filtering/editors/editor_checks.h"
#include "admin/filtering/editors/editor_forms.h"

namespace zv::filtering::editors {
namespace {

class TaskExecuteApp : public ActionEditor {
 public:
  TaskExecuteApp()
      : ActionEditor("frmTaskExecuteApp", "Execute application", controls(),
                     {"Unable to add action", "Unable to add action", "Action Not Found"}) {
    onClick("chkStatus", [this] { enableBoxes(); });
  }

 protected:
  void LoadStored(const zv::console::BoundObject&) override {
    txtApp.setText(zv::console::GetField(props.Values, "|", 1));
    txtParameters.setText(zv::console::GetField(props.Values, "|", 2));
  }
  void AfterLoad() override { enableBoxes(); }
  bool CheckOK() override {
    if (chkStatus.checked() && IsBlank(txtApp.text())) {
      warn("You need to select the application to execute.", "Warning", txtApp);
      return false;
    }
    return true;
  }
  std::string TaskTypeToSave() const override { return "EXECUTE_APPLICATION"; }
  std::string DescriptionToSave() const override { return "Execute an application"; }
  std::string ValuesToSave() override { return txtApp.text() + "|" + txtParameters.text(); }

 private:
  void enableBoxes() {
    follow(txtApp, chkStatus.checked());
    follow(txtParameters, chkStatus.checked());
  }

  static std::vector<ControlSpec> controls() {
    return ActionControls(
        "This action executes an application. ",
        {
            {.name = "Label3", .kind = ControlKind::Label,
             .label = "Various system variables can be used as parameters:", .frame = {12, 60, 364, 20}},
            {.name = "Label4", .kind = ControlKind::Label, .label = "[ID] = The message ID",
             .frame = {28, 80, 348, 20}},
            {.name = "Label5", .kind = ControlKind::Label,
             .label = "[CONNECTOR] = The Zelvane connector the message has come from", .frame = {28, 100, 348, 20}},
            {.name = "Label6", .kind = ControlKind::Label, .label = "[TIME] = The system time",
             .frame = {28, 120, 348, 20}},
            {.name = "Label1", .kind = ControlKind::Label, .label = "Application to execute:",
             .frame = {12, 172, 140, 20}},
            {.name = "txtApp", .kind = ControlKind::Text, .frame = {156, 170, 220, 20}},
            {.name = "Label2", .kind = ControlKind::Label, .label = "Parameters:", .frame = {12, 198, 140, 20}},
            {.name = "txtParameters", .kind = ControlKind::Text, .frame = {156, 196, 220, 20}},
        },
        260);
  }

  Control& txtApp = control("txtApp");
  Control& txtParameters = control("txtParameters");
};

}  // namespace

std::unique_ptr<ActionEditor> NewTaskExecuteApp() { return std::make_unique<TaskExecuteApp>(); }

}  // namespace zv::filtering::editors
