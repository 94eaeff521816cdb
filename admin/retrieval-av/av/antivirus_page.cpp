// ppgAV, the antivirus row's "General" page, and its "Options" dialog
// (frmAVHandling).
#include <cctype>

#include "admin/console/console_utilities.h"
#include "admin/console/directory_dialog.h"
#include "admin/retrieval-av/av/av_test.h"
#include "admin/retrieval-av/av/filter_page.h"
#include "platform/console/ui.h"
#include "platform/registry.h"

namespace zv::console::ext {
namespace {

// Shows this machine's anti-virus presets, lets them be enabled, edited and tested, and saves them
// together with the activity log settings. Loading copies the configuration into presets_, clicks
// and the options dialog change only those copies, and applying the page writes them back. The
// dialog works on a further copy in AVOptions, which reaches the preset only after OK. For a
// remote host presets_ stays empty, so only the activity log settings can be changed there.
// selectPreset is the central step: it records the current preset and sets the controls that
// depend on it.
constexpr char kRemoteNote[] =
    "The anti-virus presets of a remote server are configured on that server: they cannot be listed, changed or "
    "tested from this machine.";
constexpr char kHelpTopic[] = "zvhelp.chm::/antivirusfiltering.htm";
// Ends in an open query value, to which selectPreset appends the encoded name of the preset.
constexpr char kHelpAddress[] = "/help/antivirusfiltering.htm?av=";

// Percent-encodes the bytes that are not letters, digits or one of - _ . ~ so that a preset name
// can stand in a query. A space, byte 0x20, has the halves 2 and 0 and becomes %20, so "A B" gives
// "A%20B". The unsigned char matters: a negative value would be invalid for isalnum and would
// index outside hex after the shift.
std::string urlEncoded(const std::string& text) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

namespace filter = settings::content_filter;

// The page's working copy of one preset. programName and programInfo are only shown; storePresets
// writes back the other values under name, which is also the key of the preset's row in the list.
struct AVPreset {
  std::string name;  // the subkey
  std::string programName, programInfo;
  // 1 means enabled; other values are shown as Disabled. A click on the check box stores 1 or 0.
  int32_t status = 0;
  std::string agent, parameters, message;
  int32_t exitCodeEnabled = 0;
  std::string exitCodes;
  int32_t inclusive = 0;
  std::string scratch;
  int32_t sendReturnNotification = 0;
  std::string notificationAddress;
  int32_t messageHandling = 0;
};

// ---- frmAVHandling.

struct AVOptions {
  // key is the preset's subkey, used to find its defaults. tempDir has no control in the dialog
  // and passes through unchanged.
  std::string key, path, tempDir, message, commandLine, host;
  int32_t returnCode = 0;      // Exit Code Enabled
  std::string returnCodes;     // Exit Codes
  int32_t returnCodeType = 0;  // Exit Codes Error Inclusive
};

// All in lower case, because ok() lowers the command line before it looks for them.
const char* const kDeleteSwitches[] = {"/delete", "-delete", "/remove", "-remove", "/del", "-del"};

// Edits the AVOptions it was given, but writes to them only in ok(), so leaving by Cancel changes
// nothing. Both constructor arguments are kept as references and must outlive the form. Call
// fill() before showing it, since that loads the combo's items and the current values.
class frmAVHandling : public Form {
 public:
  frmAVHandling(const FilterConfig& config, AVOptions& options)
      : Form("frmAVHandling", "Options", kControls), config_(config), options_(options) {
    onClick("optDetection", [this] { follow(); });
    // A cancelled choice comes back empty and leaves the typed path alone; an exception from the
    // chooser has the same effect.
    onClick("cmdFindFile", [this] {
      try {
        FileChoice choice;
        choice.filter = "Application|*.exe;*.com";
        choice.initial = txtAVPath.text();
        const std::string chosen = ui().ChooseFile(choice);
        if (!chosen.empty()) txtAVPath.setText(chosen);
      } catch (const std::exception&) {
      }
    });
    onClick("cmdDefault", [this] { defaults(); });
    onClick("cmdOK", [this] { ok(); });
    onClick("cmdCancel", [this] { Unload(); });
  }

