// frmForward: FORWARD_TO_ADDRESS, the address stored as "[SMTP:<address>]".
#include "admin/console/bound_object.h"
#include "admin/filtering/editors/editor_checks.h"
#include "admin/filtering/editors/editor_forms.h"
#include "admin/filtering/filter_routines.h"

namespace zv::filtering::editors {
namespace {

class Forward : public ActionEditor {
 public:
  Forward()
      : ActionEditor("frmForward", "Action - Forward message",
                     ActionControls("This action creates a copy of the email and forwards it to a specified email "
                                    "address. The original email will not be deleted.",
                                    {
                                        {.name = "Label1", .kind = ControlKind::Label, .label = "Email address:",
                                         .frame = {12, 92, 90, 20}},
                                        {.name = "txtData", .kind = ControlKind::Text, .frame = {106, 90, 270, 20}},
                                    },
                                    160),
                     {"Unable to Add Task", "Unable to Add Task"}) {}

 protected:
  void LoadStored(const zv::console::BoundObject&) override { txtData.setText(StripSMTPAddress(props.Values)); }
  bool CheckOK() override {
    if (chkStatus.checked() && !IsValidEmailAddress(txtData.text())) {
      warn("You need to enter a valid email address.", "Error", txtData);
      return false;
    }
    return true;
  }
  std::string TaskTypeToSave() const override { return "FORWARD_TO_ADDRESS"; }
  std::string DescriptionToSave() const override { return "Forward message to specified recipient."; }
  std::string ValuesToSave() override { return "[SMTP:" + txtData.text() + "]"; }

 private:
  Control& txtData = control("txtData");
};

}  // namespace

std::unique_ptr<ActionEditor> NewForward() { return std::make_unique<Forward>(); }

}  // namespace zv::filtering::editors
