// The IMAP sheet's "General" page.
#include "admin/services/frame/service_page.h"
#include "admin/services/imap/imap_pages.h"
#include "common/settings/tables/imap.h"
#include "platform/console/ui.h"

namespace zv::console::ext {
namespace {

// Edits the IMAP settings through one ordered table of rows, which loads controls, checks them and
// writes them back. Click handlers keep dependent boxes enabled or greyed, and the same follow
// methods run from the rows. Two AUTH tokens share one setting, and the address list goes through
// BindingList. The two texts here are the choices of optConnections; their order in its items
// fixes what is stored, 0 for this one and 1 for the next.
constexpr char kUnlimited[] = "Unlimited";
// Serves also as the label of txtMaxReceiveThreads, the box this choice enables.
constexpr char kLimited[] = "Maximum concurrent connections:";

// A number of the IMAP page: a number other than 0.
bool valid(const Control& box) { return IsNumber(box.text()) && ToLong(box.text()) != 0; }

// Row order matters here, since a check that fails stops Apply where it stands. Settings are
// reached through server_, and the lambdas read it when they run, not when the page is built.
class ppgGeneralv2 : public SettingsPage {
 public:
  ppgGeneralv2()
      : SettingsPage("ppgGeneralv2", kControls, "zvhelp.chm::/imapoptions.htm", kServiceRegistry, "ZVAdminIMAP",
                     imapSchema(),
                     {.loading = {.text = "Error loading IMAP properties:"},
                      .saving = {.text = "Error saving IMAP service properties: "}}),
        bindings_(*this, "optButBind", "lstIP") {
    // A change to a port, the thread bound or the idle time-out is reported with true, the value
    // that calls for the restart notice.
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
      followConnections();
    });
    onItemCheck("lstIP", [this] { Changed(true); });
    // The change is reported first, then the address list follows the new choice.
    onClick("optButBind", [this] {
      Changed(true);
      bindings_.Follow();
    });
    namespace imap = settings::imap;
    // Rows are applied from top to bottom. With 20 threads and port 0, the 20 is written, then
    // valid refuses the port and the rows after it are not reached. The alternate port is checked
    // on the row of its check box, so the box is not stored as on beside an unusable port; with
    // the box clear, .when skips that check. For optConnections a stored value other than 0 or 1
    // counts as 0, "Unlimited".
    Bind({
        {.load = [this] { hideBindingsOfRemote(); }, .applies = false},
        {.control = "txtMaxReceiveThreads", .setting = &imap::MaximumRecvThreads, .shown = Shown::Number,
         .checks = {{.passes = valid, .message = "You must enter a valid number of threads for the IMAP service."}}},
        {.control = "txtPort", .setting = &imap::ListenPort, .shown = Shown::Number,
         .checks = {{.passes = valid, .message = "You must enter a valid number for the IMAP service port."}}},
        {.control = "chkAlternateListen", .setting = &imap::AlternatePortEnabled, .shown = Shown::Check,
         .checks = {{.passes = valid, .message = "You must enter a valid number for the alternate IMAP service port.",
                     .control = "txtAlternatePort", .when = [this] { return chkAlternateListen.checked(); }}},
         .after = [this] { followAlternate(); }},
        {.control = "txtAlternatePort", .setting = &imap::AlternatePort, .shown = Shown::Number},
        {.control = "optConnections", .setting = &imap::LimitReceiveThreads, .shown = Shown::Option,
         .values = {0, 1}, .otherwise = 0, .after = [this] { followConnections(); }},
        {.control = "chkSSL", .setting = &imap::ListenPortSSLEnabled, .shown = Shown::Check},
        {.control = "chkAlternateSSL", .setting = &imap::AlternatePortSSLEnabled, .shown = Shown::Check},
        {.control = "chkPublicFolders", .setting = &imap::PublicFoldersEnabled, .shown = Shown::Check},
        token("chkNTLM", "NTLM"),
        token("chkCRAM", "CRAM-MD5"),
        {.control = "txtIdleTimeOut", .setting = &imap::IdleTimeout, .shown = Shown::Number},
        {.load =
             [this] {
               // Fill has to come first, as Show marks entries already in the list. A failure to
               // list the addresses is thrown, so Show does not run on an unfilled list.
               if (!bindings_.Fill(ui())) throw std::runtime_error("This machine's addresses cannot be listed.");
               bindings_.Show(settings().text(imap::InboundServerBindings, server_));
             },
         .apply = [this] { settings().setText(imap::InboundServerBindings, bindings_.Joined(), server_); },
         .when = [this] { return !remote(); }},
        {.apply =
             [this] {
               // The flag belongs to the sheet's context and not to this page, so it outlasts a
               // reload of the page. The row stands last so that the notice comes after the
               // settings are written.
               RestartNotice(
                   context_->POPDone,
                   "The changes you have made require a restart of the IMAP service before they become active.",
                   MsgIcon::Information, "Warning");
             },
         .loads = false},
    });
  }

