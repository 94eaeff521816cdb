// The IMAP sheet's "General" page.
#include "admin/services/frame/service_page.h"
#include "admin/services/imap/imap_pages.h"
#include "platform/console/ui.h"

namespace zv::console::ext {
namespace {

constexpr char kUnlimited[] = "Unlimited";
constexpr char kLimited[] = "Maximum concurrent connections:";

class ppgGeneralv2 : public SettingsPage {
 public:
  ppgGeneralv2()
      : SettingsPage("ppgGeneralv2", kControls, "zvhelp.chm::/imapoptions.htm", kServiceRegistry, "ZVAdminIMAP",
                     imapSchema()),
        bindings_(*this, "optButBind", "lstIP") {
    for (const char* box : {"txtPort", "txtAlternatePort", "txtMaxReceiveThreads", "txtIdleTimeOut"})
      onChange(box, [this] { Changed(true); });
    for (const char* box : {"chkSSL", "chkAlternateSSL", "chkNTLM", "chkCRAM"})
      onClick(box, [this] { Changed(true); });
    onClick("chkAlternateListen", [this] {
      Changed(false);
      followAlternate();
    });
    onClick("chkPublicFolders", [this] { Changed(false); });
    onClick("optConnections", [this] {
      Changed(false);
      txtMaxReceiveThreads.setEnabled(optConnections.listIndex() == 1);
    });
    onItemCheck("lstIP", [this] { Changed(true); });
    onClick("optButBind", [this] {
      Changed(true);
      bindings_.Follow();
    });
  }

  void Initialize(PageData& data) override {
    try {
      Bind(data);
      restart_ = false;
      const ServiceSettings& s = settings();
      if (remote())
        for (const char* name : {"frBinding", "optButBind", "lstIP"}) control(name).setVisible(false);
      txtMaxReceiveThreads.setText(std::to_string(s.number("Maximum Recv Threads", server_)));
      txtPort.setText(std::to_string(s.number("Listen Port", server_)));
      txtAlternatePort.setText(std::to_string(s.number("Alternate Port", server_)));
      chkAlternateListen.setChecked(s.number("Alternate Port Enabled", server_) == 1);
      followAlternate();
      chkSSL.setChecked(s.number("Listen Port SSL Enabled", server_) == 1);
      chkAlternateSSL.setChecked(s.number("Alternate Port SSL Enabled", server_) == 1);
      optConnections.setListIndex(s.number("Limit Receive Threads", server_) == 1 ? 1 : 0);
      txtMaxReceiveThreads.setEnabled(optConnections.listIndex() == 1);
      chkPublicFolders.setChecked(s.number("Public Folders Enabled", server_) == 1);
      const ExtensionList extensions(s, TokenRule::Imap);
      chkNTLM.setChecked(extensions.Has("NTLM", server_));
      chkCRAM.setChecked(extensions.Has("CRAM-MD5", server_));
      txtIdleTimeOut.setText(std::to_string(s.number("Idle Timeout", server_)));
      if (!bindings_.Fill(ui())) throw std::runtime_error("This machine's addresses cannot be listed.");
      bindings_.Show(s.text("Inbound Server Bindings", server_));
      loaded_ = true;
    } catch (const std::exception& e) {
      ui().MsgBox(std::string("Error loading IMAP properties:") + e.what(), MsgButtons::Ok, MsgIcon::Error, "Error");
    }
  }

  void ApplyChanges() override {
    if (!settings_) return;
    const ServiceSettings& s = settings();
    auto valid = [](const Control& box) { return IsNumber(box.text()) && ToLong(box.text()) != 0; };
    try {
      if (!valid(txtMaxReceiveThreads))
        return Refuse(txtMaxReceiveThreads, "You must enter a valid number of threads for the IMAP service.",
                      MsgIcon::Warning, "Warning");
      s.setNumber("Maximum Recv Threads", ToLong(txtMaxReceiveThreads.text()), server_);
      if (!valid(txtPort))
        return Refuse(txtPort, "You must enter a valid number for the IMAP service port.", MsgIcon::Warning,
                      "Warning");
      s.setNumber("Listen Port", ToLong(txtPort.text()), server_);
      if (chkAlternateListen.checked() && !valid(txtAlternatePort))
        return Refuse(txtAlternatePort, "You must enter a valid number for the alternate IMAP service port.",
                      MsgIcon::Warning, "Warning");
      s.setNumber("Alternate Port Enabled", chkAlternateListen.checked() ? 1 : 0, server_);
      s.setNumber("Alternate Port", ToLong(txtAlternatePort.text()), server_);
      s.setNumber("Limit Receive Threads", optConnections.listIndex() == 1 ? 1 : 0, server_);
      s.setNumber("Listen Port SSL Enabled", chkSSL.checked() ? 1 : 0, server_);
      s.setNumber("Alternate Port SSL Enabled", chkAlternateSSL.checked() ? 1 : 0, server_);
      s.setNumber("Public Folders Enabled", chkPublicFolders.checked() ? 1 : 0, server_);
      const ExtensionList extensions(s, TokenRule::Imap);
      extensions.Set("NTLM", chkNTLM.checked(), server_);
      extensions.Set("CRAM-MD5", chkCRAM.checked(), server_);
      s.setNumber("Idle Timeout", ToLong(txtIdleTimeOut.text()), server_);
      if (!remote()) s.setText("Inbound Server Bindings", bindings_.Joined(), server_);
      RestartNotice(context_->POPDone,
                    "The changes you have made require a restart of the IMAP service before they become active.",
                    MsgIcon::Information, "Warning");
    } catch (const std::exception& e) {
      ui().MsgBox(std::string("Error saving IMAP service properties: ") + e.what(), MsgButtons::Ok, MsgIcon::Error,
                  "Error");
    }
  }

