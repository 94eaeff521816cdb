// ppgInboundv2, the "Inbound" page: the listening port and the alternate
// port with their SSL requirements, the connection bound, the advertised
// message size ("Data" of Extensions\DATA, stored as text; "-1" shows as
// "0") and its enforcement, and the bindings ("(All)" or the ticked
// addresses, 127.0.0.1 first, joined by ";"), which a remote server's page
// neither shows nor writes. "Access Control..." edits who may connect.
// Every edit but the connection bound needs a restart.
#include "admin/services/frame/service_page.h"
#include "admin/smtp/pages/smtp_page.h"
#include "admin/smtp/pages/smtp_pages.h"
#include "common/settings/tables/smtp.h"
#include "common/settings/tables/smtp_data_extension.h"

namespace zv::console::ext {
namespace {

// Kept apart from isNotZero so that an entry that is no number and an entry of 0 each get their
// own message. In the lists isNumber comes first.
bool isNumber(const Control& box) { return IsNumber(box.text()); }
bool isNotZero(const Control& box) { return BoxNumber(box) != 0; }

// Three kinds of state have to agree here: the alternate port boxes follow chkAlternateListen, the
// address list follows optButBind through bindings_, and the binding controls depend on remote().
// The first two are brought up to date both on a click and on loading, so a new dependent control
// belongs in the shared method and not in one handler.
class ppgInboundv2 : public SmtpPage {
 public:
  // bindings_ is given this page and the names of two controls while the page is still being
  // built. That works because the base class has already made the controls from kControls by then.
  ppgInboundv2()
      : SmtpPage("ppgInboundv2", kControls, "zvhelp.chm::/smtpinbound.htm",
                 {.loading = {.text = "IMMCPropertyPage_Initialize:AdvSMTP:"},
                  .saving = {.text = "Error saving advanced SMTP options: "}}),
        bindings_(*this, "optButBind", "lstSMTPIP") {
    for (const char* box : {"txtSMTPPort", "txtAlternatePort", "txtMaxMessageSize"})
      onChange(box, [this] { Changed(true); });
    // No restart is asked for here, unlike the other edits, so this box stays out of the loop
    // above.
    onChange("txtMaxReceiveThreads", [this] { Changed(); });
    for (const char* box : {"chkSSL", "chkSSLAlternate", "chkEnforceSize"}) onClick(box, [this] { Changed(true); });
    // The port and its SSL box are enabled or disabled at once, without waiting for a save.
    onClick("chkAlternateListen", [this] {
      Changed(true);
      followAlternate();
    });
    onClick("optButBind", [this] {
      Changed(true);
      bindings_.Follow();
    });
    onItemCheck("lstSMTPIP", [this] { Changed(true); });
    // The dialog gets smtp() and server_ directly and has no row below; this handler doesn't mark
    // the page as changed. Without a bound page the button does nothing.
    onClick("cmdSMTPAccessControl", [this] {
      if (bound()) frmAccessControl::SetAccess(ui(), smtp(), "SMTP", server_);
    });
    namespace sm = settings::smtp;
    // Sets the title and leaves the icon as it is. The check for a negative size doesn't go
    // through here and carries the title "Error".
    auto warning = [](RowCheck check) {
      check.title = "Warning!";
      return check;
    };
    // Asked anew each time, so it reflects the box at that moment. Both checks of the alternate
    // port and the row that stores it depend on it: with the box unticked, an empty alternate port
    // is no reason to refuse the page. The chkAlternateListen row stands before the
    // txtAlternatePort row, so the tick is loaded by the time this is asked for the port.
    auto alternate = [this] { return chkAlternateListen.checked(); };
    Bind({
        {.load =
             [this] {
               // Only a starting state: followAlternate, run after the chkAlternateListen row,
               // sets the final one. The hiding below uses the same remote() test as the condition
               // on the bindings row, and the two must stay in step, or a hidden list could be
               // written to the server.
               txtAlternatePort.setEnabled(false);
               if (remote())
                 for (const char* name : {"fraBindings", "optButBind", "lstSMTPIP"}) control(name).setVisible(false);
             },
         .applies = false},
        {.checks = {warning({.passes = isNumber, .message = "You need to enter the maximum message size in bytes.",
                             .control = "txtMaxMessageSize"}),
                    warning({.passes = isNumber, .message = "You need to enter a port number.",
                             .control = "txtSMTPPort"}),
                    warning({.passes = isNotZero, .message = "You need to enter a valid port number.",
                             .control = "txtSMTPPort"})},
         .loads = false},
        {.control = "txtMaxReceiveThreads", .setting = &sm::MaximumRecvThreads, .shown = Shown::Number},
        {.control = "txtSMTPPort", .setting = &sm::ListenPort, .shown = Shown::Number, .trimmed = true},
        // Stored as text; "-1" shows as "0".
        {.control = "txtMaxMessageSize", .setting = &settings::smtp_data_extension::Data, .shown = Shown::Text,
         .checks = {{.passes =
                         [](const Control& box) {
                           // Whether the text is a number at all is left to isNumber in the row
                           // above, so the result of NumberValue is ignored and size starts from a
                           // defined 0. An entry of -1 is refused and 0 passes, which the label
                           // explains as unlimited. Ten digits fit in the box, and 9999999999 is
                           // beyond 32 bits but no problem for a double.
                           double size = 0;
                           NumberValue(box.text(), size);
                           return size >= 0;
                         },
                     .message = "The maximum message size is invalid.", .title = "Error"}},
         .load =
             [this] {
               // The comparison is on the exact text, so only "-1" is replaced and other values
               // are shown as stored. Nothing turns the 0 back into "-1" when saving.
               const std::string size = store().text(settings::smtp_data_extension::Data);
               txtMaxMessageSize.setText(size == "-1" ? "0" : size);
             }},
        {.control = "chkAlternateListen", .setting = &sm::AlternatePortEnabled, .shown = Shown::Check,
         .checks = {warning({.passes = isNumber, .message = "You need to enter an alternate port number.",
                             .control = "txtAlternatePort", .when = alternate}),
                    warning({.passes = isNotZero, .message = "You need to enter a valid alternate port number.",
                             .control = "txtAlternatePort", .when = alternate})},
         .after = [this] { followAlternate(); }},
        {.control = "txtAlternatePort", .setting = &sm::AlternatePort, .shown = Shown::Number, .when = alternate,
         .trimmed = true},
        {.control = "chkSSL", .setting = &sm::ListenPortSSLEnabled, .shown = Shown::Check},
        {.control = "chkSSLAlternate", .setting = &sm::AlternatePortSSLEnabled, .shown = Shown::Check},
        {.control = "chkEnforceSize", .setting = &sm::EnforceInboundMessageSize, .shown = Shown::Check},
        {.load =
             [this] {
               // The list must hold this machine's addresses before Show can tick the stored ones,
               // so Fill comes first. If it fails, the exception stops the load here, before the
               // stored bindings are applied to an unfilled list.
               if (!bindings_.Fill(ui())) throw std::runtime_error("This machine's addresses cannot be listed.");
               bindings_.Show(store().text(settings::smtp::InboundServerBindings));
             },
         .apply = [this] { store().setText(settings::smtp::InboundServerBindings, bindings_.Joined()); },
         .when = [this] { return !remote(); }},
        RestartRow(MsgIcon::Information),
    });
  }

