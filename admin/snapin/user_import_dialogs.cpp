// The user import and export dialogs of a postoffice: "Import Users" (this
// machine's accounts), "Select User", "Import Users for postoffice" (a
// comma-delimited file) and "Export Users". The work itself is modUsers and
// user_transfer; the forms check what was typed and report.
#include <sys/stat.h>

#include <algorithm>

#include "admin/console/delimited_lines.h"
#include "admin/console/error_report.h"
#include "admin/console/mod_users.h"
#include "admin/console/user_transfer.h"
#include "admin/snapin/console_dialogs.h"
#include "admin/snapin/zelvane_snapin.h"
#include "platform/names.h"
#include "platform/paths.h"

namespace zv::console {
namespace {

constexpr const char* kTextFilter = "Text files (*.txt)|*.txt|CSV files (*.csv)|*.csv|All files (*.*)|*.*";

// The sorted account lists order as their entries compare without case.
void fillSorted(Control& list, std::vector<std::string> names) {
  std::stable_sort(names.begin(), names.end(),
                   [](const std::string& a, const std::string& b) { return zv::path::listingLess(a, b); });
  for (auto& name : names) list.addItem(std::move(name));
}

void setDomainQuery(BoundObject& domain, const std::string& postoffice) {
  domain.setText("AccountName", postoffice);
  domain.setText("DomainName", "");
  domain.setNumber("Status", -1);
  domain.setNumber("DomainRedirectionStatus", -1);
  domain.setText("DomainRedirectionHosts", "");
}

// The network's domains and servers. This machine answers no server
// enumeration, so the list stays as it is.
void networkDomains(Control&) {}

// ---- Import Users -----------------------------------------------------------

class ImportUsersForm : public Form {
 public:
  ImportUsersForm(Zelvane& console, std::string postoffice)
      : Form("frmImportUsers", "Import Users", kControls), console_(console), postoffice_(std::move(postoffice)) {
    onClick("cboDomains", [this] { listUsers(); });
    onClick("cmdLoadDomains", [this] { loadDomains(); });
    onClick("cmdSelectAll", [this] {
      for (int i = 0; i < lstUsers.listCount(); ++i) lstUsers.setItemSelected(i, true);
      if (lstUsers.listCount() > 0) lstUsers.setListIndex(0);
    });
    onClick("chkQuota", [this] { txtQuota.setEnabled(!chkQuota.checked()); });
    onClick("chkRandom", [this] { txtPassword.setEnabled(!chkRandom.checked()); });
    onClick("chkCreateEmail", [this] { cboDomain.setEnabled(chkCreateEmail.checked()); });
    onClick("cmdImport", [this] { import(); });
    onClick("cmdClose", [this] { Unload(); });
  }

  void Load() override { IsTabKeyPressed(); }

  void prepare() {
    domainMode_ = false;
    chkQuota.setChecked(true);
    txtQuota.setEnabled(false);
    chkRandom.setChecked(true);
    txtPassword.setEnabled(false);
    chkCreateEmail.setChecked(true);
    cboDomains.addItem(GetLocalHostName(console_.ui()));
    cboDomains.setListIndex(0);
    BoundObject domains("ZVAOSM.Domain", console_.CurrentHost);
    setDomainQuery(domains, postoffice_);
    for (int32_t found = domains.call("FindFirstDomain"); found == 1; found = domains.call("FindNextDomain")) {
      cboDomain.addItem(domains.text("DomainName"));
      setDomainQuery(domains, postoffice_);
    }
    if (cboDomain.listCount() == 0) {
      chkCreateEmail.setChecked(false);
      chkCreateEmail.setEnabled(false);
      cboDomain.setEnabled(false);
    } else {
      cboDomain.setListIndex(0);
    }
  }

 private:
  Ui& out() { return console_.ui(); }

  void loadDomains() {
    domainMode_ = true;
    cboDomains.clearItems();
    ReportErrors(out(), {.prefix = "Error loading domains: ", .icon = MsgIcon::Error, .title = "Error"}, [&] {
      // Neither road (directory namespace, server enumeration) finds
      // domains on this machine.
      if (modUsers::UserImportSource() != 0) networkDomains(cboDomains);
    });
    if (cboDomains.listCount() == 0) {
      lstUsers.clearItems();
      out().MsgBox("No domains found.", MsgButtons::Ok, MsgIcon::Information, "Warning");
    } else {
      cboDomains.setListIndex(0);
    }
  }

