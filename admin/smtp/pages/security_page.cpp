// ppgSecurityv2, the "Security" page: the sender checks, PTR records,
// hidden header addresses, catch-alls, domain literals (with the further
// addresses of "Advanced..."), the alternate welcome ("Scramble Welcome
// Enabled" 2 or 0), the recipient limit and connection dropping, both 1 to
// 300. A refused limit keeps what was written before it.
#include "admin/services/frame/service_page.h"
#include "admin/smtp/pages/smtp_page.h"
#include "admin/smtp/pages/smtp_pages.h"
#include "common/settings/tables/smtp.h"

namespace zv::console::ext {
namespace {

namespace sm = settings::smtp;

struct Box {
  const char* control;
  const settings::Setting* setting;
  bool restart;
};

// The plain check boxes: a stored 1 ticks, apply writes 1 or 0.
const Box kBoxes[] = {
    {"chkResolveSender", &sm::ResolveSenderDomain, false},
    {"chkValidSender", &sm::SenderMustBeValid, true},
    {"chkLocalMustAuthenticate", &sm::LocalSendersMustAuthenticate, true},
    {"chkRequirePTR", &sm::RequirePTR, false},
    {"chkHideIP", &sm::HideHeaderAddresses, false},
    {"chkDisableCatchalls", &sm::DisableCatchalls, true},
    {"chkAllowDomainLiterals", &sm::AllowDomainLiterals, false},
    {"chkTarpit", &sm::AutobanIPAddressesEnabled, false},
};

// The number of a limit box from 1 to 300, else nothing; not a number is the caller's error.
bool inRange(const std::string& text) {
  double value = 0;
  if (!NumberValue(text, value)) ToLong(text);
  return value > 0 && ToLong(text) <= 300;
}
bool limit(const Control& box) { return inRange(box.text()); }

class ppgSecurityv2 : public SmtpPage {
 public:
  ppgSecurityv2()
      : SmtpPage("ppgSecurityv2", kControls, "zvhelp.chm::/smtpsecurity.htm",
                 {.loading = {.caught = false}, .saving = {.text = "Could not save security settings: "}}) {
    for (const Box& box : kBoxes) onClick(box.control, [this, restart = box.restart] { Changed(restart); });
    onClick("chkAlternateWelcome", [this] {
      Changed();
      txtWelcome.setEnabled(chkAlternateWelcome.checked());
    });
    onClick("chkRestrictRecipients", [this] {
      Changed(true);
      Enable({&txtMaxRecipients, &control("lblMaxNumRecipients")}, chkRestrictRecipients.checked());
    });
    onChange("txtWelcome", [this] { Changed(); });
    onChange("txtAttempts", [this] { Changed(); });
    onChange("txtMaxRecipients", [this] { Changed(true); });
    onClick("cmdExtraDomain", [this] {
      if (bound()) frmDomainLiterals::SetLiterals(ui(), smtp(), server_);
    });
    auto restricting = [this] { return chkRestrictRecipients.checked(); };
    auto welcoming = [this] { return chkAlternateWelcome.checked(); };
    std::vector<BoundRow> rows;
    auto boxes = [&rows](std::initializer_list<const char*> names) {
      for (const char* name : names)
        for (const Box& box : kBoxes)
          if (std::string_view(box.control) == name)
            rows.push_back({.control = box.control, .setting = box.setting, .shown = Shown::Check});
    };
    boxes({"chkResolveSender", "chkValidSender", "chkLocalMustAuthenticate", "chkHideIP"});
    rows.push_back({.control = "chkAlternateWelcome", .setting = &sm::ScrambleWelcomeEnabled,
                    .shown = Shown::Check, .values = {0, 2},
                    .after = [this] { txtWelcome.setEnabled(chkAlternateWelcome.checked()); }});
    rows.push_back({.control = "txtWelcome", .setting = &sm::WelcomeMessage, .shown = Shown::Text, .when = welcoming});
    rows.push_back({.control = "txtAttempts", .setting = &sm::MaximumConversationErrors, .shown = Shown::Number,
                    .checks = {{.passes = limit, .message = "The maximum number of errors must be between 1 and 300.",
                                .title = "Error"}}});
    boxes({"chkDisableCatchalls", "chkAllowDomainLiterals", "chkTarpit", "chkRequirePTR"});
    rows.push_back({.control = "chkRestrictRecipients", .setting = &sm::EnforceInboundRecipientLimits,
                    .shown = Shown::Check,
                    .checks = {{.passes = [](const Control& box) { return IsNumber(box.text()); },
                                .message = "You need to enter a valid number for maximum recipients.",
                                .title = "Error", .control = "txtMaxRecipients", .when = restricting},
                               {.passes = limit,
                                .message = "The maximum number of recipients must be between 1 and 300.",
                                .title = "Error", .control = "txtMaxRecipients", .when = restricting}},
                    .after = [this] {
                      Enable({&txtMaxRecipients, &control("lblMaxNumRecipients")}, chkRestrictRecipients.checked());
                    }});
    rows.push_back({.control = "txtMaxRecipients", .setting = &sm::MaximumInboundRecipients,
                    .shown = Shown::Number, .when = restricting});
    rows.push_back(RestartRow(MsgIcon::Information));
    Bind(std::move(rows));
  }

