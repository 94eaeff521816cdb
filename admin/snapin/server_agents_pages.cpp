// The server's management agents: ppgServerAgents (the remote
// administration agent's switch, port, connections, debug log and IP
// binding) and the two dialogs of the server's agents list,
// frmServerMailboxCleanUp (the clean-up agent and the system folders it
// purges, each edited in frmFolderClean) and frmServerQuotaNotification.
// The intervals are stored in seconds and shown in minutes (modConfig).
#include <optional>
#include <string>
#include <vector>

#include "admin/console/directory_dialog.h"
#include "admin/console/scoped_option.h"
#include "admin/snapin/console_dialogs.h"
#include "admin/snapin/console_page.h"
#include "admin/snapin/property_pages.h"
#include "common/settings/tables/administration_service.h"
#include "common/settings/tables/remote_admin.h"
#include "platform/automation/automation_error.h"

namespace zv::console {
namespace {

constexpr char kAllAddresses[] = "(All)";
constexpr char kLoopback[] = "127.0.0.1";
constexpr char kAgentRestartNotice[] =
    "These changes require a restart of the Zelvane Management service before they become active.";

// A box's whole number, or the error the write would raise.
int32_t wholeNumber(const std::string& text) {
  std::optional<int32_t> n = textToNumber(text);
  if (!n) automation::raise(automation::kTypeMismatch, "ppgServerAgents");
  return *n;
}

// ---- Remote administration agent ---------------------------------------------------

class ppgServerAgents : public ServerPage {
 public:
  explicit ppgServerAgents(Zelvane& console)
      : ServerPage(console, "ppgServerAgents", kControls, "zvhelp.chm::/remotemanagement.htm",
                   {.loading = {.text = "Error loading server agent details:",
                                .describe = [this](const std::exception& e) { return e.what() + ("-" + stage_); }},
                    .saving = {.text = "Error saving configuration:", .staysChanged = true}}) {
    onClick("chkEnabled", [this] {
      markChanged();
      enableAgent();
    });
    for (const char* box : {"txtMaxReceiveThreads", "txtPort"}) onChange(box, [this] { flagRestart(); });
    onClick("chkDebugLog", [this] {
      flagRestart();
      enableDebug();
    });
    onClick("cmdBrowseDebug", [this] {
      const std::string folder = frmDirSelection::SelectDir(ui(), txtDebugLogPath.text(), host_);
      if (folder.empty()) return;
      txtDebugLogPath.setText(folder);
      restart_ = true;
    });
    onClick("optBinding", [this] {
      flagRestart();
      bindingChosen();
    });
    namespace admin = settings::administration_service;
    namespace agent = settings::remote_admin;
    Bind({
        {.load = [this] { loadBindings(); }, .applies = false},
        // Both numbers are taken before the first write, so a box that holds
        // none leaves every setting as it was.
        {.control = "txtMaxReceiveThreads",
         .checks = {{.passes =
                         [](const Control& box) {
                           const std::optional<int32_t> threads = textToNumber(box.text());
                           return threads && *threads >= 1;
                         },
                     .message = "You need to enter a valid number of threads for remote administration",
                     .icon = MsgIcon::Information,
                     .when = [this] { return chkEnabled.checked(); }}},
         .apply =
             [this] {
               threads_ = wholeNumber(txtMaxReceiveThreads.text());
               port_ = wholeNumber(txtPort.text());
             },
         .loads = false},
        {.control = "chkEnabled", .setting = &agent::Enabled, .shown = Shown::Check,
         .after = [this] { enableAgent(); }},
        {.control = "txtMaxReceiveThreads", .setting = &admin::MaximumRecvThreads, .shown = Shown::Number,
         .apply = [this] { store().setNumber(settings::administration_service::MaximumRecvThreads, threads_); }},
        {.control = "txtPort", .setting = &agent::ListenPort, .shown = Shown::Number,
         .apply = [this] { store().setNumber(settings::remote_admin::ListenPort, port_); }},
        {.control = "chkDebugLog", .setting = &admin::DebugEnabled, .shown = Shown::Check,
         .after = [this] { enableDebug(); }},
        {.control = "txtDebugLogPath", .setting = &admin::DebugLogFileDirectory, .shown = Shown::Text,
         .when = [this] { return chkDebugLog.checked(); }},
        {.apply = [this] { store().setText(settings::remote_admin::InboundServerBindings, bindingText()); },
         .loads = false},
        {.load = [this] { lockRemote(); },
         .apply =
             [this] {
               if (!restart_ || restartWarned_) return;
               restartWarned_ = true;
               ui().MsgBox(
                   "The changes you have made require a restart of the management service before they become active.",
                   MsgButtons::Ok, MsgIcon::Information, "Warning");
             }},
    });
  }

