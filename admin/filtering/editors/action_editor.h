// What every action editor shares: the opener's properties, the entry
// EditTask (Mode 0 adds a new action with a fresh TaskID, Mode 1 edits the
// action ActionID/TaskID), LoadTask and SaveTask through ZVAOMF.Task on
// Host, the editor's type and description written with every save, the
// reload request after every OK, "Task Not Found", and the common controls
// lblH1, lblDescription, chkStatus, cmdOK and cmdCancel.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "admin/filtering/editors/criterion_editor.h"

namespace zv::console {
class BoundObject;
}

namespace zv::filtering::editors {

struct ActionProperties {
  std::string ActionID;
  std::string TaskID;
  int32_t Mode = 0;
  std::string Values;
  int32_t Status = 0;
  std::string Postoffice;
  std::string Mailbox;
  std::string Host;
  // frmTaskGeneric and frmTaskGenericFolder: set by the opener.
  std::string TaskType;
  std::string Description;
};

// The common controls with an editor's description, then its own.
std::vector<ControlSpec> ActionControls(const std::string& description, std::vector<ControlSpec> own, int height);

class ActionEditor : public Form {
 public:
  struct Texts {
    std::string addFailure;
    std::string editFailure;
    std::string notFound = "Task Not Found";
  };
  ActionEditor(std::string name, std::string caption, const std::vector<ControlSpec>& controls, Texts texts);

  ActionProperties props;

  void EditTask(Ui& ui);

 protected:
  // Before LoadTask (the template lists).
  virtual void BeforeLoad() {}
  // Mode 1, the action found: the editor's controls from the stored action.
  virtual void LoadStored(const zv::console::BoundObject& /*task*/) {}
  // After LoadTask, before the dialog is shown (the enabling rules).
  virtual void AfterLoad() {}
  virtual bool CheckOK() { return true; }
  virtual std::string TaskTypeToSave() const { return props.TaskType; }
  virtual std::string DescriptionToSave() const { return props.Description; }
  virtual std::string ValuesToSave() { return props.Values; }
  // frmTaskMarkasSpam reads only the status.
  bool keepsStoredValues_ = true;

  // A box that follows a switch is usable only while it is ticked (front
  // ends paint a disabled box in the button-face colour).
  static void follow(Control& box, bool on) { box.setEnabled(on); }
  void warn(const std::string& text, const std::string& title, Control& focus);

  Control& chkStatus = control("chkStatus");

 private:
  void LoadTask();
  void SaveTask();
  void cmdOK_Click();

  Texts texts_;
};

}  // namespace zv::filtering::editors
