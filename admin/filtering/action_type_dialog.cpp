// frmActionSelect, "Select Action": the kind of a new filter action, as the
// code its editor is opened with ("0" when cancelled). Mailbox filters have
// their own list; server and postoffice filters share the other.
#include <vector>

#include "admin/filtering/filtering_dialogs.h"
#include "platform/console/controls.h"
#include "platform/console/ui.h"

namespace zv::filtering {

using namespace zv::console;

namespace {

struct ActionChoice {
  const char* caption;
  const char* code;
};

const std::vector<ActionChoice> kServerActions = {
    {"Copy to BadMail", "COPY_TO_BADMAIL"},
    {"Copy to Quarantine", "COPY_TO_QUARANTINE"},
    {"Delete Message", "DELETE"},
    {"Notify Sender", "NOTIFY_SENDER"},
    {"Notify Recipient", "NOTIFY_RECIPIENTS"},
    {"Notify Address", "NOTIFY_ADDRESS"},
    {"Forward to Address", "FORWARD_TO_ADDRESS"},
    {"Execute Application", "EXECUTE_APPLICATION"},
    {"Add Message Header", "ADD_HEADER"},
    {"Mark as spam", "EXTRA_ACTION_MARKASSPAM"},
    {"Stop Processing Filters", "STOP_PROCESSING"},
    {"Add Subject Prefix", "ADD_SUBJECT_PREFIX"},
};

const std::vector<ActionChoice> kMailboxActions = {
    {"Delete Message", "DELETE"},
    {"Move message to folder...", "MOVE"},
    {"Copy message to folder...", "COPY"},
    {"Move message to Junk E-Mail folder", "JUNK"},
    {"Move message to Quarantine folder", "QUARANTINE"},
};

class ActionSelectForm : public Form {
 public:
  explicit ActionSelectForm(const std::vector<ActionChoice>& choices)
      : Form("frmActionSelect", "Select Action", kControls), choices_(choices) {
    onClick("cmdOK", [this] { keep(); });
    onDblClick("lstActions", [this] {
      if (lstActions.listIndex() >= 0) keep();
    });
    onClick("cmdCancel", [this] { Unload(); });
  }

  void Load() override {
    chosen_.clear();
    lstActions.clearItems();
    for (const ActionChoice& choice : choices_) lstActions.addItem(choice.caption);
    lstActions.setListIndex(0);
  }

  // The code of the kept caption, "0" without one.
  std::string code() const {
    for (const ActionChoice& choice : choices_)
      if (chosen_ == choice.caption) return choice.code;
    return "0";
  }

 private:
  void keep() {
    chosen_ = lstActions.listIndex() >= 0 ? lstActions.item(lstActions.listIndex()) : std::string();
    Unload();
  }

  static inline const std::vector<ControlSpec> kControls = {
      {.name = "Label1", .kind = ControlKind::Label, .label = "Select action to create:", .frame = {8, 8, 240, 17}},
      {.name = "lstActions", .kind = ControlKind::List, .frame = {8, 28, 240, 180}},
      {.name = "cmdOK", .kind = ControlKind::Button, .label = "OK", .frame = {88, 216, 76, 24}, .isDefault = true},
      {.name = "cmdCancel", .kind = ControlKind::Button, .label = "Cancel", .frame = {172, 216, 76, 24},
       .isCancel = true},
  };

  const std::vector<ActionChoice>& choices_;
  std::string chosen_;
  Control& lstActions = control("lstActions");
};

}  // namespace

std::string frmActionSelect::SelectAction(Ui& ui, const std::string& mailbox, const std::string& /*postoffice*/) {
  ActionSelectForm form(mailbox.empty() ? kServerActions : kMailboxActions);
  ui.ShowModal(form);
  return form.code();
}

}  // namespace zv::filtering