 private:
  void followAlternate() {
    txtAlternatePort.setEnabled(chkAlternateListen.checked());
    chkAlternateSSL.setEnabled(chkAlternateListen.checked());
  }

  static inline const std::vector<ControlSpec> kControls = {
      {.name = "Frame1", .kind = ControlKind::Frame, .label = "Listening Port", .frame = {8, 8, 360, 76}},
      {.name = "Label16", .kind = ControlKind::Label, .label = "IMAP service listens on port:",
       .frame = {16, 26, 170, 16}, .container = "Frame1"},
      {.name = "txtPort", .kind = ControlKind::Text, .label = "IMAP service listens on port:",
       .frame = {190, 24, 60, 20}, .keys = KeyFilter::Digits, .container = "Frame1"},
      {.name = "chkSSL", .kind = ControlKind::Check, .label = "Requires SSL", .frame = {258, 24, 100, 20},
       .container = "Frame1"},
      {.name = "chkAlternateListen", .kind = ControlKind::Check, .label = "Also listen on alternate port:",
       .frame = {16, 52, 170, 20}, .container = "Frame1"},
      {.name = "txtAlternatePort", .kind = ControlKind::Text, .frame = {190, 52, 60, 20}, .keys = KeyFilter::Digits,
       .container = "Frame1"},
      {.name = "chkAlternateSSL", .kind = ControlKind::Check, .label = "Requires SSL", .frame = {258, 52, 100, 20},
       .container = "Frame1"},
      {.name = "Frame2", .kind = ControlKind::Frame, .label = "Client Connections", .frame = {8, 92, 360, 60}},
      {.name = "optConnections", .kind = ControlKind::Option, .frame = {16, 108, 200, 40},
       .items = {kUnlimited, kLimited}, .container = "Frame2"},
      {.name = "txtMaxReceiveThreads", .kind = ControlKind::Text, .label = kLimited, .frame = {230, 126, 50, 20},
       .maxLength = 3, .keys = KeyFilter::Digits, .container = "Frame2"},
      {.name = "Frame3", .kind = ControlKind::Frame, .label = "General", .frame = {8, 160, 360, 108}},
      {.name = "chkPublicFolders", .kind = ControlKind::Check, .label = "Enable public folders",
       .frame = {16, 176, 300, 20}, .container = "Frame3"},
      {.name = "chkNTLM", .kind = ControlKind::Check, .label = "Enable NTLM authentication",
       .frame = {16, 198, 300, 20}, .container = "Frame3"},
      {.name = "chkCRAM", .kind = ControlKind::Check, .label = "Enable CRAM-MD5 authentication",
       .frame = {16, 220, 300, 20}, .container = "Frame3"},
      {.name = "Label1", .kind = ControlKind::Label, .label = "Timeout for idle connections (seconds):",
       .frame = {16, 244, 220, 16}, .container = "Frame3"},
      {.name = "txtIdleTimeOut", .kind = ControlKind::Text, .label = "Timeout for idle connections (seconds):",
       .frame = {240, 242, 70, 20}, .keys = KeyFilter::Digits, .container = "Frame3"},
      {.name = "frBinding", .kind = ControlKind::Frame, .label = "Inbound IP Bindings", .frame = {8, 276, 360, 150}},
      {.name = "optButBind", .kind = ControlKind::Option, .frame = {16, 292, 340, 44},
       .items = {kBindAll, kBindSelected}, .container = "frBinding"},
      {.name = "lstIP", .kind = ControlKind::List, .frame = {32, 340, 200, 80}, .checkBoxes = true,
       .container = "frBinding"},
  };
  Control& txtPort = control("txtPort");
  Control& chkSSL = control("chkSSL");
  Control& chkAlternateListen = control("chkAlternateListen");
  Control& txtAlternatePort = control("txtAlternatePort");
  Control& chkAlternateSSL = control("chkAlternateSSL");
  Control& optConnections = control("optConnections");
  Control& txtMaxReceiveThreads = control("txtMaxReceiveThreads");
  Control& chkPublicFolders = control("chkPublicFolders");
  Control& chkNTLM = control("chkNTLM");
  Control& chkCRAM = control("chkCRAM");
  Control& txtIdleTimeOut = control("txtIdleTimeOut");
  BindingList bindings_;
};

}  // namespace

std::unique_ptr<PropertyPage> MakeImapGeneralPage() { return std::make_unique<ppgGeneralv2>(); }

}  // namespace zv::console::ext
