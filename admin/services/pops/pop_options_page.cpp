// The POP3 sheet's "General" page.
#include "admin/console/console_utilities.h"
#include "admin/services/frame/service_page.h"
#include "admin/services/pops/pop_pages.h"
#include "common/settings/tables/pop.h"
#include "platform/console/ui.h"

namespace zv::console::ext {
namespace {

bool isNumber(const Control& box) { return IsNumber(box.text()); }
bool isNotZero(const Control& box) { return ToLong(box.text()) != 0; }

class ppgPOPOptionsv2 : public SettingsPage {
 public:
  ppgPOPOptionsv2()
      : SettingsPage("ppgPOPOptionsv2", kControls, "zvhelp.chm::/pop3options.htm", kPopRegistry, "ZVAdminPOPS",
                     popSchema(),
                     {.loading = {.text = "Unable to load POP configuration:", .numbered = true,
                                  .step = "Could not set helpfile"},
                      .saving = PlainError("ZVAdminPOPS")}),
        bindings_(*this, "optButBind", "lstPOPIP") {
    onClick("chkAlternateListen", [this] {
      Changed(true);
      followAlternate();
    });
    for (const char* box : {"chkSSL", "chkAlternateSSL", "chkNTLM", "chkCRAM"})
      onClick(box, [this] { Changed(true); });
    onClick("chkEnableAPOP", [this] { Changed(false); });
    for (const char* box : {"txtPOPPort", "txtAlternatePort", "txtPOPThreads"})
      onChange(box, [this] { Changed(true); });
    onChange("txtAltChars", [this] { Changed(false); });
    onItemCheck("lstPOPIP", [this] { Changed(true); });
    onClick("optButBind", [this] {
      Changed(true);
      bindings_.Follow();
    });
    onClick("cmdPOPAccessControl", [this] { frmAccessControl::SetAccess(ui(), settings(), "POP", server_); });
    namespace pop = settings::pop;
    auto alternate = [this] { return chkAlternateListen.checked(); };
    Bind({
        {.load = [this] { showSockets(); }, .step = "Sockets", .applies = false},
        {.load =
             [this] {
               if (!bindings_.Fill(ui())) throw std::runtime_error("This machine's addresses cannot be listed.");
             },
         .step = "Could not get IP addresses", .applies = false},
        {.control = "txtPOPPort",
         .checks = {{.passes = isNumber, .message = "You need to enter a port number.", .title = "Warning!"},
                    {.passes = isNotZero, .message = "You need to enter a valid port number.", .title = "Warning!"}},
         .loads = false},
        {.control = "txtAlternatePort",
         .checks = {{.passes = isNumber, .message = "You need to enter an alternate port number.",
                     .title = "Warning!", .when = alternate},
                    {.passes = isNotZero, .message = "You need to enter a valid alternate port number.",
                     .title = "Warning!", .when = alternate}},
         .loads = false},
        {.control = "chkEnableAPOP", .setting = &pop::APOPEnabled, .shown = Shown::Check,
         .step = "Could not read registry"},
        {.load = [this] { bindings_.Show(settings().text(pop::InboundServerBindings, server_)); },
         .apply = [this] { settings().setText(pop::InboundServerBindings, bindings_.Joined(), server_); },
         .when = [this] { return !remote(); }},
        {.control = "txtPOPPort", .setting = &pop::ListenPort, .shown = Shown::Number},
        {.control = "txtPOPThreads", .setting = &pop::MaximumRecvThreads, .shown = Shown::Number},
        {.control = "txtAltChars", .setting = &pop::AlternateAtCharacters, .shown = Shown::Text},
        token("chkNTLM", "NTLM"),
        token("chkCRAM", "CRAM-MD5"),
        {.control = "chkAlternateListen", .setting = &pop::AlternatePortEnabled, .shown = Shown::Check,
         .after = [this] { followAlternate(); }},
        {.control = "txtAlternatePort", .setting = &pop::AlternatePort, .shown = Shown::Number, .when = alternate,
         .trimmed = true},
        {.control = "chkSSL", .setting = &pop::ListenPortSSLEnabled, .shown = Shown::Check},
        {.control = "chkAlternateSSL", .setting = &pop::AlternatePortSSLEnabled, .shown = Shown::Check},
        {.apply =
             [this] {
               RestartNotice(
                   context_->POPDone,
                   "The changes you have made require a restart of the POP3 service before they become active.",
                   MsgIcon::Information, "Warning");
             },
         .loads = false},
    });
  }

 private:
  // A token of "Extensions" as a check box.
  BoundRow token(const char* box, const char* name) {
    return {.load = [this, box, name] {
              control(box).setChecked(ExtensionList(settings(), TokenRule::Pop, settings::pop::Extensions)
                                          .Has(name, server_));
            },
            .apply = [this, box, name] {
              ExtensionList(settings(), TokenRule::Pop, settings::pop::Extensions)
                  .Set(name, control(box).checked(), server_);
            }};
  }
  void showSockets() {
    chkSSL.setVisible(true);
    chkAlternateSSL.setVisible(true);
    if (remote())
      for (const char* name : {"frmeAddressBinding", "optButBind", "lstPOPIP"}) control(name).setVisible(false);
  }
  void followAlternate() {
    txtAlternatePort.setEnabled(chkAlternateListen.checked());
    chkAlternateSSL.setEnabled(chkAlternateListen.checked());
  }