  void listUsers() {
    lstUsers.clearItems();
    if (cboDomains.listIndex() < 0) return;
    const std::string server = "\\\\" + cboDomains.item(cboDomains.listIndex());
    ReportErrors(out(), {.prefix = "Error listing users: ", .icon = MsgIcon::Error, .title = "Error"}, [&] {
      fillSorted(lstUsers, domainMode_ ? modUsers::GetDomainUsers(out(), server, "")
                                       : modUsers::GetDomainUsersNetAPI(out(), server, ""));
    });
  }

  void import() {
    int32_t quota = -1;
    if (!chkQuota.checked()) {
      const std::optional<int32_t> typed = QuotaNumber(txtQuota.text());
      if (!typed) {
        out().MsgBox("You must either enter a quota, or give the users an umlimited quota.");
        return;
      }
      quota = *typed;
    }
    if (txtPassword.text().empty() && !chkRandom.checked()) {
      out().MsgBox("You must either enter a password, or gives the users a random password.");
      return;
    }
    const bool createEmail = chkCreateEmail.checked() && cboDomain.listIndex() >= 0;
    const std::string domain = createEmail ? cboDomain.item(cboDomain.listIndex()) : "";
    int created = 0;
    try {
      ModMain main = console_.operations();
      for (int i = 0; i < lstUsers.listCount(); ++i) {
        if (!lstUsers.itemSelected(i)) continue;
        const std::string name = lstUsers.item(i);
        if (!IsImportableMailboxName(name)) {
          out().MsgBox(name + " is not a valid name and the mailbox creation will be skipped.", MsgButtons::Ok,
                       MsgIcon::Warning, "Warning");
          continue;
        }
        const std::string password = chkRandom.checked() ? CreateRandomPassword() : txtPassword.text();
        // Only a mailbox that was made counts; a refusal was reported and
        // the account's address is still looked at.
        if (main.CreateMailbox(postoffice_, name, password, quota, "USER")) ++created;
        if (createEmail) {
          const std::string address = name + "@" + domain;
          std::string mappedPostoffice, destination;
          if (main.GetAddressMapping(address, mappedPostoffice, destination)) {
            out().MsgBox("The email address " + address + " is already being used in postoffice " + mappedPostoffice +
                             " (mapped to: " + destination + ") and cannot be added.",
                         MsgButtons::Ok, MsgIcon::Warning, "Error");
            return;
          }
          main.AddAddressMapping("SF", address, postoffice_, name);
        }
      }
    } catch (const std::exception& e) {
      out().MsgBox(e.what());
      return;
    }
    out().MsgBox(std::to_string(created) + " Mailboxes created.", MsgButtons::Ok, MsgIcon::Information, "Zelvane");
  }

  static inline const std::vector<ControlSpec> kControls = {
      {.name = "cboDomains", .kind = ControlKind::Combo, .label = "Select domain:", .frame = {12, 28, 220, 20}},
      {.name = "cmdLoadDomains", .kind = ControlKind::Button, .label = "Load Domains", .frame = {240, 26, 100, 24}},
      {.name = "lstUsers", .kind = ControlKind::List, .label = "Select users to add to this Post Office:",
       .frame = {12, 76, 328, 180}, .checkBoxes = true},
      {.name = "cmdSelectAll", .kind = ControlKind::Button, .label = "All", .frame = {12, 262, 60, 24}},
      {.name = "txtQuota", .kind = ControlKind::Text, .label = "Initial Quota:", .frame = {120, 296, 100, 20},
       .keys = KeyFilter::Digits},
      {.name = "chkQuota", .kind = ControlKind::Check, .label = "Unlimited Quota", .frame = {228, 296, 120, 20}},
      {.name = "txtPassword", .kind = ControlKind::Text, .label = "Initial Password:", .frame = {120, 324, 100, 20},
       .password = true},
      {.name = "chkRandom", .kind = ControlKind::Check, .label = "Use random initial passwords",
       .frame = {228, 324, 200, 20}},
      {.name = "chkCreateEmail", .kind = ControlKind::Check, .label = "Create email address for users",
       .frame = {12, 356, 220, 20}},
      {.name = "cboDomain", .kind = ControlKind::Combo, .label = "Using Domain:", .frame = {120, 384, 220, 20}},
      {.name = "cmdImport", .kind = ControlKind::Button, .label = "Import", .frame = {176, 420, 80, 24}},
      {.name = "cmdClose", .kind = ControlKind::Button, .label = "Close", .frame = {264, 420, 80, 24},
       .isCancel = true},
  };

