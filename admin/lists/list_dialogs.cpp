// "Add Member to List" and the list's use of "Import Members".
#include "admin/lists/list_dialogs.h"

#include "admin/console/console_utilities.h"
#include "admin/console/import_members_dialog.h"
#include "admin/lists/list_operations.h"
#include "platform/console/controls.h"

namespace zv::console::ext {
namespace {

// Asks for one list member address and starts the import of many from a file. GetAddress shows the
// form modally and returns its result, which ok() fills after the checks and Cancel clears.
// ImportMembers adapts the shared import dialog with options and a callback that hands the chosen
// file to ListOperations.
class ListMemberForm : public Form {
 public:
  ListMemberForm() : Form("frmGroupMember", "Add Member to List", kControls) {
    onClick("cmdOK", [this] { ok(); });
    onClick("cmdCancel", [this] {
      result.clear();
      Unload();
    });
  }
  void Load() override { IsTabKeyPressed(); }

  std::string result;

 private:
  void ok() {
    const std::string address = txtAddress.text();
    // The empty test comes first because IsValidListEmailAddress refuses an empty text too, which
    // would give the less helpful message.
    const char* problem = address.empty()                     ? "You need to enter an address."
                          : !IsValidListEmailAddress(address) ? "Not a valid email address."
                                                              : nullptr;
    if (problem) {
      ui().MsgBox(problem);
      txtAddress.setFocus();
      return;
    }
    result = "[SMTP:" + address + "]";
    Unload();
  }

  static inline const std::vector<ControlSpec> kControls = {
      {.name = "Label2", .kind = ControlKind::Label, .label = "Enter e-mail address of new list member:",
       .frame = {12, 12, 300, 18}},
      {.name = "txtAddress", .kind = ControlKind::Text, .frame = {12, 34, 300, 20}, .keys = KeyFilter::NoSpaces},
      {.name = "cmdOK", .kind = ControlKind::Button, .label = "OK", .frame = {148, 66, 80, 24}, .isDefault = true},
      {.name = "cmdCancel", .kind = ControlKind::Button, .label = "Cancel", .frame = {232, 66, 80, 24},
       .isCancel = true},
  };

  Control& txtAddress = control("txtAddress");
};

}  // namespace

std::string frmListMember::GetAddress(Ui& ui) {
  ListMemberForm form;
  ui.ShowModal(form);
  return form.result;
}

void frmListImport::ImportMembers(Ui& ui, const std::string& list, const std::string& postoffice,
                                  const std::string& host) {
  ImportMembersOptions options;
  options.chooseFirstColumn = false;
  options.requireColumn = false;
  options.numberFirst = false;
  // ImportListMembers clears its skip flag through a reference. ignoreFirst is the callback's own
  // copy, so the dialog's value does not change. The other captures are references to this
  // function's arguments.
  options.import = [&](const std::string& file, int16_t column, const std::string& separator, bool ignoreFirst) {
    return ListOperations(ui).ImportListMembers(file, list, postoffice, column, separator, ignoreFirst, host);
  };
  ShowImportMembers(ui, options);
}

}  // namespace zv::console::ext