 private:
  static inline const std::vector<ControlSpec> kControls = {
      {.name = "chkResolveSender", .kind = ControlKind::Check,
       .label = "Reject mail if sender address is from an invalid domain", .frame = {8, 8, 350, 20}},
      {.name = "chkValidSender", .kind = ControlKind::Check,
       .label = "Authenticated senders must use valid sender address", .frame = {8, 30, 350, 20}},
      {.name = "chkLocalMustAuthenticate", .kind = ControlKind::Check,
       .label = "Prevent sender address spoofing. Senders using local addresses must authenticate to send any email",
       .frame = {8, 52, 350, 32}},
      {.name = "chkRequirePTR", .kind = ControlKind::Check,
       .label = "Require PTR DNS entry for unauthenticated connections", .frame = {8, 86, 350, 20}},
      {.name = "chkHideIP", .kind = ControlKind::Check, .label = "Hide IP addresses from email headers",
       .frame = {8, 108, 350, 20}},
      {.name = "chkDisableCatchalls", .kind = ControlKind::Check, .label = "Disable all catchalls",
       .frame = {8, 130, 350, 20}},
      {.name = "chkAllowDomainLiterals", .kind = ControlKind::Check, .label = "Allow domain literals",
       .frame = {8, 152, 240, 20}},
      {.name = "cmdExtraDomain", .kind = ControlKind::Button, .label = "Advanced...", .frame = {270, 150, 80, 24}},
      {.name = "frmeWelcomeMessage", .kind = ControlKind::Frame, .frame = {8, 180, 350, 60}},
      {.name = "chkAlternateWelcome", .kind = ControlKind::Check, .label = "Use an alternate welcome message",
       .frame = {16, 188, 300, 20}, .container = "frmeWelcomeMessage"},
      {.name = "txtWelcome", .kind = ControlKind::Text, .label = "Use an alternate welcome message",
       .frame = {16, 212, 330, 20}, .container = "frmeWelcomeMessage"},
      {.name = "frmeRestrictNumRecipients", .kind = ControlKind::Frame, .frame = {8, 246, 350, 56}},
      {.name = "chkRestrictRecipients", .kind = ControlKind::Check,
       .label = "Restrict the number of recipients per email", .frame = {16, 254, 300, 20},
       .container = "frmeRestrictNumRecipients"},
      {.name = "lblMaxNumRecipients", .kind = ControlKind::Label, .label = "Maximum number of recipients per email:",
       .frame = {32, 278, 240, 16}, .container = "frmeRestrictNumRecipients"},
      {.name = "txtMaxRecipients", .kind = ControlKind::Text, .label = "Maximum number of recipients per email:",
       .frame = {280, 276, 60, 20}, .keys = KeyFilter::Digits, .container = "frmeRestrictNumRecipients"},
      {.name = "frmeFailedNumber", .kind = ControlKind::Frame, .label = "Connection Dropping",
       .frame = {8, 308, 350, 76}},
      {.name = "lblBan", .kind = ControlKind::Label,
       .label = "Drop a connection when the failed number of commands or recipients reaches:",
       .frame = {16, 324, 260, 30}, .container = "frmeFailedNumber"},
      {.name = "txtAttempts", .kind = ControlKind::Text,
       .label = "Drop a connection when the failed number of commands or recipients reaches:",
       .frame = {280, 326, 60, 20}, .keys = KeyFilter::Digits, .container = "frmeFailedNumber"},
      {.name = "chkTarpit", .kind = ControlKind::Check, .label = "Add to denied IP addresses if this number is reached",
       .frame = {16, 356, 330, 20}, .container = "frmeFailedNumber"},
  };
  Control& chkAlternateWelcome = control("chkAlternateWelcome");
  Control& txtWelcome = control("txtWelcome");
  Control& chkRestrictRecipients = control("chkRestrictRecipients");
  Control& txtMaxRecipients = control("txtMaxRecipients");
  Control& txtAttempts = control("txtAttempts");
};

}  // namespace

std::unique_ptr<PropertyPage> MakeSecurityPage() { return std::make_unique<ppgSecurityv2>(); }

}  // namespace zv::console::ext
