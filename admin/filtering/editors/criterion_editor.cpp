// The criterion editors' contract.
#include "admin/filtering/editors/criterion_editor.h"

#include <exception>

#include "admin/console/bound_object.h"
#include "admin/console/error_report.h"
#include "admin/filtering/filter_routines.h"

namespace zv::filtering::editors {

using zv::automation::Variant;
using zv::console::BoundObject;

// Loads one criterion through ZVAOMF.Criteria, lets the user edit it in a modal form and writes it
// back. SetCriteria drives the order: BeforeLoad, LoadData unless FormMode is 1, AfterLoad, then
// the dialog. OK leads through CheckOK, GetFormControls and EditCriteria. The opener fills props
// before SetCriteria, and the same struct then carries the data between provider and controls. The
// outcome of an opening is kept in result_, which SetCriteria returns once the dialog has closed.
int32_t LoadCriterionFromProvider(CriterionProperties& p) {
  BoundObject criteria("ZVAOMF.Criteria", p.Host);
  criteria.setText("CriteriaID", p.CriteriaID);
  criteria.setText("RuleID", p.RuleID);
  criteria.setText("Values", p.Values);
  criteria.setNumber("Status", p.Status);
  criteria.setText("CriteriaType", p.CriteriaType);
  criteria.setText("Description", p.Description);
  criteria.setText("Postoffice", p.Postoffice);
  criteria.setText("Mailbox", p.Mailbox);
  const int32_t found = criteria.call("GetCriteria");
  // Copied back whatever GetCriteria returned, so a caller must test the result before relying on
  // these fields. Postoffice, Mailbox and Frequency stay as the opener set them.
  p.CriteriaID = criteria.text("CriteriaID");
  p.RuleID = criteria.text("RuleID");
  p.Values = criteria.text("Values");
  p.Status = criteria.number("Status");
  p.CriteriaType = criteria.text("CriteriaType");
  p.Description = criteria.text("Description");
  return found;
}

bool SaveCriterionToProvider(Ui& ui, const CriterionProperties& p, const std::string& newValues) {
  BoundObject criteria("ZVAOMF.Criteria", p.Host);
  criteria.setText("CriteriaID", p.CriteriaID);
  criteria.setText("RuleID", p.RuleID);
  // The object's own Status and Frequency are set to -1; the values to store travel as arguments
  // of EditCriteria instead.
  criteria.setNumber("Status", -1);
  criteria.setNumber("Frequency", -1);
  criteria.setText("Postoffice", p.Postoffice);
  criteria.setText("Mailbox", p.Mailbox);
  // The arguments are positional, so their order must stay. The text comes from newValues, not
  // from p.Values, and p.Frequency goes out exactly as the opener or editor left it.
  const int32_t saved =
      criteria.call("EditCriteria", {Variant::text(p.RuleID), Variant::longValue(p.Status), Variant::text(""),
                                     Variant::text(p.CriteriaType), Variant::text(p.Description),
                                     Variant::text(newValues), Variant::longValue(p.Frequency)});
  // Only 1 counts as saved. Any other result returns before the reload request, so a reload is
  // requested only after a stored change.
  if (saved != 1) {
    ui.MsgBox("Unable to update Criteria", MsgButtons::Ok, MsgIcon::Error, "Error");
    return false;
  }
  RequestFilterReload();
  return true;
}

// The buttons hang from the bottom edge: with height 200 they start at 164 and end at 188, which
// leaves a margin of 12. An editor's own controls must fit between the check box, which ends at
// 70, and that row.
std::vector<ControlSpec> CriterionControls(const std::string& designDescription, const std::string& statusCaption,
                                           std::vector<ControlSpec> own, int height) {
  std::vector<ControlSpec> controls = {
      {.name = "lblH1", .kind = ControlKind::Label, .label = "Criteria:", .frame = {12, 12, 60, 20}},
      {.name = "lblDescription", .kind = ControlKind::Label, .label = designDescription, .frame = {76, 12, 300, 32}},
      {.name = "chkStatus", .kind = ControlKind::Check, .label = statusCaption, .frame = {12, 50, 300, 20}},
  };
  for (ControlSpec& spec : own) controls.push_back(std::move(spec));
  controls.push_back({.name = "cmdOK", .kind = ControlKind::Button, .label = "OK", .frame = {216, height - 36, 76, 24},
                      .isDefault = true});
  controls.push_back({.name = "cmdCancel", .kind = ControlKind::Button, .label = "&Cancel",
                      .frame = {300, height - 36, 76, 24}, .isCancel = true});
  return controls;
}

// The base Form is built first, because the chkStatus member is a reference bound through
// control("chkStatus"). The controls passed in must therefore include one of that name, as
// CriterionControls does.
CriterionEditor::CriterionEditor(std::string name, std::string caption, const std::vector<ControlSpec>& controls,
                                 std::string loadFailure)
    : Form(std::move(name), std::move(caption), controls), loadFailure_(std::move(loadFailure)) {
  onClick("cmdOK", [this] { cmdOK_Click(); });
  onClick("cmdCancel", [this] {
    result_ = 0;
    Unload();
  });
}

int32_t CriterionEditor::SetCriteria(Ui& ui) {
  // Attached before anything else, since LoadData and the later handlers reach the message boxes
  // through ui().
  attachUi(&ui);
  result_ = 0;
  const bool loaded = ReportErrors(ui, {.icon = MsgIcon::Error, .title = "Error"}, [&] {
    BeforeLoad();
    // With FormMode 1 nothing is read and SetFormControls is not run from here, so props keeps the
    // opener's values.
    if (props.FormMode != 1) LoadData();
    AfterLoad();
  });
  // The automation component is missing or refused: nothing to edit.
  if (!loaded) return 0;
  ui.ShowModal(*this);
  return result_;
}

// These fields are also sent as part of the lookup, so clearing them keeps earlier values out of
// it. The identifiers, the scope and Frequency are left alone.
void CriterionEditor::InitFormVariables() {
  props.Values.clear();
  props.CriteriaType.clear();
  props.Description.clear();
  props.Status = -1;
}

void CriterionEditor::LoadData() {
  if (initOnLoad_) InitFormVariables();
  // Any nonzero result counts as found. On 0 the message is shown and the controls are not filled,
  // yet SetCriteria goes on to show the dialog.
  if (LoadCriterionFromProvider(props) != 0) {
    SetFormControls();
    return;
  }
  ui().MsgBox(loadFailure_, MsgButtons::Ok, MsgIcon::Error, "Error");
}

void CriterionEditor::SetFormControls() {
  caption = "Criteria Properties - " + props.Description;
  // Only 1 ticks the box; both 0 and -1 leave it clear.
  chkStatus.setChecked(props.Status == 1);
  control("lblDescription").setCaption(props.Description);
  // Runs last, so an editor can replace a caption set above.
  SetOwnControls();
}

void CriterionEditor::GetFormControls() {
  props.Status = chkStatus.checked() ? 1 : 0;
  GetOwnControls();
}

void CriterionEditor::SaveCriteria() {
  GetFormControls();
  const bool saved = SaveCriterionToProvider(ui(), props, props.Values);
  // Saved with the box ticked gives 1, saved with it clear gives 2, a failed save gives 0. The box
  // is read here, not props.Status, so a change made to Status in GetOwnControls would not alter
  // the result.
  result_ = !saved ? 0 : chkStatus.checked() ? 1 : 2;
}

void CriterionEditor::cmdOK_Click() {
  // A failed check leaves the dialog open with the user's input. Past this point the form unloads
  // even when the save fails, and an error raised while saving also yields 0.
  if (!CheckOK()) return;
  if (!ReportErrors(ui(), {.icon = MsgIcon::Error, .title = "Error"}, [&] { SaveCriteria(); })) result_ = 0;
  Unload();
}

bool CriterionEditor::QueryUnload() {
  // A close that passes through here counts as closed without saving.
  result_ = 0;
  return true;
}

void CriterionEditor::warn(const std::string& text, const std::string& title, Control& focus, MsgIcon icon) {
  // The message comes before the focus change, so the user returns from the box to the field in
  // question.
  ui().MsgBox(text, MsgButtons::Ok, icon, title);
  focus.setFocus();
}

}  // namespace zv::filtering::editors