 protected:
  bool Applicable() override { return !remote_; }

 private:
  void loadBindings() {
    IsTabKeyPressed();
    restartWarned_ = false;
    stage_ = "";
    remote_ = IsRemoteHost(host_);
    for (const char* name : {"frBinding", "optBinding", "lstIPs"}) control(name).setVisible(!remote_);
    if (remote_) return;
    lstIPs.clearItems();
    lstIPs.addItem(kLoopback);
    if (std::optional<std::vector<std::string>> machine = GetHostIPAddresses(ui()))
      for (const std::string& address : *machine) lstIPs.addItem(address);
    ShowBindings(store().text(settings::remote_admin::InboundServerBindings));
  }

  // The management service takes changes to its own settings only on its
  // own machine: another host's values are shown, not edited.
  void lockRemote() {
    lblRemote.setVisible(remote_);
    if (remote_)
      for (const char* name : {"chkEnabled", "txtMaxReceiveThreads", "txtPort", "chkDebugLog", "txtDebugLogPath",
                               "cmdBrowseDebug"})
        control(name).setEnabled(false);
  }

  void ShowBindings(const std::string& bindings) {
    if (bindings == kAllAddresses) {
      optBinding.setListIndex(0);
      for (int i = 0; i < lstIPs.listCount(); ++i) lstIPs.setItemSelected(i, true);
      lstIPs.setEnabled(false);
      return;
    }
    optBinding.setListIndex(1);
    lstIPs.setEnabled(true);
    for (int i = 0; i < lstIPs.listCount(); ++i) {
      bool named = false;
      for (int32_t n = 1;; ++n) {
        const std::string field = GetField(bindings, ";", n);
        if (field.empty()) break;
        if (field == lstIPs.item(i)) named = true;
      }
      lstIPs.setItemSelected(i, named);
    }
  }

  void flagRestart() {
    if (!loaded_) return;
    SetChanged();
    restart_ = true;
  }
  void enableAgent() {
    txtMaxReceiveThreads.setEnabled(chkEnabled.checked());
    txtPort.setEnabled(chkEnabled.checked());
  }
  void enableDebug() {
    for (const char* name : {"txtDebugLogPath", "cmdBrowseDebug", "lblDebugPath"})
      control(name).setEnabled(chkDebugLog.checked());
  }
  void bindingChosen() {
    if (optBinding.listIndex() == 0) ShowBindings(kAllAddresses);
    else lstIPs.setEnabled(true);
  }
  std::string bindingText() {
    if (optBinding.listIndex() == 0) return kAllAddresses;
    std::string text;
    for (int i = 0; i < lstIPs.listCount(); ++i)
      if (lstIPs.itemSelected(i)) text += (text.empty() ? "" : ";") + lstIPs.item(i);
    return text;
  }