  // Clears the combo first, so a second call does not double its items. Their order carries
  // meaning: index 0 stands for a stored value of 0, index 1 for the others, as in typeIndex.
  void Load() override {
    cboReturnCode.clearItems();
    cboReturnCode.addItem("Any return code not in list");
    cboReturnCode.addItem("Match a return code");
    cboReturnCode.setListIndex(0);
  }

  // The items must exist before an index can be set, hence Load() first. An Exit Code Enabled
  // value other than 1 selects the command line method, so a stored 2 would be saved as 0 after
  // OK.
  void fill() {
    Load();
    if (IsRemoteHost(options_.host)) cmdFindFile.setVisible(false);
    txtAVPath.setText(options_.path);
    txtCommandLine.setText(options_.commandLine);
    txtMessage.setText(options_.message);
    optDetection.setListIndex(options_.returnCode == 1 ? 1 : 0);
    follow();
    cboReturnCode.setListIndex(typeIndex(options_.returnCodeType));
    txtReturnCodes.setText(options_.returnCodes);
  }

  bool accepted() const { return accepted_; }

 private:
  // The plug-in takes any inclusive value but 0 as "Match a return code".
  static int typeIndex(int32_t type) { return type == 0 ? 0 : 1; }

  // The code list and its check apply only to the return code method, index 1. Disabling them
  // keeps their contents, and ok() still saves them.
  void follow() {
    const bool byCode = optDetection.listIndex() == 1;
    txtReturnCodes.setEnabled(byCode);
    cboReturnCode.setEnabled(byCode);
  }

  // Fills the boxes from the Default subkey below the preset's own. The replacement message is
  // left as it is, and nothing is stored until OK.
  void defaults() {
    const std::string subkey = options_.key + "\\Default";
    txtAVPath.setText(config_.text(subkey, filter::AntivirusAgent, options_.host));
    txtCommandLine.setText(config_.text(subkey, filter::AntivirusParameters, options_.host));
    txtReturnCodes.setText(config_.text(subkey, filter::ExitCodes, options_.host));
    optDetection.setListIndex(config_.number(subkey, filter::ExitCodeEnabled, options_.host) == 1 ? 1 : 0);
    follow();
    // The preset's own check, not its default's.
    cboReturnCode.setListIndex(typeIndex(config_.number(options_.key, filter::ExitCodesErrorInclusive, options_.host)));
  }

  // Warns when return codes are to be checked while the command line seems to delete files. An
  // answer other than Yes returns before anything is written, leaving the dialog open with its
  // values.
  void ok() {
    if (optDetection.listIndex() == 1) {
      std::string lower = txtCommandLine.text();
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      bool deletes = false;
      // Looks for the words anywhere in the lowered text, not for whole arguments: "/S /DEL"
      // becomes "/s /del" and matches "/del".
      for (const char* word : kDeleteSwitches) deletes = deletes || lower.find(word) != std::string::npos;
      if (deletes && ui().MsgBox("You command line options appear to delete infected attachments. \nThis may not "
                                 "work since you are checking the return code. Do you wish to continue?",
                                 MsgButtons::YesNo, MsgIcon::Question, "Warning") != MsgAnswer::Yes)
        return;
    }
    options_.path = txtAVPath.text();
    options_.message = txtMessage.text();
    options_.commandLine = txtCommandLine.text();
    options_.returnCode = optDetection.listIndex() == 1 ? 1 : 0;
    options_.returnCodes = txtReturnCodes.text();
    // A combo without a selection has a negative index, which is stored as 0, the "not in list"
    // check.
    options_.returnCodeType = cboReturnCode.listIndex() < 0 ? 0 : cboReturnCode.listIndex();
    // Set only once the values are copied, as GetOptions reads it after the modal call returns.
    accepted_ = true;
    Unload();
  }

