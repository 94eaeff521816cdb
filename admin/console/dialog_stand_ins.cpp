// Stand-ins for the dialogs whose forms are not in this tree yet: each shows
// a form of the dialog's name and caption that says it is not available and
// closes as cancelled. A dialog's own source replaces its stand-in here.
#include "admin/console/console_dialogs.h"
#include "admin/console/zelvane_snapin.h"

namespace zv::console {
namespace {

class StandInDialog : public Form {
 public:
  StandInDialog(std::string name, std::string caption) : Form(std::move(name), std::move(caption), kControls) {
    onClick("cmdCancel", [this] { Unload(); });
  }

 private:
  static inline const std::vector<ControlSpec> kControls = {
      {.name = "lblMessage", .kind = ControlKind::Label, .label = "This dialog is not available in this version.",
       .frame = {12, 12, 300, 32}},
      {.name = "cmdCancel", .kind = ControlKind::Button, .label = "Cancel", .frame = {232, 52, 80, 24},
       .isCancel = true},
  };
};

void standIn(Zelvane& console, const char* name, const char* caption) {
  StandInDialog form(name, caption);
  console.ui().ShowModal(form);
}

}  // namespace

bool frmLogin::LoginToCluster(Zelvane& console) {
  standIn(console, "frmLogin", "Remote Login");
  return false;
}
std::string frmAddHost::AddHost(Zelvane& console) {
  standIn(console, "frmAddHost", "Add Host to Cluster");
  return {};
}

}  // namespace zv::console
