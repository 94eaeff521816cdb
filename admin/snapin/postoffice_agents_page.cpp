// The Agents tab of a postoffice (ppgPOAgents) and the settings dialogs it
// opens: the quota notification agent's, the clean-up agent's list of
// folders, and the clean-up settings of one folder (frmFolderClean, which
// the server's clean-up dialog opens too, for the server-wide folders).
// Every setting is a postoffice option, or a server-wide one (scope 0,
// "GLOBAL") for an empty postoffice, written by the dialogs' OK at once.
#include <string>
#include <vector>

#include "admin/console/error_report.h"
#include "admin/console/scoped_option.h"
#include "admin/snapin/console_dialogs.h"
#include "admin/snapin/console_page.h"
#include "admin/snapin/property_pages.h"

namespace zv::console {
namespace {

// Decimal text as the agents take it: blanks around a number with an
// optional sign and one decimal point; "" is not one.
bool isNumeric(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return false;
  const size_t last = text.find_last_not_of(' ');
  size_t at = first;
  if (text[at] == '+' || text[at] == '-') ++at;
  bool digits = false, point = false;
  for (; at <= last; ++at) {
    const char c = text[at];
    if (c >= '0' && c <= '9') digits = true;
    else if (c == '.' && !point) point = true;
    else return false;
  }
  return digits;
}

std::string purgeOption(const std::string& folder, const char* what) { return "Agent-Purge-" + folder + what; }

// ---- Quota notification ---------------------------------------------------------

class QuotaNotificationForm : public Form {
 public:
  QuotaNotificationForm(std::string host, std::string postoffice)
      : Form("frmPostofficeQuotaNotification", "Postoffice Quota Notification", kControls),
        host_(std::move(host)),
        postoffice_(std::move(postoffice)) {
    onClick("optQuotaNotifications", [this] { lstNotifyPercent.setEnabled(optQuotaNotifications.listIndex() == 1); });
    onClick("cmdOK", [this] { cmdOK_Click(); });
    onClick("cmdCancel", [this] { Unload(); });
  }

  void Load() override {
    lstNotifyPercent.clearItems();
    for (int percent = 5; percent <= 50; percent += 5) lstNotifyPercent.addItem(std::to_string(percent));
    lstNotifyPercent.setListIndex(0);
    ReportErrors(ui(), {.prefix = "Error reading the quota notification settings: ", .icon = MsgIcon::Error,
                        .title = "Error"}, [&] {
      ScopedOption option = ScopedOption::postoffice(host_, postoffice_);
      const bool on = option.get("Mailbox-Quota-Status") == "1";
      optQuotaNotifications.setListIndex(on ? 1 : 0);
      lstNotifyPercent.setEnabled(on);
      // A percentage that is not offered keeps "5".
      const int stored = lstNotifyPercent.findItem(option.get("Mailbox-Quota"));
      if (stored >= 0) lstNotifyPercent.setListIndex(stored);
    });
  }

 private:
  void cmdOK_Click() {
    ReportErrors(ui(), {.prefix = "Error saving the quota notification settings: ", .icon = MsgIcon::Error,
                        .title = "Error"}, [&] {
      ScopedOption option = ScopedOption::postoffice(host_, postoffice_);
      if (optQuotaNotifications.listIndex() != 1) {
        // The percentage stays as it was stored.
        option.set("Mailbox-Quota-Status", "0");
      } else {
        option.set("Mailbox-Quota-Status", "1");
        option.set("Mailbox-Quota", lstNotifyPercent.text());
      }
      Unload();
    });
  }

