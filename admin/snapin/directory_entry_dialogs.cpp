// The postoffice directory's dialogs: frmDirectoryEntry adds one entry or
// changes the address and display name of one; frmDirectoryImport adds the
// "emailaddress,display name" lines of a file. Both work through
// ZVAODP.Directory on the host the opener gives. A text that would split
// the stored record (a TAB or a line break) is refused with the dialog's
// own error and nothing is written.
#include <stdexcept>
#include <vector>

#include "admin/console/delimited_lines.h"
#include "admin/console/stored_names.h"
#include "admin/snapin/console_dialogs.h"
#include "admin/snapin/zelvane_snapin.h"
#include "platform/automation/variant.h"
#include "platform/change_batch.h"
#include "platform/paths.h"

namespace zv::console {
namespace {

using automation::Variant;

void setEntry(BoundObject& entry, const std::string& account, const std::string& displayName, int32_t entryType,
              const std::string& mailAddress) {
  entry.setText("Account", account);
  entry.setText("DirectoryEntryID", "");
  entry.setText("DirectoryLocatorID", "");
  entry.setText("DisplayName", displayName);
  entry.setNumber("EntryType", entryType);
  entry.setText("MailAddress", mailAddress);
}

// modConfig.DirectoryEntryExists: the postoffice's directory holds the address.
bool directoryEntryExists(const std::string& address, const std::string& host, const std::string& postoffice) {
  BoundObject entry("ZVAODP.Directory", host);
  setEntry(entry, postoffice, "", -1, SMTPAddressOf(address));
  return entry.call("GetDirectory") == 1;
}

// A new entry: type 0, no id or locator, the address in internal form.
int32_t addDirectoryEntry(const std::string& host, const std::string& account, const std::string& displayName,
                          const std::string& address) {
  BoundObject entry("ZVAODP.Directory", host);
  setEntry(entry, account, displayName, 0, SMTPAddressOf(address));
  return entry.call("AddDirectory");
}

// Each entry's address of the postoffice's directory until visit returns false.
void forEachDirectoryAddress(const std::string& host, const std::string& postoffice, const NameVisit& visit) {
  BoundObject entry("ZVAODP.Directory", host);
  setEntry(entry, postoffice, "", -1, "");
  for (int32_t found = entry.call("FindFirstDirectory"); found == 1; found = entry.call("FindNextDirectory")) {
    if (!visit(entry.text("MailAddress"))) return;
    setEntry(entry, postoffice, "", -1, "");
  }
}

// Every "[SMTP:" and "]" dropped from an SMTP address; other texts unchanged.
std::string externalForm(std::string address) {
  if (address.rfind("[SMTP:", 0) != 0) return address;
  for (size_t at; (at = address.find("[SMTP:")) != std::string::npos;) address.erase(at, 6);
  for (size_t at; (at = address.find(']')) != std::string::npos;) address.erase(at, 1);
  return address;
}

std::string internalForm(const std::string& address) {
  return address.rfind('[', 0) == 0 ? address : SMTPAddressOf(address);
}

class DirectoryEntryForm : public Form {
 public:
  DirectoryEntryForm() : Form("frmDirectoryEntry", "Add Directory Entry", kControls) {
    onClick("CmdOK", [this] { ok(); });
    onClick("CmdCancel", [this] {
      Status = 0;
      result = false;
      Unload();
    });
  }

  void Load() override {
    Status = 0;
    IsTabKeyPressed();
    FormSet();
  }

  void FormSet() {
    if (Mode != "Edit") {
      caption = "Add Directory Entry";
      return;
    }
    caption = "Edit Directory Entry";
    if (LoadEntry() == 1) {
      txtMailAddress.setText(MailAddress);
      txtDisplayName.setText(DisplayName);
    }
  }

  void FormGet() {
    MailAddress = txtMailAddress.text();
    DisplayName = txtDisplayName.text();
  }

  std::string Mode, Host, Account, MailAddress, DisplayName, DirectoryEntryID, DirectoryLocatorID;
  int32_t EntryType = 0;
  int32_t Status = 0;
  // The entry the opener named.
  std::string givenAddress, givenDisplayName;
  bool result = false;

