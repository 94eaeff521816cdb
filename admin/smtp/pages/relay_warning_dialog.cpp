// The relay page's "Warning!" dialog, asked before relay is turned off.
#include "admin/smtp/pages/smtp_pages.h"
#include "platform/console/controls.h"

namespace zv::console::ext {
namespace {

class RelayWarningForm : public Form {
 public:
  RelayWarningForm() : Form("frmRelayWarning", "Warning!", kControls) {
    onClick("cmdTurnOff", [this] {
      turnOff = true;
      Unload();
    });
    onClick("cmdCancel", [this] { Unload(); });
  }

  bool turnOff = false;

 private:
  static inline const std::vector<ControlSpec> kControls = {
      {.name = "Label1", .kind = ControlKind::Label,
       .label = "Turning off mail relay will prevent anyone from sending email out through Zelvane. Zelvane will only "
                "be able to receive email for local users.",
       .frame = {12, 12, 320, 44}},
      {.name = "Label2", .kind = ControlKind::Label,
       .label = "If you are trying to avoid having your mail server abused by spammers, you should authenticate "
                "senders and/or allow relay for certain IP addresses.",
       .frame = {12, 62, 320, 44}},
      {.name = "cmdTurnOff", .kind = ControlKind::Button, .label = "Turn off Relay", .frame = {140, 116, 100, 24}},
      {.name = "cmdCancel", .kind = ControlKind::Button, .label = "Cancel", .frame = {248, 116, 84, 24},
       .isDefault = true, .isCancel = true},
  };
};

}  // namespace

bool frmRelayWarning::TurnOffRelay(Ui& ui) {
  RelayWarningForm form;
  form.attachUi(&ui);
  ui.ShowModal(form);
  return form.turnOff;
}

}  // namespace zv::console::ext