  // The names must match the strings given to control() and onClick(). The order of optDetection's
  // items matters too: index 1 is taken as the return code method throughout the class.
  static inline const std::vector<ControlSpec> kControls = {
      {.name = "lblAVPath", .kind = ControlKind::Label, .label = "Program path:", .frame = {8, 8, 200, 16}},
      {.name = "txtAVPath", .kind = ControlKind::Text, .label = "Program path:", .frame = {8, 26, 280, 20}},
      {.name = "cmdFindFile", .kind = ControlKind::Button, .label = "Browse...", .frame = {296, 24, 80, 24}},
      {.name = "lblCommandLine", .kind = ControlKind::Label, .label = "Command line arguments:",
       .frame = {8, 54, 200, 16}},
      {.name = "txtCommandLine", .kind = ControlKind::Text, .label = "Command line arguments:",
       .frame = {8, 72, 368, 20}},
      {.name = "lblMessage", .kind = ControlKind::Label, .label = "Replace virus with this message:",
       .frame = {8, 100, 250, 16}},
      {.name = "txtMessage", .kind = ControlKind::Text, .label = "Replace virus with this message:",
       .frame = {8, 118, 368, 20}},
      {.name = "fraDetection", .kind = ControlKind::Frame, .label = "Detection method", .frame = {8, 146, 368, 150}},
      {.name = "optDetection", .kind = ControlKind::Option, .frame = {16, 164, 350, 44},
       .items = {"Command line arguments will delete attachment", "Return code will be checked against this list"},
       .buttons = {"optCommandLine", "optReturnCode"}, .container = "fraDetection"},
      {.name = "lblHint", .kind = ControlKind::Label,
       .label = "Separate each return code with a space. To check for any return code, use the word \"any\" "
                "(without the quotes).",
       .frame = {16, 210, 350, 30}, .container = "fraDetection"},
      {.name = "txtReturnCodes", .kind = ControlKind::Text, .label = "Return codes:", .frame = {16, 242, 350, 20},
       .container = "fraDetection"},
      {.name = "lblReturnCode", .kind = ControlKind::Label, .label = "Return code check:", .frame = {16, 270, 120, 16},
       .container = "fraDetection"},
      {.name = "cboReturnCode", .kind = ControlKind::Combo, .label = "Return code check:",
       .frame = {140, 268, 226, 20}, .container = "fraDetection"},
      {.name = "cmdDefault", .kind = ControlKind::Button, .label = "Default", .frame = {8, 306, 80, 24}},
      {.name = "cmdOK", .kind = ControlKind::Button, .label = "OK", .frame = {208, 306, 80, 24}, .isDefault = true},
      {.name = "cmdCancel", .kind = ControlKind::Button, .label = "Cancel", .frame = {296, 306, 80, 24},
       .isCancel = true},
  };
  // These references are bound after the Form base has been built from kControls, which is why the
  // lookups by name can succeed here.
  Control& txtAVPath = control("txtAVPath");
  Control& cmdFindFile = control("cmdFindFile");
  Control& txtCommandLine = control("txtCommandLine");
  Control& txtMessage = control("txtMessage");
  Control& optDetection = control("optDetection");
  Control& txtReturnCodes = control("txtReturnCodes");
  Control& cboReturnCode = control("cboReturnCode");

