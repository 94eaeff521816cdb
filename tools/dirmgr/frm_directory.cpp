// The directory manager's main window.
#include "tools/dirmgr/frm_directory.h"

#include <functional>
#include <vector>

#include "platform/console/ui.h"
#include "tools/dirmgr/directory_entry_api.h"
#include "tools/dirmgr/form_directory.h"
#include "tools/dirmgr/frm_directory_entry.h"
#include "tools/dirmgr/frm_ldap.h"

namespace zv::dirmgr {

namespace {

using zv::console::Control;
using zv::console::ControlKind;
using zv::console::MsgAnswer;
using zv::console::MsgButtons;
using zv::console::MsgIcon;

// Runs the main window: a combo of postoffices, the entries of the chosen one, and buttons that
// add, edit, remove and import. The commands, apart from Exit, go through guarded(), which shows
// an exception in a box and keeps the window open. Each command reads the postoffice from the
// combo afresh, and the list is filled again after a change. Adding, editing and single removal
// use one editor window kept for reuse; removing several rows in sink mode goes straight to the
// directory front.
const std::vector<zv::console::ControlSpec> kControls = {
    {.name = "fraDirectory", .kind = ControlKind::Frame, .label = "Directory Entries", .frame = {8, 8, 600, 352}},
    {.name = "lstDirectory", .kind = ControlKind::Combo, .label = "Current Directory:", .frame = {128, 32, 464, 21},
     .container = "fraDirectory"},
    {.name = "lvDirectory", .kind = ControlKind::ListView, .label = "Directory Entries:", .frame = {20, 84, 412, 264},
     .columns = {"Display Name", "E-Mail Address"}, .multiSelect = true, .container = "fraDirectory"},
    {.name = "CmdAdd", .kind = ControlKind::Button, .label = "Add Directory Entry", .frame = {444, 84, 148, 26},
     .container = "fraDirectory"},
    {.name = "CmdEdit", .kind = ControlKind::Button, .label = "Edit Directory Entry", .frame = {444, 118, 148, 26},
     .container = "fraDirectory"},
    {.name = "CmdRemove", .kind = ControlKind::Button, .label = "Remove Directory Entry", .frame = {444, 152, 148, 26},
     .container = "fraDirectory"},
    {.name = "cmdImport", .kind = ControlKind::Button, .label = "Import from Address Map", .frame = {444, 186, 148, 26},
     .container = "fraDirectory"},
    // Nothing shows it.
    {.name = "cmdLDAPImport", .kind = ControlKind::Button, .label = "Import from LDAP", .frame = {444, 220, 148, 26},
     .visible = false, .container = "fraDirectory"},
    {.name = "CmdQuit", .kind = ControlKind::Button, .label = "&Exit", .frame = {520, 368, 88, 26}},
};

// The row values the editor is opened with; copied, since the list is
// filled again afterwards.
struct RowValues {
  // The list's row key, not the id; GetDirectoryEntryIDFromKey cuts the id out where it is needed.
  std::string key;
  std::string displayName;
  std::string mailAddress;
};

class FrmDirectory : public zv::console::Form {
 public:
  // Handlers and lookups find controls by the names in kControls, so a control renamed there has
  // to be renamed throughout this class.
  FrmDirectory() : Form("frmDirectory", kProgramTitle, kControls) {
    onClick("lstDirectory", [this] {
      // While Load is still filling the combo a selection does nothing here; Load lists the
      // entries itself once the combo is complete.
      if (loaded_) guarded([this] { listEntries(); });
    });
    onClick("CmdAdd", [this] { guarded([this] { add(); }); });
    onClick("CmdEdit", [this] { guarded([this] { openEditor("Edit"); }); });
    onDblClick("lvDirectory", [this] { guarded([this] { openEditor("Edit"); }); });
    onClick("CmdRemove", [this] { guarded([this] { remove(); }); });
    onClick("cmdImport", [this] { guarded([this] { import(); }); });
    onClick("cmdLDAPImport", [this] { guarded([this] { showSinkEntries(); }); });
    onClick("CmdQuit", [this] { Unload(); });
  }

  void Load() override {
    // Read before any command can run, because remove() chooses its way by it.
    ReadSinkMode();
    guarded([this] {
      LoadPostoffices(control("lstDirectory"));
      listEntries();
    });
    // Set even when the filling failed and was reported, so that a later choice in the combo can
    // still list entries.
    loaded_ = true;
  }

 private:
  // A command ends where it throws, and whatever follows in it, such as filling the list again, is
  // skipped. Only exceptions derived from std::exception are caught.
  void guarded(const std::function<void()>& command) {
    try {
      command();
    } catch (const std::exception& error) {
      ReportRunTimeError(ui(), error);
    }
  }

  std::string currentPostoffice() { return PostofficeOfItem(control("lstDirectory")); }

