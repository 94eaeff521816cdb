// What every criterion editor shares: the opener's properties, the entry
// SetCriteria (0 closed without saving, 1 saved enabled, 2 saved disabled),
// LoadData (lookup fields cleared, the criterion read through
// ZVAOMF.Criteria on Host), SaveCriteria (EditCriteria, then the filter
// reload request) and the common controls lblH1, lblDescription, chkStatus,
// cmdOK and cmdCancel. An editor adds its controls, fills them from Values
// and builds Values back; a failed save reports 0, so the opener keeps its
// row as it was.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/console/controls.h"
#include "platform/console/ui.h"

namespace zv::filtering::editors {

using zv::console::Control;
using zv::console::ControlKind;
using zv::console::ControlSpec;
using zv::console::Form;
using zv::console::KeyFilter;
using zv::console::MsgButtons;
using zv::console::MsgIcon;
using zv::console::Ui;

struct CriterionProperties {
  std::string CriteriaID;
  int32_t FormMode = 0;
  std::string RuleID;
  std::string Values;
  int32_t Status = 0;
  std::string CriteriaType;
  std::string Description;
  int32_t Frequency = 0;
  std::string Mailbox;
  std::string Postoffice;
  std::string Host;
};

// GetCriteria with the properties as the lookup; the found criterion's
// fields (but Frequency) copied back. The lookup's result (1 found).
int32_t LoadCriterionFromProvider(CriterionProperties& p);
// EditCriteria keyed by CriteriaID and RuleID in the scope; the reload
// request after a save, else "Unable to update Criteria". True when saved.
bool SaveCriterionToProvider(Ui& ui, const CriterionProperties& p, const std::string& newValues);

// The common controls with an editor's design texts, then its own.
std::vector<ControlSpec> CriterionControls(const std::string& designDescription, const std::string& statusCaption,
                                           std::vector<ControlSpec> own, int height);

class CriterionEditor : public Form {
 public:
  CriterionEditor(std::string name, std::string caption, const std::vector<ControlSpec>& controls,
                  std::string loadFailure);

  CriterionProperties props;

  int32_t SetCriteria(Ui& ui);

 protected:
  // Before the load: lists the dialog fills at its opening.
  virtual void BeforeLoad() {}
  // After the load, before the dialog is shown.
  virtual void AfterLoad() {}
  virtual void InitFormVariables();
  virtual void SetOwnControls() {}
  // Values from the editor's controls (Status is taken from chkStatus first).
  virtual void GetOwnControls() {}
  // The editor's checks on OK; false keeps the dialog open.
  virtual bool CheckOK() { return true; }
  // SPF opens without InitFormVariables: its opener clears the fields.
  bool initOnLoad_ = true;

  void LoadData();
  void SaveCriteria();
  void SetFormControls();
  void GetFormControls();
  void warn(const std::string& text, const std::string& title, Control& focus, MsgIcon icon = MsgIcon::Warning);

  Control& chkStatus = control("chkStatus");

 private:
  bool QueryUnload() override;
  void cmdOK_Click();

  std::string loadFailure_;
  int32_t result_ = 0;
};

}  // namespace zv::filtering::editors