  Zelvane& console_;
  std::string postoffice_;
  bool domainMode_ = false;
  Control& cboDomains = control("cboDomains");
  Control& lstUsers = control("lstUsers");
  Control& txtQuota = control("txtQuota");
  Control& chkQuota = control("chkQuota");
  Control& txtPassword = control("txtPassword");
  Control& chkRandom = control("chkRandom");
  Control& chkCreateEmail = control("chkCreateEmail");
  Control& cboDomain = control("cboDomain");
};

// ---- Select User ------------------------------------------------------------

class SelectUserForm : public Form {
 public:
  explicit SelectUserForm(Zelvane& console) : Form("frmSelectWindowsUser", "Select User", kControls), console_(console) {
    onClick("cboDomains", [this] {
      lstUsers.clearItems();
      if (cboDomains.listIndex() < 0) return;
      ReportErrors(console_.ui(), {.prefix = "Error listing users: ", .icon = MsgIcon::Error, .title = "Error"}, [&] {
        fillSorted(lstUsers, modUsers::GetDomainUsers(console_.ui(), "\\\\" + cboDomains.item(cboDomains.listIndex()), ""));
      });
    });
    onClick("cmdLoadDomains", [this] {
      cboDomains.clearItems();
      ReportErrors(console_.ui(), {.prefix = "Error loading domains: ", .icon = MsgIcon::Error, .title = "Error"}, [&] {
        networkDomains(cboDomains);
      });
      if (cboDomains.listCount() > 0) cboDomains.setListIndex(0);
    });
    // Without a domain and an account chosen there is nothing to return.
    onClick("cmdImport", [this] {
      result.clear();
      if (cboDomains.listIndex() >= 0 && lstUsers.listIndex() >= 0)
        result = cboDomains.item(cboDomains.listIndex()) + "\\" + lstUsers.item(lstUsers.listIndex());
      Unload();
    });
    onClick("cmdClose", [this] {
      result.clear();
      Unload();
    });
  }

  std::string result;

 private:
  static inline const std::vector<ControlSpec> kControls = {
      {.name = "cboDomains", .kind = ControlKind::Combo, .label = "Select domain:", .frame = {12, 28, 220, 20}},
      {.name = "cmdLoadDomains", .kind = ControlKind::Button, .label = "Load Domains", .frame = {240, 26, 100, 24}},
      {.name = "lstUsers", .kind = ControlKind::List, .label = "Select user:", .frame = {12, 76, 328, 180}},
      {.name = "cmdImport", .kind = ControlKind::Button, .label = "Select", .frame = {176, 266, 80, 24},
       .isDefault = true},
      {.name = "cmdClose", .kind = ControlKind::Button, .label = "Close", .frame = {264, 266, 80, 24},
       .isCancel = true},
  };
  Zelvane& console_;
  Control& cboDomains = control("cboDomains");
  Control& lstUsers = control("lstUsers");
};

// ---- Import Users for postoffice --------------------------------------------

class ImportTextUsersForm : public Form {
 public:
  ImportTextUsersForm(Zelvane& console, std::string postoffice)
      : Form("frmImportTXTUsers", "Import Users for postoffice", kControls),
        console_(console),
        postoffice_(std::move(postoffice)) {
    onClick("cmdFile", [this] {
      try {
        FileChoice choice;
        choice.filter = kTextFilter;
        const std::string chosen = ui().ChooseFile(choice);
        if (!chosen.empty()) txtFile.setText(chosen);
      } catch (const std::exception&) {
      }
    });
    onClick("optQuota", [this] { txtQuota.setEnabled(optQuota.listIndex() == 2); });
    onClick("optPassword", [this] { txtPassword.setEnabled(optPassword.listIndex() == 2); });
    onClick("cmdImport", [this] { import(); });
    onClick("cmdClose", [this] { Unload(); });
  }

  void Load() override {
    IsTabKeyPressed();
    optQuota.setListIndex(0);
    optPassword.setListIndex(0);
    txtQuota.setEnabled(false);
    txtPassword.setEnabled(false);
  }

 private:
  void error(const std::string& text, MsgIcon icon = MsgIcon::Information) {
    ui().MsgBox(text, MsgButtons::Ok, icon, "Error");
  }