  void listEntries() {
    std::string postoffice = currentPostoffice();
    if (postoffice.empty()) {
      // Without a postoffice the rows of the previous one must not stay on show.
      control("lvDirectory").clearRows();
      return;
    }
    LoadDirectoryEntries(control("lvDirectory"), postoffice);
  }

  // Created on first use and then the same object each time, so callers set Mode and Account anew
  // before every showing.
  FrmDirectoryEntry& editor() {
    if (!editor_) editor_ = std::make_unique<FrmDirectoryEntry>();
    return *editor_;
  }

  // Nothing when no row is selected or its display name is empty; the editor is then not opened. A
  // missing second cell gives an empty address.
  std::optional<RowValues> currentRow() {
    Control::Row* row = control("lvDirectory").selectedRow();
    if (row == nullptr || row->cells.empty() || row->cells[0].empty()) return std::nullopt;
    return RowValues{row->key, row->cells[0], row->cells.size() > 1 ? row->cells[1] : ""};
  }

  void showEditor(FrmDirectoryEntry& dialog) {
    ui().ShowModal(dialog);
    // Read after ShowModal has returned; with any other status the list and its selection are left
    // alone.
    if (dialog.Status == 1) listEntries();
  }

  void add() {
    std::string postoffice = currentPostoffice();
    if (postoffice.empty()) return;
    FrmDirectoryEntry& dialog = editor();
    dialog.Mode = "Add";
    dialog.Account = postoffice;
    showEditor(dialog);
  }

  void openEditor(const std::string& mode) {
    std::string postoffice = currentPostoffice();
    std::optional<RowValues> row = currentRow();
    if (postoffice.empty() || !row) return;
    FrmDirectoryEntry& dialog = editor();
    dialog.Mode = mode;
    dialog.Account = postoffice;
    dialog.DisplayName = row->displayName;
    dialog.MailAddress = row->mailAddress;
    // Empty for an entry without an id, so the editor then has only the display name and address
    // to tell it by.
    dialog.DirectoryEntryID = GetDirectoryEntryIDFromKey(row->key);
    showEditor(dialog);
  }

  void remove() {
    std::string postoffice = currentPostoffice();
    if (postoffice.empty()) return;
    // Values are copied before the question is asked and anything is deleted, so the loop below
    // does not depend on the list's rows. The address is left empty because removal does not use
    // it.
    std::vector<RowValues> selected;
    for (const Control::Row& row : control("lvDirectory").rows())
      if (row.selected) selected.push_back({row.key, row.cells.empty() ? "" : row.cells[0], ""});
    // Outside sink mode the editor opens even when several rows are selected, and it is given just
    // the one that selectedRow() returns.
    if (!SinkMode() || selected.size() <= 1) {
      openEditor("Remove");
      return;
    }
    MsgAnswer answer = ui().MsgBox(
        "You have selected multiple items to delete. Are you sure you want to delete these items?",
        MsgButtons::YesNoCancel, MsgIcon::Question, "Multiple Deletion Confirmation");
    if (answer != MsgAnswer::Yes) return;
    for (const RowValues& row : selected) {
      std::string id = GetDirectoryEntryIDFromKey(row.key);
      // Without id and display name the filter would hold the postoffice
      // alone and remove every entry of it.
      if (id.empty() && row.displayName.empty()) continue;
      // Cleared for each row. Otherwise the DIRECTORYID of one row would still be in the filter
      // when the next is looked up by DISPLAYNAME, and both conditions would apply.
      entries::ClearFilter();
      entries::SetFilterProperty("POSTOFFICE", postoffice);
      if (!id.empty())
        entries::SetFilterProperty("DIRECTORYID", id);
      else
        entries::SetFilterProperty("DISPLAYNAME", row.displayName);
      // The order matters: DeleteEntry takes no argument, so what it acts on is settled by the
      // filter and the fetch before it.
      entries::GetEntry();
      entries::DeleteEntry();
    }
    listEntries();
  }

  void import() {
    std::string postoffice = currentPostoffice();
    if (postoffice.empty()) return;
    MsgAnswer answer = ui().MsgBox(
        "Are you sure you want to import e-mail addresses from the Postoffice Address Map into the Postoffice "
        "Direcory?",
        MsgButtons::YesNo, MsgIcon::Question, "Import Addresses");
    if (answer != MsgAnswer::Yes) return;
    // Caught here and not left to guarded(), so that the list is filled again even after an import
    // that broke off.
    try {
      ImportFromAddressMap(postoffice);
    } catch (const std::exception& error) {
      ReportRunTimeError(ui(), error);
    }
    listEntries();
  }

  void showSinkEntries() {
    FrmLDAP dialog;
    dialog.Postoffice = currentPostoffice();
    ui().ShowModal(dialog);
  }

  bool loaded_ = false;
  std::unique_ptr<FrmDirectoryEntry> editor_;
};

}  // namespace

// The class stays private to its namespace here; callers get it as a plain Form and own it.
std::unique_ptr<zv::console::Form> NewDirectoryWindow() { return std::make_unique<FrmDirectory>(); }

}  // namespace zv::dirmgr
