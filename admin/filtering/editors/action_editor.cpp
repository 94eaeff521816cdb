// The action editors' contract.
#include "admin/filtering/editors/action_editor.h"

#include <exception>

#include "admin/console/bound_object.h"
#include "admin/console/error_report.h"
#include "admin/console/small_modules.h"
#include "admin/filtering/filter_routines.h"

namespace zv::filtering::editors {

using zv::automation::Variant;
using zv::console::BoundObject;

// Builds the list in a fixed order: the two labels and chkStatus, then the editor's own controls,
// then the buttons. The button row is placed from the dialog height, so a height of 150 puts both
// buttons at 114; own controls have to end above that. The own list is taken by value because its
// entries are moved out.
std::vector<ControlSpec> ActionControls(const std::string& description, std::vector<ControlSpec> own, int height) {
  std::vector<ControlSpec> controls = {
      {.name = "lblH1", .kind = ControlKind::Label, .label = "Action:", .frame = {12, 12, 60, 20}},
      {.name = "lblDescription", .kind = ControlKind::Label, .label = description, .frame = {76, 12, 300, 44}},
      {.name = "chkStatus", .kind = ControlKind::Check, .label = "Enabled", .frame = {12, 60, 300, 20}},
  };
  for (ControlSpec& spec : own) controls.push_back(std::move(spec));
  controls.push_back({.name = "cmdOK", .kind = ControlKind::Button, .label = "OK", .frame = {216, height - 36, 76, 24},
                      .isDefault = true});
  controls.push_back({.name = "cmdCancel", .kind = ControlKind::Button, .label = "&Cancel",
                      .frame = {300, height - 36, 76, 24}, .isCancel = true});
  return controls;
}

// Both handlers capture this, so they serve only the object they were registered on. OK goes
// through the checks and the save, while Cancel closes without writing.
ActionEditor::ActionEditor(std::string name, std::string caption, const std::vector<ControlSpec>& controls,
                           Texts texts)
    : Form(std::move(name), std::move(caption), controls), texts_(std::move(texts)) {
  onClick("cmdOK", [this] { cmdOK_Click(); });
  onClick("cmdCancel", [this] { Unload(); });
}

// The opener must have filled props before this call. The Ui is attached first because LoadTask
// already shows messages through ui(). Both hooks and the load share one guarded block, so an
// exception in BeforeLoad also skips the other two.
void ActionEditor::EditTask(Ui& ui) {
  attachUi(&ui);
  const bool loaded = ReportErrors(ui, {.icon = MsgIcon::Error, .title = "Error"}, [&] {
    BeforeLoad();
    LoadTask();
    AfterLoad();
  });
  // The automation component is missing or refused: nothing to edit.
  if (!loaded) return;
  ui.ShowModal(*this);
}

// A new action only gets its box ticked, and a Mode other than 0 or 1 leaves the controls as they
// were.
void ActionEditor::LoadTask() {
  if (props.Mode == 0) {
    chkStatus.setChecked(true);
    return;
  }
  if (props.Mode != 1) return;
  BoundObject task("ZVAOMF.Task", props.Host);
  task.setText("ActionID", props.ActionID);
  // Set to -1 before the lookup, since the same field is read back afterwards and only a 1 ticks
  // the box.
  task.setNumber("Status", -1);
  task.setText("TaskID", props.TaskID);
  task.setText("TaskType", "");
  task.setText("Values", "");
  task.setText("Description", "");
  task.setText("Postoffice", props.Postoffice);
  task.setText("Mailbox", props.Mailbox);
  // A missing action is no exception: after the message EditTask still runs AfterLoad and shows
  // the dialog, with LoadStored skipped and the box unticked.
  if (task.call("GetTask") != 1) {
    ui().MsgBox(texts_.notFound, MsgButtons::Ok, MsgIcon::Error, "Error");
    chkStatus.setChecked(false);
    return;
  }
  chkStatus.setChecked(task.number("Status") == 1);
  // Copied before LoadStored, so an override can work from props.Values as well as from the task
  // object.
  if (keepsStoredValues_) props.Values = task.text("Values");
  LoadStored(task);
}

void ActionEditor::SaveTask() {
  BoundObject task("ZVAOMF.Task", props.Host);
  int32_t done = 0;
  // Asked for once, ahead of the branch, because this hook is not const and an override may change
  // the editor's state.
  const std::string values = ValuesToSave();
  if (props.Mode == 0) {
    task.setText("ActionID", props.ActionID);
    task.setText("TaskID", zv::console::createGUIDString());
    task.setNumber("Status", chkStatus.checked() ? 1 : 0);
    task.setText("Description", DescriptionToSave());
    task.setText("Values", values);
    task.setText("TaskType", TaskTypeToSave());
    task.setText("Postoffice", props.Postoffice);
    task.setText("Mailbox", props.Mailbox);
    done = task.call("AddTask");
    if (done != 1) ui().MsgBox(texts_.addFailure, MsgButtons::Ok, MsgIcon::Error, "Error");
  } else {
    task.setText("ActionID", props.ActionID);
    task.setText("TaskID", props.TaskID);
    // When editing, the object's properties carry just the identity and neutral values; the new
    // content travels as arguments of the EditTask call below.
    task.setNumber("Status", -1);
    task.setText("Description", "");
    task.setText("TaskType", "");
    task.setText("Values", "");
    task.setText("Postoffice", props.Postoffice);
    task.setText("Mailbox", props.Mailbox);
    props.Status = chkStatus.checked() ? 1 : 0;
    done = task.call("EditTask", {Variant::text(props.TaskID), Variant::longValue(props.Status),
                                  Variant::text(props.ActionID), Variant::text(TaskTypeToSave()),
                                  Variant::text(DescriptionToSave()), Variant::text(values)});
    if (done != 1) ui().MsgBox(texts_.editFailure, MsgButtons::Ok, MsgIcon::Error, "Error");
  }
}

// A failed check leaves the dialog open with nothing written. Past that point the reload request
// and the closing follow whether or not the save succeeded, since failures inside it are reported
// and not passed on.
void ActionEditor::cmdOK_Click() {
  if (!CheckOK()) return;
  ReportErrors(ui(), {.icon = MsgIcon::Error, .title = "Error"}, [&] {
    SaveTask();
  });
  RequestFilterReload();
  Unload();
}

void ActionEditor::warn(const std::string& text, const std::string& title, Control& focus) {
  ui().MsgBox(text, MsgButtons::Ok, MsgIcon::Warning, title);
  focus.setFocus();
}

}  // namespace zv::filtering::editors