  void import() {
    const std::string file = txtFile.text();
    if (file.empty()) return error("Please select a file.");
    TextImportSettings settings;
    settings.quota = static_cast<ImportSource>(std::max(0, optQuota.listIndex()));
    settings.password = static_cast<ImportSource>(std::max(0, optPassword.listIndex()));
    if (settings.quota == ImportSource::Typed) {
      const std::optional<int32_t> typed = QuotaNumber(txtQuota.text());
      if (!typed) {
        error("Please set a valid quota.");
        txtQuota.setFocus();
        return;
      }
      settings.typedQuota = *typed;
    }
    if (settings.password == ImportSource::Typed) {
      if (txtPassword.text().empty()) return error("Please set a password.");
      settings.typedPassword = txtPassword.text();
    }
    const std::string path = zv::path::resolve(zv::path::toNative(file));
    zv::path::DirEntry entry;
    if (!zv::path::stat(path, entry)) {
      error("The file selected does not exist. Please select another.", MsgIcon::Error);
      txtFile.setFocus();
      return;
    }
    // The whole file is read before anything is made: an unreadable file
    // creates nothing.
    std::string data;
    if (!zv::path::readFile(path, data)) {
      error("The file selected could not be read: " + zv::path::errorText(zv::path::lastError()), MsgIcon::Error);
      return;
    }
    TextImportOutcome outcome;
    try {
      ModMain main = console_.operations();
      outcome = ImportUserLines(main, postoffice_, TextLines(data), settings);
    } catch (const std::exception& e) {
      ui().MsgBox(std::string("Error importing users: ") + e.what(), MsgButtons::Ok, MsgIcon::Error, "Error");
      Unload();
      return;
    }
    ui().MsgBox(TextImportClosingText(outcome), MsgButtons::Ok, MsgIcon::Information, "Done");
    Unload();
  }

  static inline const std::vector<ControlSpec> kControls = {
      {.name = "lblFormat", .kind = ControlKind::Label,
       .label = "To import users to the local postoffice you must use a comma delimited file which is formatted as:",
       .frame = {12, 12, 360, 32}},
      {.name = "lblLayout", .kind = ControlKind::Label, .label = "emailaddress,password,quota",
       .frame = {12, 48, 360, 16}},
      {.name = "lblDefaults", .kind = ControlKind::Label,
       .label = "Password and quota are optional. If not provided, then the defaults below are used. Domains will be "
                "created if necessary.",
       .frame = {12, 68, 360, 32}},
      {.name = "cmdFile", .kind = ControlKind::Button, .label = "Select File...", .frame = {12, 108, 96, 24}},
      {.name = "txtFile", .kind = ControlKind::Text, .frame = {116, 110, 256, 20}, .locked = true},
      {.name = "fraQuota", .kind = ControlKind::Frame, .label = "Quota Settings", .frame = {12, 142, 176, 120}},
      {.name = "optQuota", .kind = ControlKind::Option, .frame = {20, 160, 160, 66},
       .items = {"From file", "Unlimited quota", "Set quota to:"},
       .buttons = {"optQuota(0)", "optQuota(1)", "optQuota(2)"}, .container = "fraQuota"},
      {.name = "txtQuota", .kind = ControlKind::Text, .label = "kilobytes", .frame = {20, 232, 80, 20},
       .keys = KeyFilter::Digits, .container = "fraQuota"},
      {.name = "fraPassword", .kind = ControlKind::Frame, .label = "Password Settings", .frame = {196, 142, 176, 120}},
      {.name = "optPassword", .kind = ControlKind::Option, .frame = {204, 160, 160, 66},
       .items = {"From file", "Random password", "Set password to:"},
       .buttons = {"optPassword(0)", "optPassword(1)", "optPassword(2)"}, .container = "fraPassword"},
      {.name = "txtPassword", .kind = ControlKind::Text, .frame = {204, 232, 160, 20}, .password = true,
       .container = "fraPassword"},
      {.name = "cmdImport", .kind = ControlKind::Button, .label = "Import", .frame = {208, 272, 80, 24}},
      {.name = "cmdClose", .kind = ControlKind::Button, .label = "Close", .frame = {292, 272, 80, 24},
       .isCancel = true},
  };

