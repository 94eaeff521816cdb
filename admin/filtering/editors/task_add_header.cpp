// frmTaskAddHeader: ADD_HEADER, stored as "<item>|<value>" with one ":" at
// the end of the item dropped.
#include "admin/console/bound_object.h"
#include "admin/console/console_utilities.h"
#include "admin/filtering/editors/editor_checks.h"
#include "admin/filtering/editors/editor_forms.h"

namespace zv::filtering::editors {
namespace {

class TaskAddHeader : public ActionEditor {
 public:
  TaskAddHeader()
      : ActionEditor("frmTaskAddHeader", "Add Header", controls(), {"Unable to Add Task", "Unable to add action"}) {
    onClick("chkStatus", [this] { enableBoxes(); });
  }

 protected:
  void LoadStored(const zv::console::BoundObject&) override {
    enableBoxes();
    txtHeaderItem.setText(zv::console::GetField(props.Values, "|", 1));
    txtHeaderValue.setText(zv::console::GetField(props.Values, "|", 2));
  }
  void AfterLoad() override { enableBoxes(); }
  bool CheckOK() override {
    if (chkStatus.checked() && IsBlank(txtHeaderItem.text())) {
      warn("You need to enter a header item.", "Warning", txtHeaderItem);
      return false;
    }
    if (chkStatus.checked() && IsBlank(txtHeaderValue.text())) {
      warn("You need to enter a header value.", "Warning", txtHeaderValue);
      return false;
    }
    const std::string& item = txtHeaderItem.text();
    if (!item.empty() && item.back() == ':') txtHeaderItem.setText(item.substr(0, item.size() - 1));
    return true;
  }
  std::string TaskTypeToSave() const override { return "ADD_HEADER"; }
  std::string DescriptionToSave() const override { return "Add a header to a message"; }
  std::string ValuesToSave() override { return txtHeaderItem.text() + "|" + txtHeaderValue.text(); }

 private:
  void enableBoxes() {
    follow(txtHeaderItem, chkStatus.checked());
    follow(txtHeaderValue, chkStatus.checked());
  }

  static std::vector<ControlSpec> controls() {
    return ActionControls(
        "This action adds a header item to the message. If the header item already exists it will be replaced.",
        {
            {.name = "Label1", .kind = ControlKind::Label, .label = "Header item (e.g. X-Spam:):",
             .frame = {12, 92, 150, 20}},
            {.name = "txtHeaderItem", .kind = ControlKind::Text, .frame = {166, 90, 210, 20}},
            {.name = "Label2", .kind = ControlKind::Label, .label = "Header value:", .frame = {12, 118, 150, 20}},
            {.name = "txtHeaderValue", .kind = ControlKind::Text, .frame = {166, 116, 210, 20}},
        },
        180);
  }

  Control& txtHeaderItem = control("txtHeaderItem");
  Control& txtHeaderValue = control("txtHeaderValue");
};

}  // namespace

std::unique_ptr<ActionEditor> NewTaskAddHeader() { return std::make_unique<TaskAddHeader>(); }

}  // namespace zv::filtering::editors
