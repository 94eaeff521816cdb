// The import dialog's steps: the file chosen on the administered machine,
// the separator from the file type and qualifier, the column list from the
// first line, the preview, and the import through the caller's routine.
#include "admin/console/import_members_dialog.h"

#include <algorithm>

#include "admin/console/console_utilities.h"
#include "admin/console/delimited_lines.h"
#include "admin/console/mod_main.h"
#include "platform/console/controls.h"
#include "platform/console/ui.h"
#include "platform/paths.h"

namespace zv::console {
namespace {

constexpr const char* kDoubleQuote = "Double quote {\"}";
constexpr int kPreviewLines = 50;

// The file's lines; false when it cannot be read (errorText then says why).
bool readLines(const std::string& file, std::vector<std::string>& lines, std::string& errorText) {
  std::string data;
  if (file.empty() || !zv::path::readFile(zv::path::resolve(zv::path::toNative(file)), data)) {
    errorText = zv::path::errorText(zv::path::lastError() ? zv::path::lastError() : 2);
    return false;
  }
  lines = TextLines(data);
  return true;
}

class ImportMembersForm : public Form {
 public:
  explicit ImportMembersForm(const ImportMembersOptions& options)
      : Form("frmImportMembers", "Import Members", kControls), options_(options) {
    onClick("cmdFile", [this] { selectFile(); });
    onClick("chkIgnoreFirst", [this] { reload(); });
    onClick("cboFileType", [this] { reload(); });
    onClick("cboQualifier", [this] { reload(); });
    onClick("cboEmail", [this] { LoadPreview(); });
    onClick("cmdImport", [this] { import(); });
    onClick("cmdClose", [this] { Unload(); });
  }

  void Load() override {
    IsTabKeyPressed();
    cboQualifier.clearItems();
    cboQualifier.addItem(kDoubleQuote);
    cboQualifier.addItem("none");
    cboQualifier.setListIndex(0);
    cboFileType.clearItems();
    cboFileType.addItem("Comma Delimited");
    cboFileType.addItem("Tab Delimited");
    cboFileType.setListIndex(0);
  }

  // False when the file cannot be read or has no first line: the column
  // list then stays as it was.
  bool LoadColumns() {
    if (file_.empty()) return false;
    separator_ = ImportSeparator(cboFileType.listIndex() == 1, cboQualifier.listIndex() == 0);
    std::vector<std::string> lines;
    std::string errorText;
    if (!readLines(file_, lines, errorText) || lines.empty()) return false;
    cboEmail.clearItems();
    std::string value;
    for (int n = 1; GetColumnValue(lines.front(), separator_, n, value); ++n)
      cboEmail.addItem(options_.numberFirst ? std::to_string(n) + ": " + value : value + ": " + std::to_string(n));
    if (options_.chooseFirstColumn && cboEmail.listCount() > 0) cboEmail.setListIndex(0);
    return true;
  }

  // Column values as they stand (neither trimmed nor checked) of the first
  // 50 lines, the heading and empty lines left out.
  void LoadPreview() {
    if (file_.empty()) return;
    std::vector<std::string> lines;
    std::string errorText;
    lvwResult.clearRows();
    if (!readLines(file_, lines, errorText)) {
      ui().MsgBox(errorText);
      return;
    }
    if (lines.empty()) {
      ui().MsgBox("Input past end of file");
      return;
    }
    const int column = cboEmail.listIndex() + 1;
    const int count = std::min<int>(kPreviewLines, static_cast<int>(lines.size()));
    for (int i = 0; i < count; ++i) {
      const std::string& line = lines[static_cast<size_t>(i)];
      if ((i == 0 && chkIgnoreFirst.checked()) || line.empty()) continue;
      std::string value;
      GetColumnValue(line, separator_, column, value);
      if (!value.empty()) lvwResult.addRow(std::to_string(i + 1), {value});
    }
  }

 private:
  void reload() {
    if (LoadColumns()) LoadPreview();
  }

  void selectFile() {
    std::string chosen;
    try {
      FileChoice choice;
      choice.filter = "Text files (*.txt)|*.txt|CSV files (*.csv)|*.csv|All files (*.*)|*.*";
      chosen = ui().ChooseFile(choice);
    } catch (const std::exception&) {
      return;
    }
    file_ = chosen;
    if (!file_.empty()) txtFile.setText(file_);
    reload();
  }

  void import() {
    if (file_.empty()) {
      ui().MsgBox("Please select a file.", MsgButtons::Ok, MsgIcon::Information, "Error");
      return;
    }
    if (options_.requireColumn && cboEmail.listIndex() < 0) {
      ui().MsgBox("Please select a column to import.", MsgButtons::Ok, MsgIcon::Information, "Error");
      return;
    }
    const auto column = static_cast<int16_t>(cboEmail.listIndex() + 1);
    const std::optional<bool> rejected = options_.import(file_, column, separator_, chkIgnoreFirst.checked());
    if (rejected.value_or(false))
      ui().MsgBox(kGroupImportRejected, MsgButtons::Ok, MsgIcon::Information, "Error");
    Unload();
  }

  static inline const std::vector<ControlSpec> kControls = {
      {.name = "cmdFile", .kind = ControlKind::Button, .label = "Select File...", .frame = {12, 12, 96, 24}},
      {.name = "txtFile", .kind = ControlKind::Text, .frame = {116, 14, 260, 20}, .locked = true},
      {.name = "chkIgnoreFirst", .kind = ControlKind::Check, .label = "Ignore first line", .frame = {12, 44, 200, 20}},
      {.name = "cboFileType", .kind = ControlKind::Combo, .label = "File type:", .frame = {116, 72, 160, 20}},
      {.name = "cboQualifier", .kind = ControlKind::Combo, .label = "Text qualifier:", .frame = {116, 100, 160, 20}},
      {.name = "cboEmail", .kind = ControlKind::Combo, .label = "Select email column:", .frame = {116, 128, 260, 20}},
      {.name = "lvwResult", .kind = ControlKind::ListView,
       .label = "Preview (only the first 50 lines of the import file are shown):", .frame = {12, 176, 364, 200},
       .columns = {"Email"}},
      {.name = "cmdImport", .kind = ControlKind::Button, .label = "Import", .frame = {212, 388, 80, 24}},
      {.name = "cmdClose", .kind = ControlKind::Button, .label = "Close", .frame = {296, 388, 80, 24},
       .isCancel = true},
  };

  Control& txtFile = control("txtFile");
  Control& chkIgnoreFirst = control("chkIgnoreFirst");
  Control& cboFileType = control("cboFileType");
  Control& cboQualifier = control("cboQualifier");
  Control& cboEmail = control("cboEmail");
  Control& lvwResult = control("lvwResult");

  const ImportMembersOptions& options_;
  std::string file_, separator_;
};

}  // namespace

void ShowImportMembers(Ui& ui, const ImportMembersOptions& options) {
  ImportMembersForm form(options);
  ui.ShowModal(form);
}

}  // namespace zv::console