 private:
  // Sets both boxes from the tick alone, so it can be called at any time and as often as needed.
  void followAlternate() { Enable({&txtAlternatePort, &chkSSLAlternate}, chkAlternateListen.checked()); }

  // The entries of .items and .buttons in optButBind pair up by position: kBindAll goes with
  // optButBindAll, kBindSelected with optButBindSelected. The names optButBind and lstSMTPIP are
  // also passed to bindings_ in the constructor. Frame contents use page positions, as lstSMTPIP
  // at 328 inside a frame starting at 264 shows.
  static inline const std::vector<ControlSpec> kControls = {
      {.name = "fraGeneral", .kind = ControlKind::Frame, .label = "General", .frame = {8, 8, 350, 170}},
      {.name = "lblPort", .kind = ControlKind::Label, .label = "SMTP service listens on port:",
       .frame = {16, 26, 180, 16}, .container = "fraGeneral"},
      {.name = "txtSMTPPort", .kind = ControlKind::Text, .label = "SMTP service listens on port:",
       .frame = {200, 24, 60, 20}, .keys = KeyFilter::Digits, .container = "fraGeneral"},
      {.name = "chkSSL", .kind = ControlKind::Check, .label = "Requires SSL", .frame = {266, 24, 84, 20},
       .container = "fraGeneral"},
      {.name = "chkAlternateListen", .kind = ControlKind::Check, .label = "Also listen on alternate port:",
       .frame = {16, 50, 180, 20}, .container = "fraGeneral"},
      {.name = "txtAlternatePort", .kind = ControlKind::Text, .label = "Also listen on alternate port:",
       .frame = {200, 50, 60, 20}, .keys = KeyFilter::Digits, .container = "fraGeneral"},
      {.name = "chkSSLAlternate", .kind = ControlKind::Check, .label = "Requires SSL", .frame = {266, 50, 84, 20},
       .container = "fraGeneral"},
      {.name = "lblMaxReceiveThreads", .kind = ControlKind::Label, .label = "Maximum number of concurrent connections:",
       .frame = {16, 78, 240, 16}, .container = "fraGeneral"},
      {.name = "txtMaxReceiveThreads", .kind = ControlKind::Text, .label = "Maximum number of concurrent connections:",
       .frame = {260, 76, 60, 20}, .maxLength = 5, .keys = KeyFilter::Digits, .container = "fraGeneral"},
      {.name = "lblMaxMessageSize", .kind = ControlKind::Label, .label = "Advertised Maximum Message Size:",
       .frame = {16, 102, 240, 16}, .container = "fraGeneral"},
      {.name = "txtMaxMessageSize", .kind = ControlKind::Text, .label = "Advertised Maximum Message Size:",
       .frame = {16, 120, 100, 20}, .maxLength = 10, .keys = KeyFilter::Digits, .container = "fraGeneral"},
      {.name = "lblBytes", .kind = ControlKind::Label, .label = "bytes (enter 0 for unlimited)",
       .frame = {124, 122, 200, 16}, .container = "fraGeneral"},
      {.name = "chkEnforceSize", .kind = ControlKind::Check, .label = "Enforce this message size",
       .frame = {16, 146, 240, 20}, .container = "fraGeneral"},
      {.name = "fraAccess", .kind = ControlKind::Frame, .label = "IP Address Connection Restrictions",
       .frame = {8, 186, 350, 70}},
      {.name = "lblAccess", .kind = ControlKind::Label,
       .label = "You can specify which IP addresses are allowed to connect to the SMTP service to send any email",
       .frame = {16, 202, 230, 44}, .container = "fraAccess"},
      {.name = "cmdSMTPAccessControl", .kind = ControlKind::Button, .label = "Access Control...",
       .frame = {252, 210, 96, 24}, .container = "fraAccess"},
      {.name = "fraBindings", .kind = ControlKind::Frame, .label = "Inbound IP Bindings", .frame = {8, 264, 350, 150}},
      {.name = "optButBind", .kind = ControlKind::Option, .frame = {16, 280, 330, 44},
       .items = {kBindAll, kBindSelected}, .buttons = {"optButBindAll", "optButBindSelected"},
       .container = "fraBindings"},
      {.name = "lstSMTPIP", .kind = ControlKind::List, .frame = {32, 328, 200, 80}, .checkBoxes = true,
       .container = "fraBindings"},
  };
  Control& txtSMTPPort = control("txtSMTPPort");
  Control& chkSSL = control("chkSSL");
  Control& chkAlternateListen = control("chkAlternateListen");
  Control& txtAlternatePort = control("txtAlternatePort");
  Control& chkSSLAlternate = control("chkSSLAlternate");
  Control& txtMaxReceiveThreads = control("txtMaxReceiveThreads");
  Control& txtMaxMessageSize = control("txtMaxMessageSize");
  Control& chkEnforceSize = control("chkEnforceSize");
  // Looks after the choice between all and selected addresses together with the list; the page
  // asks it to fill, show, follow and join, and doesn't read either control itself.
  BindingList bindings_;
};

}  // namespace

std::unique_ptr<PropertyPage> MakeInboundPage() { return std::make_unique<ppgInboundv2>(); }

}  // namespace zv::console::ext
