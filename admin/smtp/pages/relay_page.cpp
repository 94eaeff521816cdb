// ppgAuthentication, the "Relay" page: relay on or off and who may relay
// (authenticated senders, privileged IP ranges, local sender addresses, POP
// before SMTP for some minutes), with the connector's authentication method
// held from the registry or the method dialog and written at apply.
//
// The relay warning is armed at load, by ticking "privileged IP ranges" and
// by a declined question; asking a question disarms it, so one apply asks
// at most one of the two relay questions. A No writes nothing.
#include "admin/services/frame/service_page.h"
#include "admin/smtp/pages/smtp_page.h"
#include "admin/smtp/pages/smtp_pages.h"
#include "common/settings/tables/authentication.h"
#include "common/settings/tables/smtp.h"
#include "common/settings/tables/smtp_authentication.h"

namespace zv::console::ext {
namespace {

const char kPrivilegedQuestion[] =
    "You have chosen to open your mail server for relay by granting all computers access to your \r\n"
    "mail server (apart from ones you have specificied). This will cause your server to be abused by spamming \r\n"
    "if it is connected to the Internet. Are you sure you wish to do this?";
const char kLocalQuestion[] =
    "You have chosen to open your mail server for relay by allowing emails to be relayed for people who \r\n"
    "set their sender address to one that exists on the server. This will cause your server to be abused by "
    "spamming \r\n"
    "if it is connected to the Internet. Are you sure you wish to do this?";

class ppgAuthentication : public SmtpPage {
 public:
  ppgAuthentication()
      : SmtpPage("ppgAuthentication", kControls, "zvhelp.chm::/smtprelay.htm",
                 {.loading = {.text = "Error loading SMTP relay options:"},
                  .saving = {.text = "Error saving SMTP relay options:"}}) {
    handlers();
    namespace sm = settings::smtp;
    auto popBeforeSmtp = [this] { return chkPOPBeforeSMTP.checked(); };
    auto minutes = [](const Control& box) { return TrimBlanks(box.text()); };
    Bind({
        {.load = [this] { loadRelay(); }, .applies = false},
        // One apply asks at most one of the two relay questions; a No writes nothing.
        {.control = "chkRelayforIP",
         .checks = {{.passes = [this](const Control&) { return confirmed(kPrivilegedQuestion); },
                     .when =
                         [this] {
                           return chkRelayforIP.checked() && armed_ &&
                                  store().number(settings::smtp::DefaultRelayAccessAuthorization) == 1;
                         }},
                    {.passes = [this](const Control&) { return confirmed(kLocalQuestion); },
                     .when = [this] { return chkRelayforLocal.checked() && armed_; }}},
         .loads = false},
        {.control = "chkAllowRelay", .setting = &sm::AllowSMTPRelay, .shown = Shown::Check, .loads = false},
        {.control = "chkRelayForAuthenticated", .setting = &sm::AllowRelayForAuthenticatedSenders,
         .shown = Shown::Check,
         .apply = [this] { smtp().SetAllowRelayForAuthenticatedSenders(OnOff(chkRelayForAuthenticated), server_); }},
        {.control = "chkRelayforIP", .setting = &sm::AllowRelayForPrivilegedIPRanges, .shown = Shown::Check},
        {.control = "chkRelayforLocal", .setting = &sm::AllowRelayForLocalSenderAddresses, .shown = Shown::Check},
        // The method held from the registry or the method dialog.
        {.load =
             [this] {
               userName_ = store().text(settings::smtp_authentication::SMTPConnectorUsername);
               password_ = store().text(settings::smtp_authentication::SMTPConnectorPassword);
               method_ = smtp().GetAuthenticationSource(server_);
             },
         .apply =
             [this] {
               smtp().SetAuthenticationSource(method_, server_);
               store().setText(settings::smtp_authentication::SMTPConnectorUsername, userName_);
               store().setText(settings::smtp_authentication::SMTPConnectorPassword, password_);
             }},
        {.control = "chkPOPBeforeSMTP", .setting = &settings::authentication::POPBeforeSMTP, .shown = Shown::Check,
         .checks = {{.passes = [minutes](const Control& box) { return IsNumber(minutes(box)); },
                     .message = "You need to enter a valid number of minutes for POP before SMTP.",
                     .control = "txtTime", .when = popBeforeSmtp},
                    {.passes = [minutes](const Control& box) { return ToLong(minutes(box)) > 0; },
                     .message = "You need to enter a number greater than zero.", .control = "txtTime",
                     .when = popBeforeSmtp}}},
        {.control = "txtTime", .setting = &settings::authentication::POPBeforeSMTPTime, .shown = Shown::Number,
         .when = popBeforeSmtp, .trimmed = true},
        RestartRow(MsgIcon::Information),
    });
  }

