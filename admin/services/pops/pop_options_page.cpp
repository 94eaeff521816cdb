// The POP3 sheet's "General" page.
#include "admin/console/console_utilities.h"
#include "admin/services/frame/service_page.h"
#include "admin/services/pops/pop_pages.h"
#include "platform/console/ui.h"

namespace zv::console::ext {
namespace {

class ppgPOPOptionsv2 : public SettingsPage {
 public:
  ppgPOPOptionsv2()
      : SettingsPage("ppgPOPOptionsv2", kControls, "zvhelp.chm::/pop3options.htm", kPopRegistry, "ZVAdminPOPS",
                     popSchema()),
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
  }

  void Initialize(PageData& data) override {
    const char* step = "Could not set helpfile";
    try {
      Bind(data);
      restart_ = false;
      step = "Sockets";
      chkSSL.setVisible(true);
      chkAlternateSSL.setVisible(true);
      if (remote())
        for (const char* name : {"frmeAddressBinding", "optButBind", "lstPOPIP"}) control(name).setVisible(false);
      const ExtensionList extensions(settings(), TokenRule::Pop);
      chkNTLM.setChecked(extensions.Has("NTLM", server_));
      chkCRAM.setChecked(extensions.Has("CRAM-MD5", server_));
      step = "Could not get IP addresses";
      if (!bindings_.Fill(ui())) throw std::runtime_error("This machine's addresses cannot be listed.");
      step = "Could not read registry";
      const ServiceSettings& s = settings();
      chkEnableAPOP.setChecked(s.number("APOP Enabled", server_) == 1);
      txtPOPPort.setText(std::to_string(s.number("Listen Port", server_)));
      txtPOPThreads.setText(std::to_string(s.number("Maximum Recv Threads", server_)));
      txtAltChars.setText(s.text("Alternate @ characters", server_));
      bindings_.Show(s.text("Inbound Server Bindings", server_));
      chkAlternateListen.setChecked(s.number("Alternate Port Enabled", server_) == 1);
      followAlternate();
      txtAlternatePort.setText(std::to_string(s.number("Alternate Port", server_)));
      chkSSL.setChecked(s.number("Listen Port SSL Enabled", server_) == 1);
      chkAlternateSSL.setChecked(s.number("Alternate Port SSL Enabled", server_) == 1);
      loaded_ = true;
    } catch (const std::exception& e) {
      ui().MsgBox("Unable to load POP configuration:(" + ErrorNumber(e) + ")" + e.what() + ":" + step, MsgButtons::Ok,
                  MsgIcon::Error, "Error");
    }
  }

  void ApplyChanges() override {
    if (!settings_) return;
    const ServiceSettings& s = settings();
    try {
      if (!IsNumber(txtPOPPort.text()))
        return Refuse(txtPOPPort, "You need to enter a port number.", MsgIcon::Warning, "Warning!");
      if (ToLong(txtPOPPort.text()) == 0)
        return Refuse(txtPOPPort, "You need to enter a valid port number.", MsgIcon::Warning, "Warning!");
      if (chkAlternateListen.checked()) {
        if (!IsNumber(txtAlternatePort.text()))
          return Refuse(txtAlternatePort, "You need to enter an alternate port number.", MsgIcon::Warning,
                        "Warning!");
        if (ToLong(txtAlternatePort.text()) == 0)
          return Refuse(txtAlternatePort, "You need to enter a valid alternate port number.", MsgIcon::Warning,
                        "Warning!");
      }
      s.setNumber("APOP Enabled", chkEnableAPOP.checked() ? 1 : 0, server_);
      if (!remote()) s.setText("Inbound Server Bindings", bindings_.Joined(), server_);
      s.setNumber("Listen Port", ToLong(txtPOPPort.text()), server_);
      s.setNumber("Maximum Recv Threads", ToLong(txtPOPThreads.text()), server_);
      s.setText("Alternate @ characters", txtAltChars.text(), server_);
      const ExtensionList extensions(s, TokenRule::Pop);
      extensions.Set("NTLM", chkNTLM.checked(), server_);
      extensions.Set("CRAM-MD5", chkCRAM.checked(), server_);
      if (chkAlternateListen.checked()) {
        s.setNumber("Alternate Port Enabled", 1, server_);
        s.setNumber("Alternate Port", ToLong(TrimBlanks(txtAlternatePort.text())), server_);
      } else {
        s.setNumber("Alternate Port Enabled", 0, server_);
      }
      s.setNumber("Listen Port SSL Enabled", chkSSL.checked() ? 1 : 0, server_);
      s.setNumber("Alternate Port SSL Enabled", chkAlternateSSL.checked() ? 1 : 0, server_);
      RestartNotice(context_->POPDone,
                    "The changes you have made require a restart of the POP3 service before they become active.",
                    MsgIcon::Information, "Warning");
    } catch (const std::exception& e) {
      Plain(e.what());
    }
  }

 private:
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
       .items = {kBindAll, kBindSelected}, .container = "frmeAddressBinding"},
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