  const FilterConfig& config_;
  AVOptions& options_;
  bool accepted_ = false;
};

// True after OK, options then holding the dialog's values.
bool GetOptions(Ui& ui, const FilterConfig& config, AVOptions& options) {
  // The dialog edits this copy, so the caller's options stay whole on Cancel. It is declared
  // before the form, which refers to it until it is destroyed.
  AVOptions edited = options;
  frmAVHandling form(config, edited);
  form.attachUi(&ui);
  form.fill();
  ui.ShowModal(form);
  if (!form.accepted()) return false;
  options = edited;
  return true;
}

// ---- ppgAV.

class ppgAV : public FilterPage {
 public:
  ppgAV() : FilterPage("ppgAV", kControls, kHelpTopic, FilterTexts()) {
    // Finds the preset by the row's key, the subkey name, and not by the row's position or its
    // displayed program name. With no row selected the current preset stays.
    onClick("lvwApps", [this] {
      const Control::Row* row = lvwApps.selectedRow();
      if (!row) return;
      for (size_t i = 0; i < presets_.size(); ++i)
        if (presets_[i].name == row->key) selectPreset(static_cast<int>(i));
    });
    onClick("chkActivityLog", [this] {
      followLogBox();
      Changed();
    });
    onClick("chkAVEnabled", [this] { enabledClick(); });
    // An empty folder means that none was chosen, so the path stays and the page is not marked as
    // changed.
    onClick("cmdBrowseActivity", [this] {
      const std::string folder = frmDirSelection::SelectDir(ui(), txtActivityLogPath.text(), host_);
      if (folder.empty()) return;
      txtActivityLogPath.setText(folder);
      Changed();
    });
    onClick("cmdOptions", [this] { options(); });
    onClick("cmdTest", [this] { test(); });
    // The link's address names the preset; a press opens the help topic.
    onClick("lblInfo", [this] { ui().ShowHelp(kHelpTopic); });
    namespace filters = settings::content_filters;
    // The order of the rows matters. Presets must be loaded before the later row selects index 0,
    // and stored before that row's apply rebuilds the processing order.
    Bind({
        // Presets, their test and folder choices are this machine's.
        {.load =
             [this] {
               // Only the local case fills presets_. For a remote host it stays empty, so
               // storePresets has nothing to write and selectPreset(0) finds no preset and
               // disables the detail controls.
               if (!remote()) return loadPresets();
               cmdTest.setVisible(false);
               cmdBrowseActivity.setVisible(false);
               lblRemote.setVisible(true);
               lvwApps.setEnabled(false);
             },
         .apply = [this] { storePresets(); }},
        {.control = "chkActivityLog", .setting = &filters::ActivityLogEnabled, .shown = Shown::Check,
         .after = [this] { followLogBox(); }},
        // This machine's folders only: a remote server's is taken as typed.
        {.control = "txtActivityLogPath", .setting = &filters::ActivityLogDirectory, .shown = Shown::Text,
         .checks = {{.passes = [](const Control& box) { return FolderExists(box.text()); },
                     .message = "The activity log directory is not valid. Please change.",
                     .when = [this] { return !remote(); }}},
         .when = [this] { return chkActivityLog.checked(); }},
        {.load = [this] { selectPreset(0); },
         .apply = [this] { if (!remote()) RebuildFilterProcessingOrder(config()); }},
        RestartRow(),
    });
  }

 private:
  // What the presets' rows hold, in the order apply writes them.
  void storePresets() {
    const FilterConfig& c = config();
    for (const AVPreset& p : presets_) {
      c.setNumber(p.name, filter::Status, p.status, host_);
      c.setText(p.name, filter::AntivirusAgent, p.agent, host_);
      c.setText(p.name, filter::AntivirusScratchDirectory, p.scratch, host_);
      c.setText(p.name, filter::AntivirusNotificationMessage, p.message, host_);
      c.setNumber(p.name, filter::SendReturnNotification, p.sendReturnNotification, host_);
      c.setText(p.name, filter::NotificationAddress, p.notificationAddress, host_);
      c.setNumber(p.name, filter::MessageHandling, p.messageHandling, host_);
      c.setText(p.name, filter::AntivirusParameters, p.parameters, host_);
      c.setNumber(p.name, filter::ExitCodeEnabled, p.exitCodeEnabled, host_);
      c.setNumber(p.name, filter::ExitCodesErrorInclusive, p.inclusive, host_);
      c.setText(p.name, filter::ExitCodes, p.exitCodes, host_);
    }
  }

