// The HTTPMail sheet's "General" page.
#include "admin/console/console_utilities.h"
#include "admin/services/frame/service_page.h"
#include "admin/services/httpmail/httpmail_pages.h"
#include "common/settings/tables/httpmail.h"
#include "platform/console/ui.h"

namespace zv::console::ext {
namespace {

// Edits the HTTPMail settings by a table of rows given to Bind, each tying a control to a setting
// or supplying load and apply steps of its own. Handlers report edits through Changed, with true
// for the port and the bindings and false for the rest. BindingList turns the stored address text
// into checked list entries and back. For a remote server its controls are hidden and its row is
// skipped, so the stored bindings stay as they are.
class ppgHTTPMailOptions : public SettingsPage {
 public:
  ppgHTTPMailOptions()
      : SettingsPage("ppgHTTPMailOptions", kControls, "zvhelp.chm::/httpmailoptions.htm", kServiceRegistry,
                     "ZVAdminHTTPMail", httpMailSchema(),
                     {.loading = {.text = "IMMCPropertyPage_Initialize:General:"},
                      .saving = PlainError("ZVAdminHTTPMail")}),
        bindings_(*this, "optBind", "lstHTTPMailIP") {
    onChange("txtHTTPMailPort", [this] { Changed(true); });
    onChange("txtHTTPMailTimeout", [this] { Changed(false); });
    onClick("chkPublicFolders", [this] { Changed(false); });
    onItemCheck("lstHTTPMailIP", [this] { Changed(true); });
    onClick("optBind", [this] {
      Changed(true);
      bindings_.Follow();
    });
    namespace http = settings::httpmail;
    // The notice row stands last so that it follows the writes of the rows above it. A row with
    // .applies false takes part only in loading, one with .loads false only in applying.
    Bind({
        {.load =
             [this] {
               // Loading clears the flag, so a page that is loaded again can show the notice once
               // more.
               noticeShown_ = false;
               IsTabKeyPressed();
               // The list can only be filled with the addresses of the machine the console runs
               // on, which mean nothing for another server. The .when of the bindings row below
               // makes the same test; the two have to agree, or a hidden list would be written.
               if (remote())
                 for (const char* name : {"optBind", "lstHTTPMailIP"}) control(name).setVisible(false);
             },
         .applies = false},
        {.control = "txtHTTPMailTimeout", .setting = &http::CommandTimeout, .shown = Shown::Number},
        {.control = "txtHTTPMailPort", .setting = &http::ListenPort, .shown = Shown::Number, .trimmed = true},
        {.control = "chkPublicFolders", .setting = &http::PublicFoldersEnabled, .shown = Shown::Check},
        {.load =
             [this] {
               // The list is filled before Show, because the stored bindings can only be marked on
               // entries that are there. If the addresses cannot be listed, the exception leaves
               // the step before Show runs.
               if (!bindings_.Fill(ui())) throw std::runtime_error("This machine's addresses cannot be listed.");
               bindings_.Show(settings().text(http::InboundServerBindings, server_));
             },
         .apply = [this] { settings().setText(http::InboundServerBindings, bindings_.Joined(), server_); },
         .when = [this] { return !remote(); }},
        {.apply =
             [this] {
               RestartNotice(
                   noticeShown_,
                   "The changes you have made require a restart of the HTTPMail service before they become active.",
                   MsgIcon::Information, "Warning");
             },
         .loads = false},
    });
  }

 private:
  // The names are the keys that the handlers, the Bind rows and control() use, so a rename here
  // must be made there too. A frame is left, top, width and height in page coordinates, even
  // inside a container: Frame2 runs from 160 to 310, and its list from 224 to 304 lies within it.
  static inline const std::vector<ControlSpec> kControls = {
      {.name = "lblPort", .kind = ControlKind::Label, .label = "HTTPMail Port:", .frame = {8, 10, 110, 16}},
      {.name = "txtHTTPMailPort", .kind = ControlKind::Text, .label = "HTTPMail Port:", .frame = {122, 8, 60, 20},
       .keys = KeyFilter::Digits},
      {.name = "lblTimeout", .kind = ControlKind::Label, .label = "Session timeout:", .frame = {8, 36, 110, 16}},
      {.name = "txtHTTPMailTimeout", .kind = ControlKind::Text, .label = "Session timeout:",
       .frame = {122, 34, 60, 20}, .keys = KeyFilter::Digits},
      {.name = "lblSeconds", .kind = ControlKind::Label, .label = "seconds", .frame = {188, 36, 60, 16}},
      {.name = "Frame1", .kind = ControlKind::Frame, .frame = {8, 62, 360, 90}},
      {.name = "chkPublicFolders", .kind = ControlKind::Check, .label = "Enable public folders for post offices",
       .frame = {16, 72, 300, 20}, .container = "Frame1"},
      {.name = "Label1", .kind = ControlKind::Label,
       .label = "To enable public folder support for a post office, a user must create a folder called \"Public\" "
                "from within Microsoft Outlook Express or Microsoft Outlook.",
       .frame = {16, 96, 340, 48}, .container = "Frame1"},
      {.name = "Frame2", .kind = ControlKind::Frame, .label = "IP Binding", .frame = {8, 160, 360, 150}},
      {.name = "optBind", .kind = ControlKind::Option, .frame = {16, 176, 340, 44}, .items = {kBindAll, kBindSelected},
       .buttons = {"optBindAll", "optBindSelected"}, .container = "Frame2"},
      {.name = "lstHTTPMailIP", .kind = ControlKind::List, .frame = {32, 224, 200, 80}, .checkBoxes = true,
       .container = "Frame2"},
  };
  Control& txtHTTPMailPort = control("txtHTTPMailPort");
  Control& txtHTTPMailTimeout = control("txtHTTPMailTimeout");
  Control& chkPublicFolders = control("chkPublicFolders");
  // Built after the base class, whose controls it looks up by the two names it is given.
  BindingList bindings_;
  bool noticeShown_ = false;
};

}  // namespace

// The page class is local to this file, so other code gets a page only here, as a PropertyPage
// that the caller owns.
std::unique_ptr<PropertyPage> MakeHttpMailOptionsPage() { return std::make_unique<ppgHTTPMailOptions>(); }

}  // namespace zv::console::ext
