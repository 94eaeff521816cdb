// The test window.
#include "tools/common/tests/probe/test_window.h"

#include "platform/console/ui.h"

namespace tooltest {

namespace {

using zv::console::ControlKind;
using zv::console::ControlSpec;
using zv::console::Form;
using zv::console::MsgAnswer;
using zv::console::MsgButtons;
using zv::console::MsgIcon;

// Offers a small window whose buttons, check box and list each lead to a result a driver can read,
// because the handlers report into one status label. Handlers are bound in the constructors by
// control name, so those names must match the static control tables. The main form fills its lists
// at load and opens the dialog modally from a click, reading the dialog's flag and text once the
// modal call is back. Boxes are asked through ui(), so the same form code serves whichever front
// runs it.
class frmProbeDialog : public Form {
 public:
  frmProbeDialog() : Form("frmProbeDialog", "Probe Dialog", kControls) {
    onClick("cmdOK", [this] {
      // An empty value keeps the dialog open: the return comes before the flag is set and before
      // Unload.
      if (control("txtValue").text().empty()) {
        ui().MsgBox("Enter a value.", MsgButtons::Ok, MsgIcon::Warning, "Probe");
        return;
      }
      // Set before Unload, as the opener reads it once the dialog is gone from the screen.
      accepted = true;
      Unload();
    });
    // Leaves accepted false, which is how the opener tells Cancel from OK.
    onClick("cmdCancel", [this] { Unload(); });
  }
  bool accepted = false;

 private:
  // Static because the constructor passes it to the base Form, which is built before any ordinary
  // member of this class.
  static inline const std::vector<ControlSpec> kControls = {
      {.name = "txtValue", .kind = ControlKind::Text, .label = "Value:", .frame = {80, 12, 160, 20}},
      {.name = "cmdOK", .kind = ControlKind::Button, .label = "OK", .frame = {80, 44, 76, 24}, .isDefault = true},
      {.name = "cmdCancel", .kind = ControlKind::Button, .label = "Cancel", .frame = {164, 44, 76, 24}, .isCancel = true},
  };
};

class frmProbe : public Form {
 public:
  explicit frmProbe(bool askOnLoad) : Form("frmProbe", "Probe Window", kControls), askOnLoad_(askOnLoad) {
    onClick("cmdAsk", [this] {
      MsgAnswer answer = ui().MsgBox("Do you want to go on?", MsgButtons::YesNo, MsgIcon::Question, "Probe");
      setStatus(answer == MsgAnswer::Yes ? "yes" : "no");
    });
    onClick("cmdInput", [this] {
      // The flag decides, not the text: accepting the proposed text unchanged gives "input:
      // nobody".
      bool cancelled = false;
      std::string typed = ui().InputBox("Your name?", "Probe", "nobody", &cancelled);
      setStatus(cancelled ? "input cancelled" : "input: " + typed);
    });
    onClick("cmdDialog", [this] {
      // A local object, so its text box can still be read after it has unloaded.
      frmProbeDialog dialog;
      ui().ShowModal(dialog);
      setStatus(dialog.accepted ? "dialog: " + dialog.control("txtValue").text() : "dialog cancelled");
    });
    onClick("chkOption", [this] { setStatus(control("chkOption").checked() ? "option on" : "option off"); });
    onClick("cmdClose", [this] { Unload(); });
    onDblClick("lvwRows", [this] {
      auto& rows = control("lvwRows").rows();
      // The index may lie outside the rows, so it is checked before use: with three rows, 0 gives
      // "activated: r1", while -1 or 3 gives plain "activated".
      int item = control("lvwRows").eventItem();
      setStatus(item >= 0 && item < static_cast<int>(rows.size()) ? "activated: " + rows[item].key : "activated");
    });
  }

  // The close box: refused while "Keep open" is ticked.
  bool QueryUnload() override { return !control("chkKeepOpen").checked(); }

  // The label says "loaded" last, so while the optional box is still open the caption has not
  // changed yet.
  void Load() override {
    control("cboChoice").addItem("Alpha");
    control("cboChoice").addItem("Beta");
    control("lstItems").addItem("one");
    control("lstItems").addItem("two");
    // Two cells per row, one for each column of lvwRows: key r1 shows "Row r1" and "x".
    for (const char* key : {"r1", "r2", "r3"}) control("lvwRows").addRow(key, {std::string("Row ") + key, "x"});
    if (askOnLoad_) ui().MsgBox("Loaded", MsgButtons::Ok, MsgIcon::Information, "Probe");
    setStatus("loaded");
  }

 private:
  void setStatus(const std::string& text) { control("lblStatus").setCaption(text); }

  static inline const std::vector<ControlSpec> kControls = {
      {.name = "lblStatus", .kind = ControlKind::Label, .label = "", .frame = {12, 12, 300, 16}},
      {.name = "txtName", .kind = ControlKind::Text, .label = "Name:", .frame = {80, 36, 160, 20}},
      {.name = "chkOption", .kind = ControlKind::Check, .label = "An option", .frame = {12, 64, 160, 20}},
      {.name = "chkKeepOpen", .kind = ControlKind::Check, .label = "Keep open", .frame = {180, 64, 100, 20}},
      {.name = "cboChoice", .kind = ControlKind::Combo, .label = "Choice:", .frame = {80, 92, 160, 20}},
      {.name = "lstItems", .kind = ControlKind::List, .label = "Items:", .frame = {80, 120, 160, 60}},
      {.name = "lvwRows", .kind = ControlKind::ListView, .label = "Rows:", .frame = {250, 36, 200, 140},
       .columns = {"Name", "Other"}, .multiSelect = true},
      {.name = "cmdAsk", .kind = ControlKind::Button, .label = "&Ask", .frame = {12, 190, 76, 24}},
      {.name = "cmdInput", .kind = ControlKind::Button, .label = "&Input", .frame = {96, 190, 76, 24}},
      {.name = "cmdDialog", .kind = ControlKind::Button, .label = "&Dialog...", .frame = {180, 190, 76, 24}},
      {.name = "cmdClose", .kind = ControlKind::Button, .label = "Close", .frame = {264, 190, 76, 24}, .isCancel = true},
  };
  bool askOnLoad_;
};

}  // namespace

std::unique_ptr<Form> newProbeWindow(bool askOnLoad) { return std::make_unique<frmProbe>(askOnLoad); }

}  // namespace tooltest