 private:
  void loadRelay() {
    Enable({&txtTime, &control("lblRememberIP"), &control("lblMinutes")}, false);
    armed_ = true;
    if (number("AllowSMTPRelay") == 1) {
      chkAllowRelay.setChecked(true);
      cmdAuthenticationMethod.setEnabled(number("AllowRelayForAuthenticatedSenders") == 1);
      cmdIPs.setEnabled(number("AllowRelayForPrivilegedIPRanges") == 1);
      Enable({&txtTime, &control("lblRememberIP"), &control("lblMinutes")}, number("POPBeforeSMTP") == 1);
    } else {
      chkAllowRelay.setChecked(false);
      Enable({&chkRelayForAuthenticated, &cmdAuthenticationMethod, &chkRelayforIP, &cmdIPs, &chkRelayforLocal,
              &chkPOPBeforeSMTP, &txtTime},
             false);
    }
  }

  void handlers() {
    onClick("chkAllowRelay", [this] {
      if (!loaded_) return;
      SetChanged();
      if (chkAllowRelay.checked()) return relayOn();
      if (frmRelayWarning::TurnOffRelay(ui())) {
        Enable({&chkRelayForAuthenticated, &control("lblOpt1"), &control("lblOpt3"), &chkRelayforIP,
                &chkRelayforLocal, &cmdAuthenticationMethod, &cmdIPs, &chkPOPBeforeSMTP, &txtTime,
                &control("lblRememberIP"), &control("lblMinutes")},
               false);
      } else {
        chkAllowRelay.setChecked(true);
      }
    });
    onClick("chkRelayForAuthenticated", [this] {
      if (!loaded_) return;
      Changed(true);
      cmdAuthenticationMethod.setEnabled(chkRelayForAuthenticated.checked());
    });
    onClick("chkRelayforIP", [this] {
      if (!loaded_) return;
      Changed();
      cmdIPs.setEnabled(chkRelayforIP.checked());
      if (chkRelayforIP.checked()) armed_ = true;
    });
    onClick("chkRelayforLocal", [this] { Changed(); });
    onClick("chkPOPBeforeSMTP", [this] {
      if (!loaded_) return;
      Changed(true);
      followTime();
    });
    onChange("txtTime", [this] { Changed(true); });
    onClick("cmdAuthenticationMethod", [this] {
      std::string userName = userName_, password = password_;
      const int16_t chosen = frmAuthenticationMethod::GetAuthentication(ui(), method_, userName, password);
      if (chosen <= 0) return;
      method_ = chosen;
      userName_ = userName;
      password_ = password;
      Changed(true);
    });
    onClick("cmdIPs", [this] {
      if (bound()) frmAccessControl::SetIPs(ui(), smtp(), server_);
    });
  }

  // Asks one relay question; a No keeps the page changed and arms again.
  bool confirmed(const char* question) {
    armed_ = false;
    if (ui().MsgBox(question, MsgButtons::YesNo, MsgIcon::Error, "Warning!") == MsgAnswer::Yes) return true;
    SetChanged();
    armed_ = true;
    return false;
  }

  void relayOn() {
    Enable({&chkRelayForAuthenticated, &control("lblOpt1"), &control("lblOpt3"), &chkRelayforIP, &chkRelayforLocal,
            &chkPOPBeforeSMTP},
           true);
    cmdAuthenticationMethod.setEnabled(chkRelayForAuthenticated.checked());
    cmdIPs.setEnabled(chkRelayforIP.checked());
    followTime();
  }