  static inline const std::vector<ControlSpec> kControls = {
      {.name = "Frame1", .kind = ControlKind::Frame, .label = "General Settings", .frame = {8, 8, 360, 230}},
      {.name = "lblPOPThreads", .kind = ControlKind::Label, .label = "Maximum concurrent connections:",
       .frame = {16, 28, 200, 16}, .container = "Frame1"},
      {.name = "txtPOPThreads", .kind = ControlKind::Text, .label = "Maximum concurrent connections:",
       .frame = {260, 26, 60, 20}, .keys = KeyFilter::Digits, .container = "Frame1"},
      {.name = "lblAltChars", .kind = ControlKind::Label, .label = "Alternate @ characters for username:",
       .frame = {16, 54, 200, 16}, .container = "Frame1"},
      {.name = "txtAltChars", .kind = ControlKind::Text, .label = "Alternate @ characters for username:",
       .frame = {260, 52, 60, 20}, .container = "Frame1"},
      {.name = "lblPOPPort", .kind = ControlKind::Label, .label = "POP Port:", .frame = {16, 80, 100, 16},
       .container = "Frame1"},
      {.name = "txtPOPPort", .kind = ControlKind::Text, .label = "POP Port:", .frame = {120, 78, 60, 20},
       .keys = KeyFilter::Digits, .container = "Frame1"},
      {.name = "chkSSL", .kind = ControlKind::Check, .label = "Requires SSL", .frame = {200, 78, 120, 20},
       .visible = false, .container = "Frame1"},
      {.name = "chkAlternateListen", .kind = ControlKind::Check, .label = "Also listen on alternate port",
       .frame = {16, 104, 180, 20}, .container = "Frame1"},
      {.name = "txtAlternatePort", .kind = ControlKind::Text, .frame = {200, 104, 60, 20}, .keys = KeyFilter::Digits,
       .container = "Frame1"},
      {.name = "chkAlternateSSL", .kind = ControlKind::Check, .label = "Requires SSL", .frame = {268, 104, 90, 20},
       .visible = false, .container = "Frame1"},
      {.name = "chkEnableAPOP", .kind = ControlKind::Check, .label = "Enable APOP authentication",
       .frame = {16, 132, 300, 20}, .container = "Frame1"},
      {.name = "chkNTLM", .kind = ControlKind::Check, .label = "Enable NTLM authentication",
       .frame = {16, 156, 300, 20}, .container = "Frame1"},
      {.name = "chkCRAM", .kind = ControlKind::Check, .label = "Enable CRAM-MD5 authentication",
       .frame = {16, 180, 300, 20}, .container = "Frame1"},
      {.name = "Frame4", .kind = ControlKind::Frame, .label = "IP Address Connection Restrictions",
       .frame = {8, 246, 360, 70}},
      {.name = "lblRestrictions", .kind = ControlKind::Label,
       .label = "You can specify which IP addresses are allowed to connect to the POP service to send any email",
       .frame = {16, 264, 240, 40}, .container = "Frame4"},
      {.name = "cmdPOPAccessControl", .kind = ControlKind::Button, .label = "Access Control...",
       .frame = {264, 270, 96, 24}, .container = "Frame4"},
      {.name = "frmeAddressBinding", .kind = ControlKind::Frame, .label = "Inbound IP Bindings",
       .frame = {8, 324, 360, 150}},
      {.name = "optButBind", .kind = ControlKind::Option, .frame = {16, 340, 340, 44},
       .items = {kBindAll, kBindSelected}, .buttons = {"optButBindAll", "optButBindSelected"},
       .container = "frmeAddressBinding"},
      {.name = "lstPOPIP", .kind = ControlKind::List, .frame = {32, 388, 200, 80}, .checkBoxes = true,
       .container = "frmeAddressBinding"},
  };
  Control& txtPOPThreads = control("txtPOPThreads");
  Control& txtAltChars = control("txtAltChars");
  Control& txtPOPPort = control("txtPOPPort");
  Control& chkSSL = control("chkSSL");
  Control& chkAlternateListen = control("chkAlternateListen");
  Control& txtAlternatePort = control("txtAlternatePort");
  Control& chkAlternateSSL = control("chkAlternateSSL");
  Control& chkEnableAPOP = control("chkEnableAPOP");
  Control& chkNTLM = control("chkNTLM");
  Control& chkCRAM = control("chkCRAM");
  BindingList bindings_;
};

}  // namespace

std::unique_ptr<PropertyPage> MakePopOptionsPage() { return std::make_unique<ppgPOPOptionsv2>(); }

}  // namespace zv::console::ext