 private:
  int32_t LoadEntry() {
    BoundObject entry("ZVAODP.Directory", Host);
    setEntry(entry, Account, givenDisplayName, -1, givenAddress);
    const int32_t found = entry.call("GetDirectory");
    if (found == 1) {
      Account = entry.text("Account");
      DisplayName = entry.text("DisplayName");
      MailAddress = externalForm(entry.text("MailAddress"));
      EntryType = entry.number("EntryType");
      DirectoryEntryID = entry.text("DirectoryEntryID");
      DirectoryLocatorID = entry.text("DirectoryLocatorID");
    }
    return found;
  }

  int32_t AddEntry() {
    if (directoryEntryExists(MailAddress, Host, Account)) {
      ui().MsgBox("The address " + MailAddress + " already exists in this directory.", MsgButtons::Ok,
                  MsgIcon::Warning, "Warning");
      return 0;
    }
    if (!IsFieldText(DisplayName)) return 0;
    return addDirectoryEntry(Host, Account, DisplayName, MailAddress);
  }

  int32_t EditEntry() {
    const std::string newAddress = internalForm(txtMailAddress.text());
    const std::string newName = txtDisplayName.text();
    if (!IsFieldText(newAddress) || !IsFieldText(newName)) return 0;
    BoundObject entry("ZVAODP.Directory", Host);
    setEntry(entry, Account, givenDisplayName, -1, internalForm(givenAddress));
    return entry.call("EditDirectory", {Variant::text(DirectoryEntryID), Variant::longValue(EntryType),
                                        Variant::text(DirectoryLocatorID), Variant::text(Account),
                                        Variant::text(newAddress), Variant::text(newName)});
  }

  void ok() {
    if (Mode == "Edit") {
      if (EditEntry() == 0) {
        ui().MsgBox("Unable to edit Directory Entry", MsgButtons::Ok, MsgIcon::Error, "Error");
        return;
      }
    } else {
      FormGet();
      if (!IsValidEmailAddress(txtMailAddress.text())) {
        ui().MsgBox("You must enter a valid email address for this directory entry.", MsgButtons::Ok,
                    MsgIcon::Warning, "Warning");
        txtDisplayName.setFocus();
        return;
      }
      if (AddEntry() == 0) {
        ui().MsgBox("Unable to add Directory Entry", MsgButtons::Ok, MsgIcon::Error, "Error");
        return;
      }
    }
    result = true;
    Unload();
  }

  static inline const std::vector<ControlSpec> kControls = {
      {.name = "txtDisplayName", .kind = ControlKind::Text, .label = "Display Name:", .frame = {110, 12, 220, 20}},
      {.name = "txtMailAddress", .kind = ControlKind::Text, .label = "Mail Address:", .frame = {110, 40, 220, 20}},
      {.name = "CmdOK", .kind = ControlKind::Button, .label = "OK", .frame = {170, 72, 76, 24}, .isDefault = true},
      {.name = "CmdCancel", .kind = ControlKind::Button, .label = "Cancel", .frame = {254, 72, 76, 24},
       .isCancel = true},
  };
  Control& txtDisplayName = control("txtDisplayName");
  Control& txtMailAddress = control("txtMailAddress");
};

class DirectoryImportForm : public Form {
 public:
  DirectoryImportForm(std::string host, std::string account)
      : Form("frmDirectoryImport", "Directory Import", kControls), Host(std::move(host)), Account(std::move(account)) {
    onClick("cmdFile", [this] {
      try {
        FileChoice choice;
        choice.filter = "Text files (*.txt)|*.txt|CSV files (*.csv)|*.csv|All files (*.*)|*.*";
        const std::string chosen = ui().ChooseFile(choice);
        if (chosen.empty()) return;
        file_ = chosen;
        txtFile.setText(chosen);
      } catch (const std::exception&) {
        // A chooser that fails changes nothing.
      }
    });
    onClick("cmdClose", [this] { Unload(); });
    onClick("cmdImport", [this] { import(); });
  }