  static inline const std::vector<ControlSpec> kControls = {
      {.name = "Frame1", .kind = ControlKind::Frame, .frame = {12, 12, 360, 130}},
      {.name = "chkEnabled", .kind = ControlKind::Check, .label = "Remote Administration Enabled",
       .frame = {20, 4, 220, 20}, .container = "Frame1"},
      {.name = "Label1", .kind = ControlKind::Label,
       .label = "Remote Administration allows you to run a client MMC console on a computer other than the Zelvane "
                "server itself. This also facilitates defining servers under management clusters.",
       .frame = {24, 28, 336, 44}, .container = "Frame1"},
      {.name = "Label8", .kind = ControlKind::Label, .label = "Maximum number of concurrent connections:",
       .frame = {24, 80, 240, 16}, .container = "Frame1"},
      {.name = "txtMaxReceiveThreads", .kind = ControlKind::Text, .frame = {270, 78, 60, 20},
       .keys = KeyFilter::Digits, .container = "Frame1"},
      {.name = "Label16", .kind = ControlKind::Label, .label = "Listen Port:", .frame = {24, 106, 240, 16},
       .container = "Frame1"},
      {.name = "txtPort", .kind = ControlKind::Text, .frame = {270, 104, 60, 20}, .keys = KeyFilter::Digits,
       .container = "Frame1"},
      {.name = "Frame2", .kind = ControlKind::Frame, .frame = {12, 150, 360, 60}},
      {.name = "chkDebugLog", .kind = ControlKind::Check, .label = "Debug Log", .frame = {20, 4, 100, 20},
       .container = "Frame2"},
      {.name = "lblDebugPath", .kind = ControlKind::Label, .label = "Path:", .frame = {24, 30, 40, 16},
       .container = "Frame2"},
      {.name = "txtDebugLogPath", .kind = ControlKind::Text, .frame = {66, 28, 220, 20}, .container = "Frame2"},
      {.name = "cmdBrowseDebug", .kind = ControlKind::Button, .label = "Browse", .frame = {292, 26, 70, 24},
       .container = "Frame2"},
      {.name = "frBinding", .kind = ControlKind::Frame, .label = "IP Binding", .frame = {12, 218, 360, 150}},
      {.name = "optBinding", .kind = ControlKind::Option, .frame = {24, 236, 336, 44},
       .items = {"Always bind the service to all available IP addresses", "Only bind to these selected IP addresses"},
       .buttons = {"optBindAll", "optBindSelected"}, .container = "frBinding"},
      {.name = "lstIPs", .kind = ControlKind::List, .frame = {40, 284, 300, 76}, .checkBoxes = true,
       .container = "frBinding"},
      {.name = "lblRemote", .kind = ControlKind::Label,
       .label = "The management service of another server takes changes to its settings only on that server's own "
                "console.",
       .frame = {12, 218, 360, 32}, .visible = false},
  };
  Control& chkEnabled = control("chkEnabled");
  Control& txtMaxReceiveThreads = control("txtMaxReceiveThreads");
  Control& txtPort = control("txtPort");
  Control& chkDebugLog = control("chkDebugLog");
  Control& txtDebugLogPath = control("txtDebugLogPath");
  Control& optBinding = control("optBinding");
  Control& lstIPs = control("lstIPs");
  Control& lblRemote = control("lblRemote");
  bool remote_ = false, restartWarned_ = false;
  std::string stage_ = "When loading data";  // what the loading box names
  int32_t threads_ = 0, port_ = 0;
};

// ---- The interval boxes of the two dialogs ---------------------------------------

struct IntervalMessages {
  const char* notNumber;
  const char* zero;
  const char* often;
};

// The minutes of a box that the agent is switched on with; nullopt after
// the box's message (the focus is then in the box).
std::optional<int32_t> checkedInterval(Ui& ui, Control& box, const IntervalMessages& messages) {
  const std::optional<int32_t> minutes = textToNumber(box.text());
  const char* refusal = !minutes ? messages.notNumber : *minutes == 0 ? messages.zero : nullptr;
  if (refusal) {
    ui.MsgBox(refusal, MsgButtons::Ok, MsgIcon::Warning, "Warning");
    box.setFocus();
    return std::nullopt;
  }
  if (*minutes < 60) ui.MsgBox(messages.often, MsgButtons::Ok, MsgIcon::Warning, "Warning");
  return minutes;
}

// The minutes to store, also with the agent off; nullopt (after the box's
// message) when the box holds no number the setting can take.
std::optional<int32_t> storableInterval(Ui& ui, Control& box, const char* notNumber) {
  const std::optional<int32_t> minutes = textToNumber(box.text());
  if (!minutes || *minutes < 0 || *minutes > 35791394) {
    ui.MsgBox(notNumber, MsgButtons::Ok, MsgIcon::Warning, "Warning");
    box.setFocus();
    return std::nullopt;
  }
  return minutes;
}

// ---- Clean-up agent ----------------------------------------------------------------

struct SystemFolder {
  const char* text;
  const char* key;
  const char* description;
};
constexpr SystemFolder kSystemFolders[] = {
    {"Bad Mail Folder", "BadMail", "Clean up messages from Bad Mail Folder"},
    {"Quarantine Folder", "Quarantine", "Clean up messages in the Quarantine Folder"},
};

// Decimal text as the folder dialog takes its days.
bool isDecimal(const std::string& text) { return textToNumber(text).has_value(); }

class ServerMailboxCleanUpForm : public Form {
 public:
  ServerMailboxCleanUpForm(Zelvane& console, std::string host)
      : Form("frmServerMailboxCleanUp", "Clean-Up Server Properties", kControls), console_(console), host_(std::move(host)) {
    onClick("chkEnableMailboxCleanUp", [this] {
      if (!loading_) restart_ = true;
    });
    onChange("txtInterval", [this] {
      if (!loading_) restart_ = true;
    });
    onClick("cmdProperties", [this] {
      if (Control::Row* row = lvActions.selectedRow()) editFolder(row->tag);
    });
    onDblClick("lvActions", [this] {
      Control::Row* row = lvActions.selectedRow();
      if (!row) return;
      const size_t position = static_cast<size_t>(row - lvActions.rows().data());
      editFolder(row->tag);
      if (position < lvActions.rows().size()) lvActions.rows()[position].selected = true;
    });
    onClick("cmdOK", [this] { cmdOK_Click(); });
    onClick("cmdCancel", [this] { Unload(); });
  }