 private:
  // An AUTH= token of "Extensions" as a check box.
  BoundRow token(const char* box, const char* mechanism) {
    // The lambdas keep the two pointers and not copies of the text, so callers must pass strings
    // that outlive the page, as the literals in Bind do.
    return {.load = [this, box, mechanism] {
              control(box).setChecked(ExtensionList(settings(), TokenRule::Imap, settings::imap::Extensions)
                                          .Has(mechanism, server_));
            },
            .apply = [this, box, mechanism] {
              // Both tokens live in the one "Extensions" setting. Each row makes its ExtensionList
              // when it runs, so the CRAM-MD5 row does not work from an object made before the
              // NTLM row wrote its change.
              ExtensionList(settings(), TokenRule::Imap, settings::imap::Extensions)
                  .Set(mechanism, control(box).checked(), server_);
            }};
  }
  // The list can only offer this machine's addresses. The frame is hidden along with the two
  // controls inside it, so no empty box remains.
  void hideBindingsOfRemote() {
    if (remote())
      for (const char* name : {"frBinding", "optButBind", "lstIP"}) control(name).setVisible(false);
  }
  // Only the enabled state changes. A port typed earlier stays in the greyed box, and its row
  // still writes it, so it is there again when the alternate port is switched back on.
  void followAlternate() {
    txtAlternatePort.setEnabled(chkAlternateListen.checked());
    chkAlternateSSL.setEnabled(chkAlternateListen.checked());
  }
  // Index 1 is kLimited, the second item of optConnections. With any other index the thread box is
  // greyed but keeps its number.
  void followConnections() { txtMaxReceiveThreads.setEnabled(optConnections.listIndex() == 1); }

  // Names are looked up as strings by the constructor and the members below, so they must match
  // exactly. The order of the items in optConnections is also a stored value and must not be
  // swapped. The thread box takes three characters, digits only when typed, so 999 is the most
  // that can be entered there. Frames use page coordinates: frBinding spans 276 to 426 and lstIP
  // inside it 340 to 420.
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
       .items = {kBindAll, kBindSelected}, .buttons = {"optButBindAll", "optButBindSelected"}, .container = "frBinding"},
      {.name = "lstIP", .kind = ControlKind::List, .frame = {32, 340, 200, 80}, .checkBoxes = true,
       .container = "frBinding"},
  };
  Control& txtPort = control("txtPort");
  Control& chkSSL = control("chkSSL");
  // A reference bound by name while the page is built. The base class must already have made its
  // controls from kControls, which holds because bases are constructed before members.
  Control& chkAlternateListen = control("chkAlternateListen");
  Control& txtAlternatePort = control("txtAlternatePort");
  Control& chkAlternateSSL = control("chkAlternateSSL");
  Control& optConnections = control("optConnections");
  Control& txtMaxReceiveThreads = control("txtMaxReceiveThreads");
  Control& chkPublicFolders = control("chkPublicFolders");
  Control& chkNTLM = control("chkNTLM");
  Control& chkCRAM = control("chkCRAM");
  Control& txtIdleTimeOut = control("txtIdleTimeOut");
  // Finds its option and list by the names given in the constructor, and is the only link between
  // those two controls and the InboundServerBindings text.
  BindingList bindings_;
};

}  // namespace

// Gives the sheet a page as its base type; ppgGeneralv2 itself cannot be named outside this file.
std::unique_ptr<PropertyPage> MakeImapGeneralPage() { return std::make_unique<ppgGeneralv2>(); }

}  // namespace zv::console::ext
