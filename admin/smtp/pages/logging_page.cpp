// ppgLogging, the SMTP sheet's "Logging" page: the activity log, the debug
// log ("Debug Enabled" 1 in its own folder, 5 into the activity log) with
// their folders, and W3C logging, whose "Properties..." opens the W3C
// dialog of the service frame for "SMTP" (it writes its own values at OK).
// A change of the logs or their folders needs a restart.
#include "admin/console/console_utilities.h"
#include "admin/console/directory_dialog.h"
#include "admin/console/ui_messages.h"
#include "admin/services/frame/w3c_logging_dialog.h"
#include "admin/smtp/pages/smtp_page.h"
#include "common/settings/tables/smtp.h"

namespace zv::console::ext {
namespace {

// The only entry of the log type box. No row reads or stores the choice, so it has no effect on
// the settings saved here.
constexpr char kLogType[] = "W3C Extended Log File Format";

// The page is registered under "ppgLogging", which differs from the class name. Its check boxes
// depend on one another, and follow works out all the enabled states from the current ticks;
// handlers therefore call it after any click that matters instead of adjusting single controls.
class ppgSmtpLogging : public SmtpPage {
 public:
  ppgSmtpLogging()
      : SmtpPage("ppgLogging", kControls, "zvhelp.chm::/smtplogging.htm",
                 {.loading = {.text = "IMMCPropertyPage_Initialize:Logging:", .icon = MsgIcon::None,
                              .title = kSmtpLibrary},
                  .saving = {}}) {
    for (const char* box : {"chkActivityLog", "chkIncludeDebug", "chkDebugLog"})
      onClick(box, [this] {
        Changed(true);
        follow();
      });
    for (const char* box : {"txtActivityLogPath", "txtDebugLogPath"}) onChange(box, [this] { Changed(true); });
    // Switching W3C logging marks the page as changed but asks for no restart, so it is kept out
    // of the loop above.
    onClick("chkEnableSMTPLogging", [this] {
      Changed();
      follow();
    });
    onClick("cboSMTPLoggingType", [this] { Changed(); });
    onClick("cmdBrowseActivity", [this] { browse(txtActivityLogPath); });
    onClick("cmdBrowseDebug", [this] { browse(txtDebugLogPath); });
    // The binding is static, so it is built at the first click and reused. The registry is made
    // for each click and lives only until the dialog call returns. The page isn't marked as
    // changed, since the dialog saves for itself.
    onClick("cmdSMTPLogging", [this] {
      // What the W3C dialog reads and writes of the connector key.
      static const W3CBinding binding{"SMTP", &smtpSchema(), false, false, true};
      ServiceRegistry registry(kSmtpRegistry, MessagesOn(ui()), kSmtpLibrary);
      frmLogging::SetLogging(ui(), registry, binding, server_);
    });
    namespace sm = settings::smtp;
    Bind({
        {.load =
             [this] {
               // Hiding the buttons lasts, because follow changes only whether they are enabled.
               // On a remote server the folders can still be typed.
               if (remote()) {
                 cmdBrowseActivity.setVisible(false);
                 cmdBrowseDebug.setVisible(false);
               }
               // Clearing first keeps a repeated load from adding the entry twice, and the entry
               // has to be there before it can be selected.
               cboSMTPLoggingType.clearItems();
               cboSMTPLoggingType.addItem(kLogType);
               cboSMTPLoggingType.setListIndex(0);
             },
         .applies = false},
        {.control = "chkActivityLog", .setting = &sm::ActivityLogEnabled, .shown = Shown::Check},
        // 1 in its own folder, 5 into the activity log.
        {.load =
             [this] {
               // One number feeds two boxes: 5 ticks both, 1 ticks only chkDebugLog, and any other
               // value, such as 0 or 3, ticks neither.
               const int32_t debug = store().number(settings::smtp::DebugEnabled);
               chkDebugLog.setChecked(debug == 1 || debug == 5);
               chkIncludeDebug.setChecked(debug == 5);
             },
         .apply =
             [this] {
               // The order of the tests matters: with both boxes ticked, chkIncludeDebug wins and
               // 5 is written, which loads again as both ticked. Only chkDebugLog gives 1, neither
               // gives 0. An unexpected stored value such as 3 is thus replaced by 0 unless a box
               // is ticked.
               store().setNumber(settings::smtp::DebugEnabled,
                                 chkIncludeDebug.checked() ? 5 : chkDebugLog.checked() ? 1 : 0);
             }},
        {.control = "txtActivityLogPath", .setting = &sm::ActivityLogDirectory, .shown = Shown::Text},
        {.control = "txtDebugLogPath", .setting = &sm::DebugLogFileDirectory, .shown = Shown::Text},
        {.control = "chkEnableSMTPLogging", .setting = &sm::W3CLoggingEnabled, .shown = Shown::Check,
         .after = [this] { follow(); }},
        RestartRow(MsgIcon::Information),
    });
  }