  void followTime() {
    Enable({&txtTime, &control("lblRememberIP"), &control("lblMinutes")},
           chkPOPBeforeSMTP.checked());
  }

  static inline const std::vector<ControlSpec> kControls = {
      {.name = "Label2", .kind = ControlKind::Label,
       .label = "SMTP Relay options determine how users need to authenticate in order to send email to non-local "
                "addresses. These settings do not affect any emails addressed to a local user. Users only need to "
                "match one of the settings below in order to be able to relay email through the mail server.",
       .frame = {8, 8, 350, 70}},
      {.name = "Frame1", .kind = ControlKind::Frame, .frame = {8, 82, 350, 270}},
      {.name = "chkAllowRelay", .kind = ControlKind::Check, .label = "Enable Mail Relay", .frame = {16, 94, 200, 20},
       .container = "Frame1"},
      {.name = "chkRelayForAuthenticated", .kind = ControlKind::Check,
       .label = "Allow relay for authenticated senders ", .frame = {32, 120, 300, 20}, .container = "Frame1"},
      {.name = "lblOpt1", .kind = ControlKind::Label,
       .label = "Client applications must enable SMTP authentication and send a valid username/password "
                "combination ",
       .frame = {48, 142, 290, 30}, .container = "Frame1"},
      {.name = "cmdAuthenticationMethod", .kind = ControlKind::Button, .label = "Authentication Method...",
       .frame = {48, 174, 160, 24}, .container = "Frame1"},
      {.name = "chkRelayforIP", .kind = ControlKind::Check, .label = "Allow relay for privileged IP ranges",
       .frame = {32, 204, 220, 20}, .container = "Frame1"},
      {.name = "cmdIPs", .kind = ControlKind::Button, .label = "Privileged IPs...", .frame = {256, 202, 96, 24},
       .container = "Frame1"},
      {.name = "chkRelayforLocal", .kind = ControlKind::Check, .label = "Allow relay for local sender addresses",
       .frame = {32, 230, 300, 20}, .container = "Frame1"},
      {.name = "lblOpt3", .kind = ControlKind::Label,
       .label = "Users who specify their 'From' address to be an email address on the server can relay. No other "
                "authentication is done, so this will open your server to spammers.",
       .frame = {48, 252, 290, 42}, .container = "Frame1"},
      {.name = "chkPOPBeforeSMTP", .kind = ControlKind::Check, .label = "POP before SMTP authentication",
       .frame = {32, 298, 300, 20}, .container = "Frame1"},
      {.name = "lblRememberIP", .kind = ControlKind::Label, .label = "Remember IP address for",
       .frame = {48, 324, 140, 16}, .container = "Frame1"},
      {.name = "txtTime", .kind = ControlKind::Text, .label = "Remember IP address for", .frame = {190, 322, 60, 20},
       .keys = KeyFilter::Digits, .container = "Frame1"},
      {.name = "lblMinutes", .kind = ControlKind::Label, .label = "minutes", .frame = {256, 324, 60, 16},
       .container = "Frame1"},
  };
  Control& chkAllowRelay = control("chkAllowRelay");
  Control& chkRelayForAuthenticated = control("chkRelayForAuthenticated");
  Control& cmdAuthenticationMethod = control("cmdAuthenticationMethod");
  Control& chkRelayforIP = control("chkRelayforIP");
  Control& cmdIPs = control("cmdIPs");
  Control& chkRelayforLocal = control("chkRelayforLocal");
  Control& chkPOPBeforeSMTP = control("chkPOPBeforeSMTP");
  Control& txtTime = control("txtTime");

  bool armed_ = true;
  int32_t method_ = 1;
  std::string userName_, password_;
};

}  // namespace

std::unique_ptr<PropertyPage> MakeRelayPage() { return std::make_unique<ppgAuthentication>(); }

}  // namespace zv::console::ext
