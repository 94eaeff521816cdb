// frmCriteriaImportance: criterion 6, the importance "Low", "Normal" or
// "High". Its entry takes the criterion's identity; a criterion that cannot
// be read brings no message and opens with "Low".
#include <exception>

#include "admin/console/error_report.h"
#include "admin/filtering/editors/editor_forms.h"

namespace zv::filtering::editors {
namespace {

// A plain Form with its own save and its own result, filled and shown by SetImportance, which
// returns result once the modal dialog ends.
class CriteriaImportance : public Form {
 public:
  CriteriaImportance() : Form("frmCriteriaImportance", "Importance", kControls) {
    onClick("cmdOK", [this] { cmdOK_Click(); });
    onClick("cmdCancel", [this] {
      result = 0;
      Unload();
    });
  }

  // Gives the same 0 as Cancel, and true lets the form close.
  bool QueryUnload() override {
    result = 0;
    return true;
  }

  CriterionProperties props;
  int32_t result = 0;
  Control& chkStatus = control("chkStatus");
  Control& cboImportance = control("cboImportance");

 private:
  // The status goes into props before the save, which receives props along with the chosen text.
  // saved starts as false, so an exception during the save counts as not saved.
  void cmdOK_Click() {
    props.Status = chkStatus.checked() ? 1 : 0;
    bool saved = false;
    ReportErrors(ui(), {.icon = MsgIcon::Error, .title = "Error"}, [&] {
      saved = SaveCriterionToProvider(ui(), props, cboImportance.text());
    });
    // 0 means nothing was saved, 1 saved and enabled, 2 saved but disabled.
    result = !saved ? 0 : chkStatus.checked() ? 1 : 2;
    Unload();
  }

  // A static member, so it exists before the base constructor reads it.
  static inline const std::vector<ControlSpec> kControls = {
      {.name = "chkStatus", .kind = ControlKind::Check, .label = "Enabled", .frame = {12, 12, 200, 20}},
      {.name = "Label1", .kind = ControlKind::Label, .label = "Importance to match:", .frame = {12, 42, 130, 20}},
      {.name = "cboImportance", .kind = ControlKind::Combo, .frame = {146, 40, 120, 20}},
      {.name = "cmdOK", .kind = ControlKind::Button, .label = "OK", .frame = {106, 76, 76, 24}, .isDefault = true},
      {.name = "cmdCancel", .kind = ControlKind::Button, .label = "&Cancel", .frame = {190, 76, 76, 24},
       .isCancel = true},
  };
};

}  // namespace

// Fills the levels, loads the criterion, sets the controls from it and runs the dialog. The form
// is local, so its result is read before it goes away.
int32_t SetImportance(Ui& ui, const std::string& host, const std::string& criteriaID, const std::string& ruleID,
                      const std::string& postoffice, const std::string& mailbox) {
  CriteriaImportance form;
  form.attachUi(&ui);
  for (const char* level : {"Low", "Normal", "High"}) form.cboImportance.addItem(level);
  form.cboImportance.setListIndex(0);
  CriterionProperties& p = form.props;
  p.Host = host;
  p.CriteriaID = criteriaID;
  p.RuleID = ruleID;
  p.Postoffice = postoffice;
  p.Mailbox = mailbox;
  p.Values.clear();
  p.CriteriaType.clear();
  p.Description.clear();
  // Starts at -1, so the box is ticked only if the load brings a 1.
  p.Status = -1;
  // An exception in the load ends with 0 before the dialog is shown. A load that returns without a
  // known level goes on with row 0.
  if (!ReportErrors(ui, {.icon = MsgIcon::Error, .title = "Error"}, [&] { LoadCriterionFromProvider(p); })) return 0;
  form.chkStatus.setChecked(p.Status == 1);
  const int level = form.cboImportance.findItem(p.Values);
  // findItem compares exactly, as the stored levels are written.
  if (level >= 0) form.cboImportance.setListIndex(level);
  ui.ShowModal(form);
  return form.result;
}

}  // namespace zv::filtering::editors