  void Load() override { loadDialog(); }

 private:
  const ModConfig& config() const { return console_.config(); }

  // Every step that fails is passed over: the dialog opens with its rows.
  void loadDialog() {
    loading_ = true;
    IsTabKeyPressed();
    try {
      txtInterval.setText(std::to_string(config().number(Setting::PurgePollInterval, host_)));
    } catch (const std::exception&) {
    }
    lvActions.clearRows();
    std::optional<ScopedOption> option;
    try {
      option.emplace(IsRemoteHost(host_) ? host_ : "", 0, "GLOBAL");
    } catch (const std::exception&) {
    }
    for (const SystemFolder& folder : kSystemFolders) {
      std::string enabled, days, unread;
      try {
        if (option) {
          const std::string prefix = std::string("Agent-Purge-") + folder.key;
          enabled = option->get(prefix + "-Enabled");
          days = option->get(prefix + "-Value");
          unread = option->get(prefix + "-DeleteUnread");
        }
      } catch (const std::exception&) {
      }
      Control::Row& row =
          lvActions.addRow(folder.key, {folder.text, enabled == "1" ? "Enabled" : "Disabled",
                                        isDecimal(days) ? days : "0", unread == "1" ? "Yes" : "No", folder.description});
      row.tag = folder.key;
    }
    try {
      chkEnableMailboxCleanUp.setChecked(config().number(Setting::MailboxCleanEnabled, host_) == 1);
    } catch (const std::exception&) {
    }
    loading_ = false;
  }

  void editFolder(const std::string& folder) {
    frmFolderClean::EditFolder(console_, host_, "", folder);
    loadDialog();
  }

  void cmdOK_Click() {
    // Every value is checked before the first write.
    std::optional<int32_t> minutes;
    if (chkEnableMailboxCleanUp.checked())
      minutes = checkedInterval(ui(), txtInterval,
                                {"You must enter a valid number for the purging interval.",
                                 "You must enter a value greater than 0 for the purging interval.",
                                 "Polling for purging this often may adversely affect server performance."});
    else
      minutes = storableInterval(ui(), txtInterval, "You must enter a valid number for the purging interval.");
    if (!minutes) return;
    config().setNumber(Setting::MailboxCleanEnabled, chkEnableMailboxCleanUp.checked() ? 1 : 0, host_);
    config().setNumber(Setting::PurgePollInterval, *minutes, host_);
    if (restart_) ui().MsgBox(kAgentRestartNotice, MsgButtons::Ok, MsgIcon::Information, "Warning");
    Unload();
  }

  static inline const std::vector<ControlSpec> kControls = {
      {.name = "Label1", .kind = ControlKind::Label,
       .label = "The cleanup agent performs clean-up actions on the system and mailboxes. The clean-up options for a "
                "postoffice are configured in the postoffice property pages.",
       .frame = {12, 12, 460, 32}},
      {.name = "chkEnableMailboxCleanUp", .kind = ControlKind::Check,
       .label = "Enable Mailbox Clean-Up Agent on this server", .frame = {12, 50, 300, 20}},
      {.name = "Label3", .kind = ControlKind::Label, .label = "Polling interval for purging:",
       .frame = {12, 80, 160, 16}},
      {.name = "txtInterval", .kind = ControlKind::Text, .frame = {176, 78, 60, 20}, .keys = KeyFilter::Digits},
      {.name = "Label4", .kind = ControlKind::Label, .label = "minutes", .frame = {242, 80, 60, 16}},
      {.name = "Label2", .kind = ControlKind::Label, .label = "System Folders:", .frame = {12, 108, 200, 16}},
      {.name = "lvActions", .kind = ControlKind::ListView, .frame = {12, 128, 460, 100},
       .columns = {"Folder", "Status", "Days Old", "Delete Unread", "Description"}},
      {.name = "cmdProperties", .kind = ControlKind::Button, .label = "Properties..", .frame = {12, 236, 90, 24}},
      {.name = "cmdOK", .kind = ControlKind::Button, .label = "OK", .frame = {312, 236, 76, 24}},
      {.name = "cmdCancel", .kind = ControlKind::Button, .label = "Cancel", .frame = {396, 236, 76, 24},
       .isCancel = true},
  };
  Zelvane& console_;
  Control& chkEnableMailboxCleanUp = control("chkEnableMailboxCleanUp");
  Control& txtInterval = control("txtInterval");
  Control& lvActions = control("lvActions");
  std::string host_;
  bool loading_ = false, restart_ = false;
};

// ---- Quota monitoring agent ------------------------------------------------------

class ServerQuotaNotificationForm : public Form {
 public:
  ServerQuotaNotificationForm(const ModConfig& config, std::string host)
      : Form("frmServerQuotaNotification", "Server Configuration - Quota Notification", kControls),
        config_(config),
        host_(std::move(host)) {
    onClick("chkEnableQuotaNotification", [this] {
      if (!loading_) restart_ = true;
    });
    onChange("txtNotificationInterval", [this] {
      if (!loading_) restart_ = true;
    });
    onClick("cmdOK", [this] { cmdOK_Click(); });
    onClick("cmdCancel", [this] { Unload(); });
  }

