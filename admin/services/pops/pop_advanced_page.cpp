// The POP3 sheet's "Advanced" page.
#include "admin/services/frame/service_page.h"
#include "admin/services/pops/pop_pages.h"
#include "common/settings/tables/pop.h"
#include "platform/console/ui.h"

namespace zv::console::ext {
namespace {

class ppgAdvanced : public SettingsPage {
 public:
  ppgAdvanced()
      : SettingsPage("ppgAdvanced", kControls, "zvhelp.chm::/pop3options.htm", kPopRegistry, "ZVAdminPOPS",
                     popSchema(),
                     {.loading = {.text = "Error loading advanced POP options:", .numbered = true,
                                  .step = "Could not set helpfile"},
                      .saving = PlainError("ZVAdminPOPS")}) {
    onClick("chkWelcome", [this] {
      Changed(false);
      txtWelcome.setEnabled(chkWelcome.checked());
    });
    onClick("chkAllowConcurrent", [this] { Changed(false); });
    onChange("txtWelcome", [this] { Changed(false); });
    onChange("txtPOPTimeout", [this] { Changed(false); });
    namespace pop = settings::pop;
    Bind({
        {.control = "txtPOPTimeout", .setting = &pop::ClientTimeout, .shown = Shown::Number, .step = "Sockets"},
        // 2 greets with the text; the text is kept when off.
        {.control = "chkWelcome", .setting = &pop::ScrambleWelcomeEnabled, .shown = Shown::Check, .values = {0, 2},
         .after = [this] { txtWelcome.setEnabled(chkWelcome.checked()); }},
        {.control = "txtWelcome", .setting = &pop::WelcomeMessage, .shown = Shown::Text,
         .when = [this] { return chkWelcome.checked(); }},
        {.control = "chkAllowConcurrent", .setting = &pop::ConcurrentAccessEnabled, .shown = Shown::Check},
    });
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