  static inline const std::vector<ControlSpec> kControls = {
      {.name = "lblHeading", .kind = ControlKind::Label,
       .label = "Quota Notifications are dispatched to all mailboxes that exceed their quota. You can configure "
                "whether or not quota notifications are enforced for this postoffice.",
       .frame = {12, 12, 360, 44}},
      {.name = "Frame1", .kind = ControlKind::Frame, .label = "Settings", .frame = {12, 62, 360, 84}},
      {.name = "optQuotaNotifications", .kind = ControlKind::Option, .frame = {24, 80, 240, 52},
       .items = {"Do not send quota notifications for this postoffice", "Send notification when usage is within"},
       .buttons = {"optQuotaNotifications(0)", "optQuotaNotifications(1)"}, .container = "Frame1"},
      {.name = "lstNotifyPercent", .kind = ControlKind::Combo, .frame = {266, 106, 44, 20}, .container = "Frame1"},
      {.name = "lblPercent", .kind = ControlKind::Label, .label = "% of allocated quota", .frame = {312, 108, 56, 28},
       .container = "Frame1"},
      {.name = "cmdOK", .kind = ControlKind::Button, .label = "OK", .frame = {212, 156, 76, 24}, .isDefault = true},
      {.name = "cmdCancel", .kind = ControlKind::Button, .label = "Cancel", .frame = {296, 156, 76, 24},
       .isCancel = true},
  };
  Control& optQuotaNotifications = control("optQuotaNotifications");
  Control& lstNotifyPercent = control("lstNotifyPercent");
  std::string host_, postoffice_;
};

// ---- One folder's clean-up ----------------------------------------------------

class FolderCleanForm : public Form {
 public:
  FolderCleanForm() : Form("frmFolderClean", "Folder Cleanup Properties", kControls) {
    onClick("chkEnabled", [this] { enableCriteria(); });
    onClick("cmdOK", [this] { cmdOK_Click(); });
    onClick("cmdCancel", [this] { Unload(); });
  }

  std::string Host, Postoffice, Mailbox, Folder;

  void Load() override {
    IsTabKeyPressed();
    LoadSettings();
    enableCriteria();
  }

  // Each read on its own: one that fails leaves its control at its default.
  void LoadSettings() {
    try {
      ScopedOption option = options();
      bool found = false;
      std::string value = option.get(purgeOption(Folder, "-Enabled"), &found);
      chkEnabled.setChecked(found && leadingNumber(value) == 1);
      value = option.get(purgeOption(Folder, "-Value"), &found);
      txtDays.setText(found ? value : "0");
      value = option.get(purgeOption(Folder, "-DeleteUnread"), &found);
      chkDeleteUnread.setChecked(found && leadingNumber(value) == 1);
    } catch (const std::exception&) {
    }
  }

  void SaveSettings() {
    ScopedOption option = options();
    option.set(purgeOption(Folder, "-Enabled"), chkEnabled.checked() ? "1" : "0");
    option.set(purgeOption(Folder, "-Value"), txtDays.text());
    option.set(purgeOption(Folder, "-DeleteUnread"), chkDeleteUnread.checked() ? "1" : "0");
  }

 private:
  ScopedOption options() const { return ScopedOption::postoffice(IsRemoteHost(Host) ? Host : "", Postoffice); }

  void enableCriteria() {
    const bool on = chkEnabled.checked();
    for (const char* name : {"txtDays", "chkDeleteUnread", "lblDeleteMessages", "lblDays"}) control(name).setEnabled(on);
  }

  void cmdOK_Click() {
    // The days are looked at only while the folder is cleaned.
    if (chkEnabled.checked() && !isNumeric(txtDays.text())) {
      ui().MsgBox("You must enter a valid amount of days.", MsgButtons::Ok, MsgIcon::Warning, "Warning");
      txtDays.setFocus();
      return;
    }
    ReportErrors(ui(), {.prefix = "Error saving the folder settings: ", .icon = MsgIcon::Error, .title = "Error"}, [&] {
      SaveSettings();
      Unload();
    });
  }