 private:
  // Takes the box to fill, so both Browse buttons share it, and starts from the folder already
  // entered there.
  void browse(Control& path) {
    const std::string folder = frmDirSelection::SelectDir(ui(), path.text(), server_);
    // An empty result leaves the old path in place.
    if (folder.empty()) return;
    path.setText(folder);
    // The flag is set directly here, and only once the page is loaded, so that filling the boxes
    // can't ask for a restart.
    if (loaded_) restart_ = true;
  }

  // Runs as the .after of the chkEnableSMTPLogging row, the last one that loads a box, because it
  // needs all the ticks in place.
  void follow() {
    const bool activity = chkActivityLog.checked();
    Enable({&txtActivityLogPath, &control("lblActivityPath"), &cmdBrowseActivity, &chkIncludeDebug}, activity);
    const bool include = chkIncludeDebug.checked();
    // With debug output going into the activity log, a separate debug log is out of play. The box
    // is disabled but keeps its tick, so it comes back as it was when chkIncludeDebug is cleared.
    chkDebugLog.setEnabled(!include);
    // The debug folder needs both conditions: chkDebugLog ticked and chkIncludeDebug not. With
    // both ticked, the path, its label and its button are disabled.
    Enable({&txtDebugLogPath, &control("lblDebugPath"), &cmdBrowseDebug}, !include && chkDebugLog.checked());
    const bool w3c = chkEnableSMTPLogging.checked();
    Enable({&control("lblActiveLogType"), &cboSMTPLoggingType, &control("cmdSMTPLogging")}, w3c);
  }

  // chkDebugLog and its path sit in the activity frame, yet they don't depend on chkActivityLog:
  // follow ties them to the two debug boxes only. The frame ends at 178, and fraW3C begins at 186.
  static inline const std::vector<ControlSpec> kControls = {
      {.name = "fraActivity", .kind = ControlKind::Frame, .label = "Activity Logging", .frame = {8, 8, 350, 170}},
      {.name = "chkActivityLog", .kind = ControlKind::Check, .label = "Activity Log", .frame = {16, 24, 200, 20},
       .container = "fraActivity"},
      {.name = "lblActivityPath", .kind = ControlKind::Label, .label = "Path:", .frame = {16, 50, 40, 16},
       .container = "fraActivity"},
      {.name = "txtActivityLogPath", .kind = ControlKind::Text, .label = "Path:", .frame = {60, 48, 200, 20},
       .container = "fraActivity"},
      {.name = "cmdBrowseActivity", .kind = ControlKind::Button, .label = "Browse", .frame = {268, 46, 76, 24},
       .container = "fraActivity"},
      {.name = "chkIncludeDebug", .kind = ControlKind::Check, .label = "Include Debug information in Activity log",
       .frame = {16, 76, 320, 20}, .container = "fraActivity"},
      {.name = "chkDebugLog", .kind = ControlKind::Check, .label = "Debug Log", .frame = {16, 104, 200, 20},
       .container = "fraActivity"},
      {.name = "lblDebugPath", .kind = ControlKind::Label, .label = "Path:", .frame = {16, 130, 40, 16},
       .container = "fraActivity"},
      {.name = "txtDebugLogPath", .kind = ControlKind::Text, .label = "Path:", .frame = {60, 128, 200, 20},
       .container = "fraActivity"},
      {.name = "cmdBrowseDebug", .kind = ControlKind::Button, .label = "Browse", .frame = {268, 126, 76, 24},
       .container = "fraActivity"},
      {.name = "fraW3C", .kind = ControlKind::Frame, .frame = {8, 186, 350, 90}},
      {.name = "chkEnableSMTPLogging", .kind = ControlKind::Check, .label = "Enable logging",
       .frame = {16, 200, 200, 20}, .container = "fraW3C"},
      {.name = "lblActiveLogType", .kind = ControlKind::Label, .label = "Active Log Type:",
       .frame = {16, 226, 200, 16}, .container = "fraW3C"},
      {.name = "cboSMTPLoggingType", .kind = ControlKind::Combo, .label = "Active Log Type:",
       .frame = {16, 244, 240, 20}, .container = "fraW3C"},
      {.name = "cmdSMTPLogging", .kind = ControlKind::Button, .label = "Properties...", .frame = {264, 242, 80, 24},
       .container = "fraW3C"},
  };
  Control& chkActivityLog = control("chkActivityLog");
  Control& txtActivityLogPath = control("txtActivityLogPath");
  Control& cmdBrowseActivity = control("cmdBrowseActivity");
  Control& chkIncludeDebug = control("chkIncludeDebug");
  Control& chkDebugLog = control("chkDebugLog");
  Control& txtDebugLogPath = control("txtDebugLogPath");
  Control& cmdBrowseDebug = control("cmdBrowseDebug");
  Control& chkEnableSMTPLogging = control("chkEnableSMTPLogging");
  Control& cboSMTPLoggingType = control("cboSMTPLoggingType");
};

}  // namespace

// The class is local to this file, so this is the way to get the page; the caller owns the result.
std::unique_ptr<PropertyPage> MakeLoggingPage() { return std::make_unique<ppgSmtpLogging>(); }

}  // namespace zv::console::ext