  Zelvane& console_;
  std::string postoffice_;
  Control& txtFile = control("txtFile");
  Control& optQuota = control("optQuota");
  Control& txtQuota = control("txtQuota");
  Control& optPassword = control("optPassword");
  Control& txtPassword = control("txtPassword");
};

// ---- Export Users -------------------------------------------------------------

class ExportUsersForm : public Form {
 public:
  ExportUsersForm(Zelvane& console, std::string postoffice)
      : Form("frmExportUsers", "Export Users", kControls), console_(console), postoffice_(std::move(postoffice)) {
    onClick("cmdFile", [this] {
      try {
        FileChoice choice;
        choice.mode = FileChoice::Mode::Save;
        const std::string chosen = ui().ChooseFile(choice);
        if (!chosen.empty()) txtFile.setText(chosen);
      } catch (const std::exception&) {
      }
    });
    onClick("cmdExport", [this] { exportUsers(); });
    onClick("cmdClose", [this] { Unload(); });
  }

  void Load() override {
    lstFields.clearItems();
    for (const char* column : kExportColumns) lstFields.addItem(column);
  }

 private:
  void warn(const std::string& text) { ui().MsgBox(text, MsgButtons::Ok, MsgIcon::Warning, "Warning"); }
  void failed(const std::string& description) {
    ui().MsgBox("Error exporting users:" + description, MsgButtons::Ok, MsgIcon::Error, "Error");
  }

  void exportUsers() {
    if (txtFile.text().empty()) {
      warn("You need to enter a filename");
      txtFile.setFocus();
      return;
    }
    std::array<bool, 7> columns{};
    bool any = false;
    for (int i = 0; i < lstFields.listCount() && i < static_cast<int>(columns.size()); ++i)
      any = (columns[static_cast<size_t>(i)] = lstFields.itemSelected(i)) || any;
    if (!any) return warn("You must select a field to export.");
    const std::string path = zv::path::resolve(zv::path::toNative(txtFile.text()));
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0 &&
        ui().MsgBox("This file already exists. Do you wish to overwrite it?", MsgButtons::YesNo, MsgIcon::Error,
                    "Overwrite") != MsgAnswer::Yes)
      return;
    ExportOutcome outcome;
    {
      ModMain main = console_.operations();
      outcome = BuildUserExport(main, postoffice_, columns);
    }
    // What was built before a failure is written, as far as it went.
    const std::string writeError = WriteExportFile(path, outcome.text);
    if (!writeError.empty()) return failed(writeError);
    if (!outcome.error.empty()) return failed(outcome.error);
    ui().MsgBox(std::to_string(outcome.count) + " Users exported", MsgButtons::Ok, MsgIcon::Information, "Zelvane");
  }

  static inline const std::vector<ControlSpec> kControls = {
      {.name = "lstFields", .kind = ControlKind::List, .label = "Select fields to export:",
       .frame = {12, 28, 300, 140}, .checkBoxes = true},
      {.name = "txtFile", .kind = ControlKind::Text, .label = "Export to:", .frame = {12, 196, 264, 20}},
      {.name = "cmdFile", .kind = ControlKind::Button, .label = "...", .frame = {284, 194, 28, 24}},
      {.name = "cmdExport", .kind = ControlKind::Button, .label = "Export", .frame = {148, 232, 80, 24}},
      {.name = "cmdClose", .kind = ControlKind::Button, .label = "Close", .frame = {232, 232, 80, 24},
       .isCancel = true},
  };

  Zelvane& console_;
  std::string postoffice_;
  Control& lstFields = control("lstFields");
  Control& txtFile = control("txtFile");
};

}  // namespace

void frmImportUsers::ImportUsers(Zelvane& console, const std::string& postoffice, const std::string&) {
  ImportUsersForm form(console, postoffice);
  try {
    form.prepare();
  } catch (const std::exception& e) {
    console.ui().MsgBox(e.what(), MsgButtons::Ok, MsgIcon::Error, "Zelvane");
    return;
  }
  console.ui().ShowModal(form);
}

std::string frmSelectWindowsUser::SelectUser(Zelvane& console) {
  SelectUserForm form(console);
  console.ui().ShowModal(form);
  return form.result;
}

void frmImportTXTUsers::ImportUsers(Zelvane& console, const std::string& postoffice, const std::string&) {
  ImportTextUsersForm form(console, postoffice);
  console.ui().ShowModal(form);
}

void frmExportUsers::ExportUsers(Zelvane& console, const std::string& postoffice) {
  ExportUsersForm form(console, postoffice);
  console.ui().ShowModal(form);
}

}  // namespace zv::console
