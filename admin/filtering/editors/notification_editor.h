// What the three notification editors share (frmTaskNotifySender,
// frmTaskNotifyRecipients, frmTaskNotifyAddress): the reason text stored as
// the action's Description, the default message or a template of this
// machine's templates folder, the enabling rule and the template check. The
// address editor adds its address and stores the reference form
// "<REFERENCE><ADDRESS>a</ADDRESS><FILE>ZVFILTER-t</FILE></REFERENCE>".
#pragma once

#include <string>

#include "admin/filtering/editors/action_editor.h"

namespace zv::filtering::editors {

struct NotificationDesign {
  std::string name;
  std::string caption;
  std::string description;
  std::string taskType;
  ActionEditor::Texts texts;
  bool address = false;
  // The label of the template list: "Label1" or "Label2".
  std::string listLabel = "Label1";
};

class NotificationEditor : public ActionEditor {
 public:
  explicit NotificationEditor(const NotificationDesign& design);

 protected:
  void BeforeLoad() override;
  void LoadStored(const zv::console::BoundObject& task) override;
  void AfterLoad() override { applyEnabling(); }
  bool CheckOK() override;
  std::string TaskTypeToSave() const override { return taskType_; }
  std::string DescriptionToSave() const override { return txtData.text(); }
  std::string ValuesToSave() override;

 private:
  bool templateChosen() const { return optUseTemplate.listIndex() == 0; }
  void applyEnabling();
  void applyOptions();
  void choose(Control& option);

  std::string taskType_;
  bool address_;
  Control& optUseDefault = control("optUseDefault");
  Control& optUseTemplate = control("optUseTemplate");
  Control& txtData = control("txtData");
  Control& cboTemplate = control("cboTemplate");
  Control& cmdEdit = control("cmdEdit");
  Control* txtAddress = findControl("txtAddress");
};

}  // namespace zv::filtering::editors