  void loadPresets() {
    // Without the filters key the user gets a message and presets_ stays empty; the page still
    // opens, with its preset controls disabled.
    if (!zv::reg::keyExists(zv::reg::Hive::LocalMachine, kFiltersKey)) {
      ui().MsgBox("Your server is not configured for antivirus.", MsgButtons::Ok, MsgIcon::Error, "Error");
      return;
    }
    const FilterConfig& c = config();
    for (const std::string& name : FilterSubkeys()) {
      // The filters key can hold subkeys that are not antivirus presets; these are neither listed
      // nor written back.
      if (!c.IsAntivirusPreset(name, host_)) continue;
      AVPreset p;
      p.name = name;
      p.programName = c.text(name, filter::ProgramName, host_);
      p.programInfo = c.text(name, filter::ProgramInfo, host_);
      p.status = c.number(name, filter::Status, host_);
      p.agent = c.text(name, filter::AntivirusAgent, host_);
      p.parameters = c.text(name, filter::AntivirusParameters, host_);
      p.message = c.text(name, filter::AntivirusNotificationMessage, host_);
      p.exitCodeEnabled = c.number(name, filter::ExitCodeEnabled, host_);
      p.exitCodes = c.text(name, filter::ExitCodes, host_);
      p.inclusive = c.number(name, filter::ExitCodesErrorInclusive, host_);
      p.scratch = c.text(name, filter::AntivirusScratchDirectory, host_);
      p.sendReturnNotification = c.number(name, filter::SendReturnNotification, host_);
      p.notificationAddress = c.text(name, filter::NotificationAddress, host_);
      p.messageHandling = c.number(name, filter::MessageHandling, host_);
      lvwApps.addRow(name, {p.programName, p.status == 1 ? "Enabled" : "Disabled"});
      // Must come after addRow, because the move empties the strings the row is made from.
      presets_.push_back(std::move(p));
    }
  }

  // Called both after loading and on a click, so the path box, its label and its button agree with
  // the check box from the start.
  void followLogBox() {
    const bool on = chkActivityLog.checked();
    txtActivityLogPath.setEnabled(on);
    cmdBrowseActivity.setEnabled(on);
    lblActivityPath.setEnabled(on);
  }

  // Gives null when the index is out of range, as index 0 is with no presets, so callers must test
  // the result. The pointer refers into presets_ and would not survive the vector growing.
  AVPreset* selected() {
    return selected_ >= 0 && selected_ < static_cast<int>(presets_.size()) ? &presets_[selected_] : nullptr;
  }

  // Makes index the current preset and brings the details into line with it. An index without a
  // preset is allowed: it unticks and disables the check box, blanks the information and disables
  // the buttons and the link. Options and Test need a preset that is enabled, not merely selected.
  void selectPreset(int index) {
    selected_ = index;
    const AVPreset* p = selected();
    const bool on = p && p->status == 1;
    // Raised only around setChecked, so that a click event from it is not taken for the user's own
    // and does not mark the page as changed.
    selecting_ = true;
    chkAVEnabled.setChecked(on);
    selecting_ = false;
    chkAVEnabled.setEnabled(p != nullptr);
    lblProgramInfo.setCaption(p ? p->programInfo : "");
    cmdOptions.setEnabled(on);
    cmdTest.setEnabled(on);
    lblInfo.setEnabled(p != nullptr);
    lblInfo.setText(p ? kHelpAddress + urlEncoded(p->name) : "");
    // Sets the mark on all rows, so that exactly the current preset's row is selected, also when
    // the selection came from code and not from a click.
    for (Control::Row& row : lvwApps.rows()) row.selected = p && row.key == p->name;
  }

  // Changes the status in presets_ and the list's second column; the configuration is written only
  // on apply.
  void enabledClick() {
    // Selecting a preset ticks the box for it; that is no edit.
    if (selecting_) return;
    AVPreset* p = selected();
    if (!p) return;
    p->status = chkAVEnabled.checked() ? 1 : 0;
    if (Control::Row* row = lvwApps.findRow(p->name)) row->cells.at(1) = p->status == 1 ? "Enabled" : "Disabled";
    cmdOptions.setEnabled(p->status == 1);
    // Selecting the same preset again brings the Test button and the other details into line with
    // the new status.
    selectPreset(selected_);
    Changed();
  }

  // Copies the preset into AVOptions, whose names differ: agent is path, parameters is commandLine
  // and inclusive is returnCodeType. After OK the same pairs are copied back, so a pair must be
  // changed in both places. Cancel returns before the copying and leaves the page unchanged.
  void options() {
    AVPreset* p = selected();
    if (!p) return;
    AVOptions o{.key = p->name, .path = p->agent, .tempDir = p->scratch, .message = p->message,
                .commandLine = p->parameters, .host = host_, .returnCode = p->exitCodeEnabled,
                .returnCodes = p->exitCodes, .returnCodeType = p->inclusive};
    if (!GetOptions(ui(), config(), o)) return;
    p->agent = o.path;
    p->scratch = o.tempDir;
    p->message = o.message;
    p->parameters = o.commandLine;
    p->exitCodeEnabled = o.returnCode;
    p->exitCodes = o.returnCodes;
    p->inclusive = o.returnCodeType;
    Changed();
  }

