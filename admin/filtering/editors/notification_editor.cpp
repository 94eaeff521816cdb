// The notification editors' shared form.
#include "admin/filtering/editors/notification_editor.h"

#include "admin/console/bound_object.h"
#include "admin/filtering/editors/editor_checks.h"
#include "admin/filtering/editors/text_file_editor.h"
#include "admin/filtering/filter_routines.h"
#include "platform/paths.h"

namespace zv::filtering::editors {
namespace {

// Edits a notification that uses either the default message or a template file, with a recipient
// address when the design asks for one. Two single-item option controls act as a pair: choose
// clears the other one, and applyOptions enables the fields that belong to the choice. LoadStored
// takes the stored text apart into the controls and ValuesToSave builds it again, so both must
// agree on its format.
constexpr char kUseDefault[] = "Use default notification message";
constexpr char kUseTemplate[] = "Use template for notification";

std::vector<ControlSpec> notificationControls(const NotificationDesign& design) {
  // The address label and field take 48 more units, which moves everything below from 88 to 136.
  const int top = design.address ? 136 : 88;
  std::vector<ControlSpec> own;
  if (design.address) {
    own.push_back({.name = "Label2", .kind = ControlKind::Label, .label = "Address to send notification to:",
                   .frame = {12, 88, 240, 20}});
    own.push_back({.name = "txtAddress", .kind = ControlKind::Text, .frame = {12, 108, 364, 20}});
  }
  // Each option is a list of one item, so index 0 means chosen and -1 means not chosen.
  own.push_back({.name = "optUseDefault", .kind = ControlKind::Option, .frame = {12, top, 364, 20},
                 .items = {kUseDefault}});
  own.push_back({.name = "txtData", .kind = ControlKind::Text, .frame = {28, top + 24, 348, 20}, .maxLength = 1024});
  own.push_back({.name = "optUseTemplate", .kind = ControlKind::Option, .frame = {12, top + 52, 364, 20},
                 .items = {kUseTemplate}});
  // The label's name comes from the design, so shared code can't look it up under a fixed name.
  own.push_back({.name = design.listLabel, .kind = ControlKind::Label, .label = "Select template:",
                 .frame = {28, top + 78, 100, 20}});
  own.push_back({.name = "cboTemplate", .kind = ControlKind::Combo, .frame = {132, top + 76, 160, 20}});
  own.push_back({.name = "cmdEdit", .kind = ControlKind::Button, .label = "Edit...", .frame = {300, top + 74, 76, 24}});
  // The form's height follows the shift: 228 without an address, 276 with one.
  return ActionControls(design.description, std::move(own), top + 140);
}

}  // namespace

NotificationEditor::NotificationEditor(const NotificationDesign& design)
    : ActionEditor(design.name, design.caption, notificationControls(design), design.texts),
      taskType_(design.taskType),
      address_(design.address) {
  optUseDefault.setListIndex(0);
  onClick("chkStatus", [this] { applyEnabling(); });
  onClick("optUseDefault", [this] {
    // Acts only when the item is selected, so a click event that leaves the option clear does not
    // switch off its partner.
    if (optUseDefault.listIndex() == 0) choose(optUseDefault);
  });
  onClick("optUseTemplate", [this] {
    if (optUseTemplate.listIndex() == 0) choose(optUseTemplate);
  });
  onClick("cmdEdit", [this] {
    // The list holds bare names, so prefix and extension are put back: "Sales" opens
    // "ZVFILTER-Sales.TXT" in the template folder.
    EditFilterFile(ui(), TemplateFolder(props.Host), std::string(kFilterFilePrefix) + cboTemplate.text() + ".TXT");
  });
}

// The list must be filled before LoadStored can select a name in it. The first template is
// preselected, so that choosing the template option has a name ready.
void NotificationEditor::BeforeLoad() {
  for (const std::string& name : FilterFileNames(TemplateFolder(props.Host))) cboTemplate.addItem(name);
  if (cboTemplate.listCount() == 0) cmdEdit.setEnabled(false);
  else cboTemplate.setListIndex(0);
}

void NotificationEditor::LoadStored(const zv::console::BoundObject& task) {
  const std::string& values = props.Values;
  txtData.setText(task.text("Description"));
  std::string file;
  // Without an address the whole of Values is the file name.
  if (!address_) {
    file = values;
  } else if (zv::path::upperCase(values.substr(0, 11)) == "<REFERENCE>") {
    txtAddress->setText(GetXMLElementValue(values, "<ADDRESS>"));
    file = GetXMLElementValue(values, "<FILE>");
  }
  if (file.empty()) {
    optUseDefault.setListIndex(0);
    return;
  }
  optUseTemplate.setListIndex(0);
  const std::string prefix = kFilterFilePrefix;
  // The prefix is matched in any case and removed, because the list shows names without it:
  // "zvfilter-Sales" selects "Sales". A name without the prefix is looked up whole.
  const bool prefixed = zv::path::upperCase(file.substr(0, prefix.size())) == prefix;
  SelectListItem(cboTemplate, prefixed ? file.substr(prefix.size()) : file);
}

void NotificationEditor::choose(Control& option) {
  (&option == &optUseDefault ? optUseTemplate : optUseDefault).setListIndex(-1);
  applyOptions();
}

void NotificationEditor::applyOptions() {
  // The message text is open for the default and the template controls for a template, never both.
  txtData.setEnabled(!templateChosen());
  cboTemplate.setEnabled(templateChosen());
  cmdEdit.setEnabled(templateChosen());
}

// An unticked status box disables all the inputs but keeps their contents. When it is ticked
// again, applyOptions must decide which fields open, since only one of the two groups may be
// enabled.
void NotificationEditor::applyEnabling() {
  const bool on = chkStatus.checked();
  optUseDefault.setEnabled(on);
  optUseTemplate.setEnabled(on);
  // The pointer is null for designs without an address.
  if (txtAddress) txtAddress->setEnabled(on);
  if (on) {
    applyOptions();
    return;
  }
  txtData.setEnabled(false);
  cboTemplate.setEnabled(false);
  cmdEdit.setEnabled(false);
}

bool NotificationEditor::CheckOK() {
  // Testing address_ first keeps the pointer from being used in designs that have no address
  // field. The address is checked even when the status box is unticked.
  if (address_ && (IsBlank(txtAddress->text()) || !IsValidEmailAddress(txtAddress->text()))) {
    warn("The recipient email address is not valid.", "Error", *txtAddress);
    return false;
  }
  // With an empty list there would be no name to store, only the bare prefix.
  if (templateChosen() && cboTemplate.listCount() == 0) {
    ui().MsgBox("There are no templates configured. You must create a template.", MsgButtons::Ok, MsgIcon::Warning,
                "Warning");
    return false;
  }
  return true;
}

std::string NotificationEditor::ValuesToSave() {
  // The name is stored without an extension, and the default message is stored as an empty name.
  const std::string file = templateChosen() ? std::string(kFilterFilePrefix) + cboTemplate.text() : std::string();
  if (!address_) return file;
  // With "a@b" and the default message this gives
  // <REFERENCE><ADDRESS>a@b</ADDRESS><FILE></FILE></REFERENCE>. The empty FILE element is what
  // makes LoadStored select the default again.
  return "<REFERENCE><ADDRESS>" + txtAddress->text() + "</ADDRESS><FILE>" + file + "</FILE></REFERENCE>";
}

}  // namespace zv::filtering::editors
