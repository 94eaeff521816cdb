// The POP3 sheet's "Advanced" page.
#include "admin/services/frame/service_page.h"
#include "admin/services/pops/pop_pages.h"
#include "platform/console/ui.h"

namespace zv::console::ext {
namespace {

class ppgAdvanced : public SettingsPage {
 public:
  ppgAdvanced()
      : SettingsPage("ppgAdvanced", kControls, "zvhelp.chm::/pop3options.htm", kPopRegistry, "ZVAdminPOPS",
                     popSchema()) {
    onClick("chkWelcome", [this] {
      Changed(false);
      txtWelcome.setEnabled(chkWelcome.checked());
    });
    onClick("chkAllowConcurrent", [this] { Changed(false); });
    onChange("txtWelcome", [this] { Changed(false); });
    onChange("txtPOPTimeout", [this] { Changed(false); });
  }

  void Initialize(PageData& data) override {
    const char* step = "Could not set helpfile";
    try {
      Bind(data);
      step = "Sockets";
      const ServiceSettings& s = settings();
      txtPOPTimeout.setText(std::to_string(s.number("Client Timeout", server_)));
      chkWelcome.setChecked(s.number("Scramble Welcome Enabled", server_) == 2);
      txtWelcome.setEnabled(chkWelcome.checked());
      chkAllowConcurrent.setChecked(s.number("Concurrent Access Enabled", server_) == 1);
      txtWelcome.setText(s.text("Welcome Message", server_));
      loaded_ = true;
    } catch (const std::exception& e) {
      ui().MsgBox("Error loading advanced POP options:(" + ErrorNumber(e) + ")" + e.what() + ":" + step,
                  MsgButtons::Ok, MsgIcon::Error, "Error");
    }
  }

  void ApplyChanges() override {
    if (!settings_) return;
    const ServiceSettings& s = settings();
    try {
      s.setNumber("Client Timeout", ToLong(txtPOPTimeout.text()), server_);
      if (chkWelcome.checked()) {
        s.setNumber("Scramble Welcome Enabled", 2, server_);
        s.setText("Welcome Message", txtWelcome.text(), server_);
      } else {
        s.setNumber("Scramble Welcome Enabled", 0, server_);
      }
      s.setNumber("Concurrent Access Enabled", chkAllowConcurrent.checked() ? 1 : 0, server_);
    } catch (const std::exception& e) {
      Plain(e.what());
    }
  }

 private:
  static inline const std::vector<ControlSpec> kControls = {
      {.name = "chkWelcome", .kind = ControlKind::Check, .label = "Use alternate welcome message",
       .frame = {8, 8, 300, 20}},
      {.name = "txtWelcome", .kind = ControlKind::Text, .frame = {24, 32, 340, 20}},
      {.name = "lblTimeout", .kind = ControlKind::Label, .label = "Inactivity timeout:", .frame = {8, 66, 120, 16}},
      {.name = "txtPOPTimeout", .kind = ControlKind::Text, .label = "Inactivity timeout:", .frame = {132, 64, 60, 20},
       .keys = KeyFilter::Digits},
      {.name = "lblSecs", .kind = ControlKind::Label, .label = "secs", .frame = {198, 66, 40, 16}},
      {.name = "chkAllowConcurrent", .kind = ControlKind::Check, .label = "Allow concurrent mailbox access",
       .frame = {8, 96, 300, 20}},
  };
  Control& chkWelcome = control("chkWelcome");
  Control& txtWelcome = control("txtWelcome");
  Control& txtPOPTimeout = control("txtPOPTimeout");
  Control& chkAllowConcurrent = control("chkAllowConcurrent");
};

}  // namespace

std::unique_ptr<PropertyPage> MakePopAdvancedPage() { return std::make_unique<ppgAdvanced>(); }

}  // namespace zv::console::ext
