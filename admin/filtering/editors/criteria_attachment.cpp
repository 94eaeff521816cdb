// frmCriteriaAttachment: criterion 9, a list of attachment file name masks
// stored joined by ",".
#include "admin/filtering/editors/editor_checks.h"
#include "admin/filtering/editors/editor_forms.h"

namespace zv::filtering::editors {
namespace {

// While the dialog is open the masks live in lstWords alone; props.Values is split into rows on
// loading and joined again when the controls are read back. The click handlers change the rows and
// keep chkStatus usable only while there is at least one.
class CriteriaAttachment : public CriterionEditor {
 public:
  CriteriaAttachment()
      : CriterionEditor("frmCriteriaAttachment", "Attachment List", controls(), "Could not load") {
    onClick("CmdAdd", [this] {
      if (!txtWords.text().empty())
        for (const std::string& piece : SplitText(txtWords.text(), ',')) lstWords.addItem(piece);
      txtWords.setText("");
      chkStatus.setEnabled(lstWords.listCount() > 0);
    });
    // The first piece replaces the selected row and further pieces go to the end: with rows a, b,
    // c, row 1 selected and "x,y" typed, the list becomes a, x, c, y.
    onClick("CmdEdit", [this] {
      const int selected = lstWords.listIndex();
      if (!txtWords.text().empty() && selected >= 0) {
        const std::vector<std::string> pieces = SplitText(txtWords.text(), ',');
        std::vector<std::string> all = entries();
        // Relies on SplitText giving at least one piece for a text that is not empty.
        all[static_cast<size_t>(selected)] = pieces[0];
        all.insert(all.end(), pieces.begin() + 1, pieces.end());
        lstWords.clearItems();
        for (const std::string& entry : all) lstWords.addItem(entry);
        lstWords.setListIndex(selected);
      }
      chkStatus.setEnabled(lstWords.listCount() > 0);
    });
    onClick("CmdDelete", [this] { CmdDelete_Click(); });
    onClick("lstWords", [this] {
      CmdEdit.setEnabled(true);
      CmdDelete.setEnabled(true);
    });
  }

 protected:
  // Returns before splitting, so empty Values gives no row, whatever SplitText makes of an empty
  // text.
  void SetOwnControls() override {
    lstWords.clearItems();
    if (props.Values.empty()) return;
    for (const std::string& piece : SplitText(props.Values, ',')) lstWords.addItem(piece);
  }

  void GetOwnControls() override { props.Values = JoinTexts(entries(), ','); }

 private:
  std::vector<std::string> entries() const {
    std::vector<std::string> all;
    for (int i = 0; i < lstWords.listCount(); ++i) all.push_back(lstWords.item(i));
    return all;
  }

  // Both numbers are taken before the removal. Of three rows, deleting row 2 selects row 1, while
  // deleting row 0 keeps index 0, now the next entry. Removing the only row also unticks the
  // criterion, so it cannot stay enabled with an empty list. With no row selected nothing is
  // removed.
  void CmdDelete_Click() {
    const int count = lstWords.listCount();
    const int selected = lstWords.listIndex();
    if (count == 1) {
      if (selected == 0) {
        lstWords.removeItem(0);
        CmdDelete.setEnabled(false);
        CmdEdit.setEnabled(false);
        chkStatus.setChecked(false);
      }
    } else if (count > 1 && selected >= 0) {
      lstWords.removeItem(selected);
      lstWords.setListIndex(selected == count - 1 ? count - 2 : selected);
    }
    chkStatus.setEnabled(lstWords.listCount() > 0);
  }

  // Static because the base constructor's arguments call it before this object's members exist.
  // Delete and Update start disabled and wait for a click in the list.
  static std::vector<ControlSpec> controls() {
    return CriterionControls(
        "", "Enabled",
        {
            {.name = "lstWords", .kind = ControlKind::List, .frame = {12, 76, 280, 120}},
            {.name = "CmdDelete", .kind = ControlKind::Button, .label = "Delete", .frame = {300, 76, 76, 24},
             .enabled = false},
            {.name = "Label1", .kind = ControlKind::Label,
             .label = "To add or edit the list of attachment filename mask patterns, please enter the details "
                      "(comma delimited) in the textbox below:",
             .frame = {12, 204, 364, 32}},
            {.name = "txtWords", .kind = ControlKind::Text, .frame = {12, 240, 200, 20}},
            {.name = "CmdAdd", .kind = ControlKind::Button, .label = "Add", .frame = {220, 238, 76, 24}},
            {.name = "CmdEdit", .kind = ControlKind::Button, .label = "Update", .frame = {300, 238, 76, 24},
             .enabled = false},
        },
        310);
  }

  // These references are bound after the base constructor has received the specs, so the names
  // here must match those in controls().
  Control& lstWords = control("lstWords");
  Control& CmdDelete = control("CmdDelete");
  Control& txtWords = control("txtWords");
  Control& CmdAdd = control("CmdAdd");
  Control& CmdEdit = control("CmdEdit");
};

}  // namespace

std::unique_ptr<CriterionEditor> NewCriteriaAttachment() { return std::make_unique<CriteriaAttachment>(); }

}  // namespace zv::filtering::editors
