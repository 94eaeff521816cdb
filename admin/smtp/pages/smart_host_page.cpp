// ppgSmartHost, the "Smart Host" page: all outbound mail handed to one SMTP
// server ("Forward All Outbound Host": the host alone for port 25, else
// host:port), its authentication and whether domain smart-hosting comes
// first. Checks and writes interleave: a refused account or password comes
// after the switch and the host are written. It never needs a restart.
#include "admin/console/console_utilities.h"
#include "admin/services/frame/service_page.h"
#include "admin/smtp/pages/smtp_page.h"
#include "common/settings/tables/smtp.h"

namespace zv::console::ext {
namespace {

// Builds one property page whose rows, in the order given to Bind, move values between the
// controls and the SMTP settings store. Loading fills the switch, splits the stored host into two
// boxes, then fills the authentication boxes; applying goes through the same rows, with the host
// check ahead of the first write. The click handlers mark the page changed and call follow or
// followAccount, which grey out the boxes that the two switches make irrelevant.
class ppgSmartHost : public SmtpPage {
 public:
  ppgSmartHost()
      : SmtpPage("ppgSmartHost", kControls, "zvhelp.chm::/smtpsmarthost.htm",
                 {.loading = {.caught = false}, .saving = {.caught = false}}) {
    // Marks the page every time, also while loading.
    onClick("chkEnabled", [this] {
      // follow changes enabled states only, so it can run while rows are still filling; the last
      // row runs it again once chkSMTPAuth holds its stored value.
      follow();
      SetChanged();
    });
    onClick("chkSMTPAuth", [this] {
      // A click raised by filling stops here and leaves the account boxes to the follow call on
      // the last row.
      if (!loaded_) return;
      SetChanged();
      followAccount();
    });
    onClick("chkProcessingMode", [this] { Changed(); });
    for (const char* box : {"txtHost", "txtPort", "txtAccountName", "txtPassword"})
      onChange(box, [this] { Changed(); });
    // Blanks are trimmed before the test, so a box holding three spaces is refused just like an
    // empty one.
    auto notBlank = [](const Control& box) { return !TrimBlanks(box.text()).empty(); };
    auto authenticating = [this] { return chkSMTPAuth.checked(); };
    namespace sm = settings::smtp;
    // Row order matters. The host check stands first, so a blank host is refused before the switch
    // is written; a later row loads and writes txtHost and txtPort together. follow hangs on the
    // last row because it reads chkEnabled and chkSMTPAuth, which earlier rows fill.
    Bind({
        {.control = "txtHost",
         .checks = {{.passes = notBlank, .message = "You must enter a server to forward email to.",
                     .icon = MsgIcon::None, .title = kSmtpLibrary, .when = [this] { return chkEnabled.checked(); }}},
         .loads = false},
        {.control = "chkEnabled", .setting = &sm::ForwardAllOutboundEnabled, .shown = Shown::Switch},
        // The host alone for port 25, else host:port.
        {.load =
             [this] {
               // One setting feeds two boxes: "mail.example.com:587" gives "mail.example.com" and
               // "587".
               const std::string host = store().text(settings::smtp::ForwardAllOutboundHost);
               if (host.find(':') != std::string::npos) {
                 txtHost.setText(GetField(host, ":", 1));
                 txtPort.setText(GetField(host, ":", 2));
               } else {
                 txtHost.setText(host);
                 // Filled in so that the apply step finds "25" and writes the host alone again,
                 // leaving an untouched setting as it was.
                 txtPort.setText("25");
               }
             },
         .apply =
             [this] {
               const std::string port = TrimBlanks(txtPort.text());
               const std::string host = TrimBlanks(txtHost.text());
               // The inverse of the load: "25" drops out, while "587" gives
               // "mail.example.com:587". The comparison is on the trimmed text, not on a number.
               store().setText(settings::smtp::ForwardAllOutboundHost, port != "25" ? host + ":" + port : host);
             }},
        {.control = "chkSMTPAuth", .setting = &sm::OutboundAuthenticationStatus, .shown = Shown::Check,
         .checks = {{.passes = notBlank, .message = "You need to enter an account name.", .control = "txtAccountName",
                     .when = authenticating},
                    {.passes = notBlank, .message = "You need to enter a password.", .control = "txtPassword",
                     .when = authenticating}}},
        {.control = "txtAccountName", .setting = &sm::OutboundUsername, .shown = Shown::Text},
        {.control = "txtPassword", .setting = &sm::OutboundPassword, .shown = Shown::Text},
        {.control = "chkProcessingMode", .setting = &sm::SmartHostProcessingMode, .shown = Shown::Check,
         .after = [this] { follow(); }},
    });
  }