  void Load() override {
    loading_ = true;
    IsTabKeyPressed();
    txtNotificationInterval.setText(std::to_string(config_.number(Setting::QuotaPollInterval, host_)));
    chkEnableQuotaNotification.setChecked(config_.number(Setting::QuotaAgentEnabled, host_) == 1);
    loading_ = false;
  }

 private:
  void cmdOK_Click() {
    std::optional<int32_t> minutes;
    if (chkEnableQuotaNotification.checked())
      minutes = checkedInterval(ui(), txtNotificationInterval,
                                {"You must enter a valid number for the notification interval.",
                                 "You must enter a value greater than 0 for the notification interval.",
                                 "Polling for quotas this often may adversely affect server performance."});
    else
      minutes = storableInterval(ui(), txtNotificationInterval,
                                 "You must enter a valid number for the notification interval.");
    if (!minutes) return;
    config_.setNumber(Setting::QuotaAgentEnabled, chkEnableQuotaNotification.checked() ? 1 : 0, host_);
    config_.setNumber(Setting::QuotaPollInterval, *minutes, host_);
    if (restart_) ui().MsgBox(kAgentRestartNotice, MsgButtons::Ok, MsgIcon::Information, "Warning");
    Unload();
  }

  static inline const std::vector<ControlSpec> kControls = {
      {.name = "lblHeading", .kind = ControlKind::Label,
       .label = "Quota Notifications are dispatched to all mailboxes that exceed their quota. You can configure "
                "whether or not quota notifications are enforced for nominated postoffices.",
       .frame = {12, 12, 380, 44}},
      {.name = "chkEnableQuotaNotification", .kind = ControlKind::Check,
       .label = "Enable Quota Monitoring Agent on this server", .frame = {12, 62, 300, 20}},
      {.name = "Label5", .kind = ControlKind::Label, .label = "Quota notification interval:",
       .frame = {12, 92, 160, 16}},
      {.name = "txtNotificationInterval", .kind = ControlKind::Text, .frame = {176, 90, 60, 20},
       .keys = KeyFilter::Digits},
      {.name = "Label4", .kind = ControlKind::Label, .label = "minutes", .frame = {242, 92, 60, 16}},
      {.name = "cmdOK", .kind = ControlKind::Button, .label = "OK", .frame = {232, 124, 76, 24}},
      {.name = "cmdCancel", .kind = ControlKind::Button, .label = "Cancel", .frame = {316, 124, 76, 24},
       .isCancel = true},
  };
  const ModConfig& config_;
  Control& chkEnableQuotaNotification = control("chkEnableQuotaNotification");
  Control& txtNotificationInterval = control("txtNotificationInterval");
  std::string host_;
  bool loading_ = false, restart_ = false;
};

}  // namespace

ZV_CONSOLE_PAGE(ppgServerAgents);

void frmServerMailboxCleanUp::FormLoad(Zelvane& console, const std::string& server) {
  ServerMailboxCleanUpForm form(console, server);
  console.ui().ShowModal(form);
}

void frmServerQuotaNotification::FormLoad(Zelvane& console, const std::string& server) {
  ServerQuotaNotificationForm form(console.config(), server);
  console.ui().ShowModal(form);
}

}  // namespace zv::console