  static inline const std::vector<ControlSpec> kControls = {
      {.name = "Frame1", .kind = ControlKind::Frame, .frame = {12, 12, 320, 96}},
      {.name = "chkEnabled", .kind = ControlKind::Check, .label = "Delete Messages meeting the following criteria",
       .frame = {20, 4, 280, 20}, .container = "Frame1"},
      {.name = "lblDeleteMessages", .kind = ControlKind::Label, .label = "Delete messages older than",
       .frame = {28, 36, 150, 16}, .container = "Frame1"},
      {.name = "txtDays", .kind = ControlKind::Text, .frame = {180, 34, 50, 20}, .text = "0",
       .keys = KeyFilter::Digits, .container = "Frame1"},
      {.name = "lblDays", .kind = ControlKind::Label, .label = "days", .frame = {236, 36, 40, 16},
       .container = "Frame1"},
      {.name = "chkDeleteUnread", .kind = ControlKind::Check, .label = "Delete Unread Messages",
       .frame = {28, 66, 200, 20}, .container = "Frame1"},
      {.name = "cmdOK", .kind = ControlKind::Button, .label = "OK", .frame = {172, 118, 76, 24}, .isDefault = true},
      {.name = "cmdCancel", .kind = ControlKind::Button, .label = "Cancel", .frame = {256, 118, 76, 24},
       .isCancel = true},
  };
  Control& chkEnabled = control("chkEnabled");
  Control& txtDays = control("txtDays");
  Control& chkDeleteUnread = control("chkDeleteUnread");
};

// ---- The clean-up activities of a postoffice --------------------------------

struct CleanFolder {
  const char* text;
  const char* tag;
  const char* description;
};
constexpr CleanFolder kCleanFolders[] = {
    {"Postmaster Inbox", "Postmaster-Inbox", "Clean up messages from Postmaster mailbox"},
    {"Mailbox Inboxes", "Inbox", "Clean up messages from mailbox Inboxes"},
    {"Mailbox Deleted Items", "Deleted", "Clean up messages from mailbox deleted items folder"},
    {"Mailbox Sent Items", "Sent", "Clean up messages from mailbox sent items folder"},
    {"Mailbox Junk Items", "Junk", "Clean up messages from mailbox Junk E-mail folder"},
};

class MailboxCleanUpForm : public Form {
 public:
  MailboxCleanUpForm(Zelvane& console, std::string host, std::string postoffice)
      : Form("frmPostofficeMailboxCleanUp", "Postoffice Mailbox Clean-Up", kControls),
        console_(console),
        host_(std::move(host)),
        postoffice_(std::move(postoffice)) {
    onClick("cmdProperties", [this] {
      if (Control::Row* row = lvActions.selectedRow()) editFolder(row->key);
    });
    onDblClick("lvActions", [this] {
      Control::Row* row = lvActions.selectedRow();
      if (!row) return;
      const size_t position = static_cast<size_t>(row - lvActions.rows().data());
      editFolder(row->key);
      if (position < lvActions.rows().size()) lvActions.rows()[position].selected = true;
    });
    onClick("cmdCancel", [this] { Unload(); });
  }

  void Load() override { loadList(); }

 private:
  void editFolder(const std::string& tag) {
    frmFolderClean::EditFolder(console_, host_, postoffice_, tag);
    loadList();
  }

  void loadList() {
    lvActions.clearRows();
    ReportErrors(ui(), {.prefix = "Error reading the clean-up settings: ", .icon = MsgIcon::Error, .title = "Error"},
                 [&] {
      ScopedOption option = ScopedOption::postoffice(host_, postoffice_);
      for (const CleanFolder& folder : kCleanFolders) {
        // The list reads the unread flag in this spelling; the store matches
        // option names without regard to case.
        const std::string days = option.get(purgeOption(folder.tag, "-Value"));
        Control::Row& row = lvActions.addRow(
            folder.tag,
            {folder.text, option.get(purgeOption(folder.tag, "-Enabled")) == "1" ? "Enabled" : "Disabled",
             isNumeric(days) ? days : "0",
             option.get(purgeOption(folder.tag, "-DeleteUnRead")) == "1" ? "Yes" : "No", folder.description});
        row.tag = folder.tag;
      }
    });
  }