 private:
  void follow() {
    const bool on = chkEnabled.checked();
    Enable({&txtHost, &txtPort, &control("lblIP"), &control("lblPort"), &control("lblHelp"), &chkSMTPAuth,
            &chkProcessingMode},
           on);
    // The account boxes depend on chkEnabled too; without this call they would stay editable after
    // the smart host is switched off.
    followAccount();
  }
  void followAccount() {
    Enable({&txtAccountName, &txtPassword, &control("lblAccountName"), &control("lblPassword")},
           chkEnabled.checked() && chkSMTPAuth.checked());
  }

  // Being static, the list can be handed to the SmtpPage constructor before this object's own
  // members exist. The names must match the strings used in the handlers, the rows and the control
  // calls below.
  static inline const std::vector<ControlSpec> kControls = {
      {.name = "fraSmartHost", .kind = ControlKind::Frame, .frame = {8, 8, 350, 260}},
      {.name = "chkEnabled", .kind = ControlKind::Check, .label = "Smart Host Enabled", .frame = {16, 20, 200, 20},
       .container = "fraSmartHost"},
      {.name = "lblHelp", .kind = ControlKind::Label,
       .label = "All outbound email will be sent to the following SMTP server when Smart Host is enabled. Do not "
                "specify and IP or domain which resolves to the local server.",
       .frame = {16, 44, 334, 42}, .container = "fraSmartHost"},
      {.name = "lblIP", .kind = ControlKind::Label, .label = "IP/Domain:", .frame = {16, 92, 80, 16},
       .container = "fraSmartHost"},
      {.name = "txtHost", .kind = ControlKind::Text, .label = "IP/Domain:", .frame = {100, 90, 160, 20},
       .container = "fraSmartHost"},
      {.name = "lblPort", .kind = ControlKind::Label, .label = "Port:", .frame = {268, 92, 30, 16},
       .container = "fraSmartHost"},
      {.name = "txtPort", .kind = ControlKind::Text, .label = "Port:", .frame = {300, 90, 44, 20}, .text = "25",
       .keys = KeyFilter::Digits, .container = "fraSmartHost"},
      {.name = "chkSMTPAuth", .kind = ControlKind::Check, .label = "This remote server requires authentication",
       .frame = {16, 120, 300, 20}, .container = "fraSmartHost"},
      {.name = "lblAccountName", .kind = ControlKind::Label, .label = "Account name:", .frame = {32, 148, 90, 16},
       .container = "fraSmartHost"},
      {.name = "txtAccountName", .kind = ControlKind::Text, .label = "Account name:", .frame = {130, 146, 180, 20},
       .container = "fraSmartHost"},
      {.name = "lblPassword", .kind = ControlKind::Label, .label = "Password:", .frame = {32, 174, 90, 16},
       .container = "fraSmartHost"},
      {.name = "txtPassword", .kind = ControlKind::Text, .label = "Password:", .frame = {130, 172, 180, 20},
       .password = true, .container = "fraSmartHost"},
      {.name = "chkProcessingMode", .kind = ControlKind::Check, .label = "Domain smart-hosting takes priority",
       .frame = {16, 204, 300, 20}, .container = "fraSmartHost"},
  };
  // These references are bound after the base has received kControls and before the constructor
  // body runs, so the lambdas set up there can use them.
  Control& chkEnabled = control("chkEnabled");
  Control& txtHost = control("txtHost");
  Control& txtPort = control("txtPort");
  Control& chkSMTPAuth = control("chkSMTPAuth");
  Control& txtAccountName = control("txtAccountName");
  Control& txtPassword = control("txtPassword");
  Control& chkProcessingMode = control("chkProcessingMode");
};

}  // namespace

std::unique_ptr<PropertyPage> MakeSmartHostPage() { return std::make_unique<ppgSmartHost>(); }

}  // namespace zv::console::ext
