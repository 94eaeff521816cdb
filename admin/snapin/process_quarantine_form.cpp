// "Deliver Quarantined Items": how quarantined mail is delivered again.
#include "admin/snapin/console_dialogs.h"
#include "admin/snapin/zelvane_snapin.h"

namespace zv::console {
namespace {

constexpr char kIgnore[] = "Ignore any filter processing";
constexpr char kProcess[] = "Process filters again";

class ProcessQuarantineForm : public Form {
 public:
  ProcessQuarantineForm() : Form("frmProcessQuarantine", "Deliver Quarantined Items", kControls) {
    onClick("cmdOK", [this] {
      answer = optDelivery.listIndex() == 1 ? 2 : 1;
      Unload();
    });
    onClick("cmdCancel", [this] {
      answer = 0;
      Unload();
    });
  }
  void Load() override { optDelivery.setListIndex(0); }

  int32_t answer = 0;

 private:
  static inline const std::vector<ControlSpec> kControls = {
      {.name = "Label1", .kind = ControlKind::Label,
       .label = "Quarantine items can be delivered again. You have the option of running the filters again over the "
                "emails, or ignoring the filters when trying to deliver.",
       .frame = {12, 12, 320, 44}},
      {.name = "optDelivery", .kind = ControlKind::Option, .frame = {12, 64, 320, 44}, .items = {kIgnore, kProcess},
       .buttons = {"optIgnore", "optProcess"}},
      {.name = "cmdOK", .kind = ControlKind::Button, .label = "Deliver", .frame = {160, 120, 80, 24}, .isDefault = true},
      {.name = "cmdCancel", .kind = ControlKind::Button, .label = "Cancel", .frame = {250, 120, 80, 24},
       .isCancel = true},
  };
  Control& optDelivery = control("optDelivery");
};

}  // namespace

int32_t frmProcessQuarantine::Query(Zelvane& console) {
  ProcessQuarantineForm form;
  form.answer = 0;
  console.ui().ShowModal(form);
  return form.answer;
}

}  // namespace zv::console