  std::string Host, Account;
  bool imported = false;

 private:
  void import() {
    if (txtFile.text().empty()) {
      ui().MsgBox("Please select a file.", MsgButtons::Ok, MsgIcon::Information, "Error");
      return;
    }
    std::string data;
    const std::string path = zv::path::resolve(zv::path::toNative(file_));
    zv::path::DirEntry found;
    if (file_.empty() || !zv::path::stat(path, found) || found.isDirectory) {
      ui().MsgBox("The file selected does not exist. Please select another.", MsgButtons::Ok, MsgIcon::Error, "Error");
      txtFile.setFocus();
      return;
    }
    if (!zv::path::readFile(path, data)) throw std::runtime_error(zv::path::errorText(zv::path::lastError()));
    bool skipped = false;
    // The directory's table is rewritten once for the whole file.
    zv::batch::Scope batch;
    const std::vector<std::string> lines = TextLines(data);
    // A directory no larger than the file is read once: a line none of its
    // addresses could equal needs no look-up.
    StoredNames known(lines.size(), [&](const NameVisit& add) { forEachDirectoryAddress(Host, Account, add); });
    for (const std::string& line : lines) {
      std::string address, displayName;
      GetColumnValue(line, ",", 1, address);
      GetColumnValue(line, ",", 2, displayName);
      address = TrimSpaces(address);
      displayName = TrimSpaces(displayName);
      // Each line meets the directory as the lines before left it.
      if (!IsValidEmailAddress(address) || !IsFieldText(displayName) ||
          (known.mayHold(SMTPAddressOf(address)) && directoryEntryExists(address, Host, Account)) ||
          addDirectoryEntry(Host, Account, displayName, address) != 1) {
        skipped = true;
        continue;
      }
      known.add(SMTPAddressOf(address));
      imported = true;
    }
    if (!batch.Commit()) {
      imported = false;
      skipped = true;
    }
    ui().MsgBox(skipped ? "One or more email directory entries were invalid or already exist and not all could be "
                          "imported."
                        : "Directory entries imported.",
                MsgButtons::Ok, MsgIcon::Information, "Done");
    Unload();
  }

  static inline const std::vector<ControlSpec> kControls = {
      {.name = "lblFormat", .kind = ControlKind::Label,
       .label = "To import directory entries for the postoffice you must use a comma delimited file which is "
                "formatted as:",
       .frame = {12, 12, 340, 32}},
      {.name = "lblFormatLine", .kind = ControlKind::Label, .label = "emailaddress,display name",
       .frame = {12, 48, 340, 16}},
      {.name = "cmdFile", .kind = ControlKind::Button, .label = "Select File...", .frame = {12, 74, 96, 24}},
      {.name = "txtFile", .kind = ControlKind::Text, .frame = {116, 76, 236, 20}, .locked = true},
      {.name = "cmdImport", .kind = ControlKind::Button, .label = "Import", .frame = {188, 110, 80, 24}},
      {.name = "cmdClose", .kind = ControlKind::Button, .label = "Close", .frame = {272, 110, 80, 24},
       .isCancel = true},
  };
  Control& txtFile = control("txtFile");
  std::string file_;
};

}  // namespace

bool frmDirectoryEntry::AddDirectoryMember(Zelvane& console, const std::string& mode, const std::string& host,
                                           const std::string& displayName, const std::string& account,
                                           const std::string& mailAddress) {
  DirectoryEntryForm form;
  form.Mode = mode;
  form.Host = host;
  form.Account = account;
  form.DisplayName = form.givenDisplayName = displayName;
  form.MailAddress = form.givenAddress = mailAddress;
  form.result = false;
  console.ui().ShowModal(form);
  return form.result;
}

// True when at least one entry was added: the opener then shows the list again.
bool frmDirectoryImport::Import(Zelvane& console, const std::string& host, const std::string& account) {
  DirectoryImportForm form(host, account);
  console.ui().ShowModal(form);
  return form.imported;
}

}  // namespace zv::console