  static inline const std::vector<ControlSpec> kControls = {
      {.name = "lblHeading", .kind = ControlKind::Label,
       .label = "The postoffice mailbox cleanup agent performs clean-up actions on all mailboxes in this postoffice.",
       .frame = {12, 12, 460, 32}},
      {.name = "lblActivities", .kind = ControlKind::Label, .label = "Available clean-up activities:",
       .frame = {12, 48, 300, 16}},
      {.name = "lvActions", .kind = ControlKind::ListView, .frame = {12, 68, 460, 140},
       .columns = {"Folder", "Status", "Days Old", "Delete Unread", "Description"}},
      {.name = "cmdProperties", .kind = ControlKind::Button, .label = "Properties..", .frame = {312, 218, 76, 24}},
      {.name = "cmdCancel", .kind = ControlKind::Button, .label = "Close", .frame = {396, 218, 76, 24},
       .isCancel = true},
  };
  Zelvane& console_;
  Control& lvActions = control("lvActions");
  std::string host_, postoffice_;
};

// ---- The page ---------------------------------------------------------------

class ppgPOAgents : public PostofficePage {
 public:
  explicit ppgPOAgents(Zelvane& console)
      : PostofficePage(console, "ppgPOAgents", kControls, "zvhelp.chm::/postofficeagents.htm", NumberedErrorTexts()) {
    onClick("cmdQuotaAgent", [this] { frmPostofficeQuotaNotification::SetQuota(snapIn(), host_, postoffice_); });
    onClick("cmdMailboxAgentSettings",
            [this] { frmPostofficeMailboxCleanUp::SetAgents(snapIn(), host_, postoffice_); });
  }

 private:
  static inline const std::vector<ControlSpec> kControls = {
      {.name = "lblHeading", .kind = ControlKind::Label,
       .label = "Zelvane allows you to configure the agents that are scheduled to run against each postoffice.",
       .frame = {12, 12, 330, 32}},
      {.name = "fraQuota", .kind = ControlKind::Frame, .label = "Quota Notification Agent",
       .frame = {12, 52, 330, 70}},
      {.name = "lblQuota", .kind = ControlKind::Label, .label = "Notify mail users when their quota is near exceeded.",
       .frame = {24, 74, 210, 32}, .container = "fraQuota"},
      {.name = "cmdQuotaAgent", .kind = ControlKind::Button, .label = "Settings...", .frame = {250, 78, 80, 24},
       .container = "fraQuota"},
      {.name = "fraCleanup", .kind = ControlKind::Frame, .label = "Mailbox Cleanup Agent", .frame = {12, 132, 330, 70}},
      {.name = "lblCleanup", .kind = ControlKind::Label,
       .label = "Clean mailboxes by deleting old messages meeting specified criteria.", .frame = {24, 154, 210, 32},
       .container = "fraCleanup"},
      {.name = "cmdMailboxAgentSettings", .kind = ControlKind::Button, .label = "Settings...",
       .frame = {250, 158, 80, 24}, .container = "fraCleanup"},
  };
};

}  // namespace

ZV_CONSOLE_PAGE(ppgPOAgents);

void frmPostofficeQuotaNotification::SetQuota(Zelvane& console, const std::string& host,
                                              const std::string& postoffice) {
  QuotaNotificationForm form(host, postoffice);
  console.ui().ShowModal(form);
}

void frmPostofficeMailboxCleanUp::SetAgents(Zelvane& console, const std::string& host, const std::string& postoffice) {
  MailboxCleanUpForm form(console, host, postoffice);
  console.ui().ShowModal(form);
}

void frmFolderClean::EditFolder(Zelvane& console, const std::string& host, const std::string& postoffice,
                                const std::string& folder) {
  FolderCleanForm form;
  form.Postoffice = postoffice;
  form.Mailbox.clear();
  form.Host = host;
  form.Folder = folder;
  console.ui().ShowModal(form);
}

}  // namespace zv::console