  // Does nothing without a preset or for a remote host, even though the button is then disabled or
  // hidden.
  void test() {
    const AVPreset* p = selected();
    if (!p || remote()) return;
    const int32_t result = TestAntivirusPreset(ui(), config(), p->name, host_);
    ui().MsgBox(result == 1 ? "The configuration for this antivirus module appears to be correct."
                            : "There appears to be an error with the antivirus configuration. Please check your "
                              "settings and make sure no resident scanner is active.",
                MsgButtons::Ok, MsgIcon::Information, "Success");
  }

  static inline const std::vector<ControlSpec> kControls = {
      {.name = "lblApps", .kind = ControlKind::Label, .label = "Anti-virus application presets:",
       .frame = {8, 8, 300, 16}},
      {.name = "lvwApps", .kind = ControlKind::ListView, .label = "Anti-virus application presets:",
       .frame = {8, 26, 360, 110}, .columns = {"Available Filters", "Status"}},
      {.name = "lblRemote", .kind = ControlKind::Label, .label = kRemoteNote, .frame = {8, 140, 360, 30},
       .visible = false},
      {.name = "frDetails", .kind = ControlKind::Frame, .frame = {8, 172, 360, 150}},
      {.name = "chkAVEnabled", .kind = ControlKind::Check, .label = "Enable selected anti-virus",
       .frame = {16, 184, 240, 20}, .container = "frDetails"},
      {.name = "lblProgramInfo", .kind = ControlKind::Label, .frame = {16, 208, 340, 50}, .container = "frDetails"},
      {.name = "cmdOptions", .kind = ControlKind::Button, .label = "Options...", .frame = {16, 264, 100, 24},
       .container = "frDetails"},
      {.name = "cmdTest", .kind = ControlKind::Button, .label = "Test settings...", .frame = {124, 264, 120, 24},
       .container = "frDetails"},
      {.name = "lblInfo", .kind = ControlKind::Link, .label = "Click here to view configuration help file from the web",
       .frame = {16, 296, 340, 16}, .container = "frDetails"},
      {.name = "chkActivityLog", .kind = ControlKind::Check, .label = "Activity Log", .frame = {8, 332, 200, 20}},
      {.name = "lblActivityPath", .kind = ControlKind::Label, .label = "Path:", .frame = {8, 358, 40, 16}},
      {.name = "txtActivityLogPath", .kind = ControlKind::Text, .label = "Path:", .frame = {52, 356, 230, 20}},
      {.name = "cmdBrowseActivity", .kind = ControlKind::Button, .label = "Browse", .frame = {290, 354, 78, 24}},
  };
  // Bound by name before the constructor's body runs, so the handlers set up there can use them.
  Control& lvwApps = control("lvwApps");
  Control& lblRemote = control("lblRemote");
  Control& chkAVEnabled = control("chkAVEnabled");
  Control& lblProgramInfo = control("lblProgramInfo");
  Control& cmdOptions = control("cmdOptions");
  Control& cmdTest = control("cmdTest");
  Control& lblInfo = control("lblInfo");
  Control& chkActivityLog = control("chkActivityLog");
  Control& lblActivityPath = control("lblActivityPath");
  Control& txtActivityLogPath = control("txtActivityLogPath");
  Control& cmdBrowseActivity = control("cmdBrowseActivity");

  std::vector<AVPreset> presets_;
  int selected_ = 0;
  // True only while selectPreset is ticking the box; enabledClick returns at once in that time.
  bool selecting_ = false;
};

}  // namespace

// The classes above are local to this source file, so other code gets the page through this
// function, as a PropertyPage that the caller owns.
std::unique_ptr<PropertyPage> MakeAntivirusPage() { return std::make_unique<ppgAV>(); }

}  // namespace zv::console::ext
