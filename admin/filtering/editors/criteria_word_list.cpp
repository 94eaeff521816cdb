// frmCriteriaWordList: criteria 1-5, 7 and 12. Values is empty, a short list
// (entries joined by ",") or a reference to a word list file of the pattern
// folder, "<REFERENCE><FILE>ZVFILTER-<name>.TXT</FILE></REFERENCE>".
#include <cctype>

#include "admin/filtering/editors/editor_checks.h"
#include "admin/filtering/editors/editor_forms.h"
#include "admin/filtering/editors/text_file_editor.h"
#include "admin/filtering/filter_routines.h"

namespace zv::filtering::editors {
namespace {

constexpr char kShortList[] = "Use short word list (maximum of 2000 characters, but better performance)";
constexpr char kExternal[] = "Use external word list file";
// Applied when words are added to the short list; a reference to a file is not measured.
constexpr size_t kValuesLimit = 2048;

// The pattern "JUNK" gives "<REFERENCE><FILE>ZVFILTER-JUNK.TXT</FILE></REFERENCE>". SetOwnControls
// takes the same form apart, so the two have to change together.
std::string reference(const std::string& pattern) {
  return "<REFERENCE><FILE>" + std::string(kFilterFilePrefix) + pattern + ".TXT</FILE></REFERENCE>";
}

// Tabs and line breaks become spaces, as the engine splits words at them.
std::string flattened(std::string piece) {
  // A CR LF pair becomes one space, not two: "a\r\nb" gives "a b". The result is never longer than
  // the input, which the limit test in CmdAdd_Click relies on.
  std::string out;
  for (size_t i = 0; i < piece.size(); ++i) {
    const char c = piece[i];
    if (c == '\r' && i + 1 < piece.size() && piece[i + 1] == '\n') ++i;
    out += (c == '\t' || c == '\r' || c == '\n') ? ' ' : c;
  }
  return out;
}

std::vector<std::string> entries(const Control& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.listCount(); ++i) out.push_back(list.item(i));
  return out;
}

// Holds two ways of giving the words, and the options decide which one is saved. Both options are
// controls with a single item, so listIndex 0 means chosen and -1 not chosen; choosing one sets
// the other to -1 and switches the enabled controls over.
class CriteriaWordList : public CriterionEditor {
 public:
  CriteriaWordList()
      : CriterionEditor("frmCriteriaWordList", "Word List Properties", controls(), "Could not load") {
    // The test on listIndex makes the handler act only when the option is really on, so a click
    // event caused by resetting it to -1 would do nothing.
    onClick("optUseWordList", [this] {
      if (optUseWordList.listIndex() == 0) chooseShortList();
    });
    onClick("optUseExternal", [this] {
      if (optUseExternal.listIndex() == 0) chooseExternal();
    });
    onClick("CmdAdd", [this] { CmdAdd_Click(); });
    onClick("CmdDelete", [this] { CmdDelete_Click(); });
    onClick("lstWords", [this] { CmdDelete.setEnabled(true); });
    onClick("cmdEdit", [this] {
      EditFilterFile(ui(), patternFolder(), std::string(kFilterFilePrefix) + cboPattern.text() + ".TXT");
    });
  }

 protected:
  // The file names must be in the combo before SetOwnControls looks for the stored one. With no
  // files there is nothing to edit, so the button is switched off.
  void BeforeLoad() override {
    for (const std::string& name : FilterFileNames(patternFolder())) cboPattern.addItem(name);
    if (cboPattern.listCount() == 0) cmdEdit.setEnabled(false);
    else cboPattern.setListIndex(0);
  }

  // Tells the three forms of Values apart. An empty one leaves the list empty and picks neither
  // option here.
  void SetOwnControls() override {
    const std::string& values = props.Values;
    if (values.empty()) {
      lstWords.clearItems();
      return;
    }
    // rfind with position 0 can match only at the start, so this asks whether the text begins with
    // the tag. Anything else is taken as a short list.
    if (values.rfind("<REFERENCE>", 0) != 0) {
      optUseWordList.setListIndex(0);
      for (const std::string& piece : SplitText(values, ',')) lstWords.addItem(piece);
      return;
    }
    optUseExternal.setListIndex(0);
    const std::string file = GetXMLElementValue(values, "<FILE>");
    const std::string prefix = kFilterFilePrefix;
    // The length test comes first because the substr calls below need room for the prefix and the
    // four characters of the extension. A name of another shape leaves the combo on the row set in
    // BeforeLoad.
    if (file.size() < prefix.size() + 4 || file.compare(0, prefix.size(), prefix) != 0) return;
    std::string extension = file.substr(file.size() - 4);
    // The cast to unsigned char is needed, as tolower is undefined for negative char values other
    // than EOF.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension != ".txt") return;
    // Cuts out the part between prefix and extension: "ZVFILTER-JUNK.TXT" has 17 characters, and
    // 17 - 9 - 4 leaves the 4 of "JUNK".
    SelectListItem(cboPattern, file.substr(prefix.size(), file.size() - prefix.size() - 4));
  }

  // With neither option chosen Values stays empty, which CheckOK refuses for an enabled criterion.
  void GetOwnControls() override {
    props.Values.clear();
    if (optUseExternal.listIndex() == 0) props.Values = reference(cboPattern.text());
    else if (optUseWordList.listIndex() == 0) props.Values = JoinTexts(entries(lstWords), ',');
  }

  bool CheckOK() override {
    // Has to be tested by itself: a reference built from an empty pattern name is still a text
    // with tags in it, so the test for empty Values below would let it through.
    if (optUseExternal.listIndex() == 0 && cboPattern.listIndex() < 0) {
      ui().MsgBox("You must either select an external word list file, or create a new one and select that.",
                  MsgButtons::Ok, MsgIcon::Warning, "Warning");
      return false;
    }
    // Brings props up to date with the controls, so that the next test sees what would be saved
    // and not what was loaded.
    GetFormControls();
    if (props.Values.empty() && chkStatus.checked()) {
      ui().MsgBox("You must enter at least one word to match.", MsgButtons::Ok, MsgIcon::Warning, "Warning");
      return false;
    }
    return true;
  }

 private:
  // Worked out anew on every call, so it depends on the opener having set Host, Postoffice and
  // Mailbox before the load.
  std::string patternFolder() const { return PatternFolder(props.Host, props.Postoffice, props.Mailbox); }

  void chooseShortList() {
    optUseExternal.setListIndex(-1);
    for (Control* c : {&txtWords, &lstWords, &CmdAdd, &CmdDelete}) c->setEnabled(true);
    cboPattern.setEnabled(false);
    cmdEdit.setEnabled(false);
  }

  // Only the enabled state changes; the short list keeps its rows, so switching back shows them
  // again. The edit button also needs at least one file in the combo.
  void chooseExternal() {
    optUseWordList.setListIndex(-1);
    for (Control* c : {&txtWords, &lstWords, &CmdAdd, &CmdDelete}) c->setEnabled(false);
    cboPattern.setEnabled(true);
    cmdEdit.setEnabled(cboPattern.listCount() > 0);
  }

  void CmdAdd_Click() {
    const size_t current = JoinTexts(entries(lstWords), ',').size();
    // Tested before splitting, on the whole typed text, so an addition is taken completely or not
    // at all, and a refused text stays in the box. With 2040 characters in the list, 6 more pass
    // (2048) and 7 do not (2049). The 2 leaves room for the joining comma.
    if (txtWords.text().size() + current + 2 > kValuesLimit) {
      ui().MsgBox("You have reach the maximum number of words for this criteria.", MsgButtons::Ok,
                  MsgIcon::Information, "Warning");
      return;
    }
    if (!txtWords.text().empty())
      for (const std::string& piece : SplitText(txtWords.text(), ',')) {
        std::string entry = flattened(piece);
        // Pieces that are blank after flattening are dropped, so "a,,b" adds two rows. The text
        // box is emptied even if nothing was added.
        if (!IsBlank(entry)) lstWords.addItem(std::move(entry));
      }
    txtWords.setText("");
    chkStatus.setEnabled(lstWords.listCount() > 0);
  }

  // chooseShortList enables the button without a selected row, so an index of -1 must do nothing
  // here. After a removal the selection stays on the same index, or moves up one if the last row
  // went: of four rows, deleting row 3 selects row 2.
  void CmdDelete_Click() {
    const int count = lstWords.listCount();
    const int selected = lstWords.listIndex();
    if (count == 1) {
      if (selected == 0) {
        lstWords.removeItem(0);
        CmdDelete.setEnabled(false);
        // Unticked before the box is disabled below; otherwise the user could not switch off a
        // criterion that has no words left.
        chkStatus.setChecked(false);
      }
    } else if (count > 1 && selected >= 0) {
      lstWords.removeItem(selected);
      lstWords.setListIndex(selected == count - 1 ? count - 2 : selected);
    }
    chkStatus.setEnabled(lstWords.listCount() > 0);
  }

  static std::vector<ControlSpec> controls() {
    return CriterionControls(
        "", "Enabled",
        {
            {.name = "Label3", .kind = ControlKind::Label,
             .label = "The * character can be used as a wildcard. Words are strings which are separated by a space, "
                      "carriage return, linefeed, and either a single or double quote. Other symbols are determined "
                      "to be part of the word.",
             .frame = {12, 76, 380, 44}},
            {.name = "optUseWordList", .kind = ControlKind::Option, .frame = {12, 124, 380, 20}, .items = {kShortList}},
            {.name = "Label1", .kind = ControlKind::Label,
             .label = "To add to the list, enter details (comma delimited) below:", .frame = {28, 148, 360, 20}},
            {.name = "txtWords", .kind = ControlKind::Text, .frame = {28, 170, 280, 44}, .multiLine = true},
            {.name = "CmdAdd", .kind = ControlKind::Button, .label = "Add", .frame = {316, 170, 76, 24}},
            {.name = "Label2", .kind = ControlKind::Label, .label = "List:", .frame = {28, 220, 60, 20}},
            {.name = "lstWords", .kind = ControlKind::List, .frame = {28, 242, 280, 100}},
            {.name = "CmdDelete", .kind = ControlKind::Button, .label = "Remove", .frame = {316, 242, 76, 24},
             .enabled = false},
            {.name = "optUseExternal", .kind = ControlKind::Option, .frame = {12, 350, 380, 20}, .items = {kExternal}},
            {.name = "cboPattern", .kind = ControlKind::Combo, .frame = {28, 374, 280, 20}},
            {.name = "cmdEdit", .kind = ControlKind::Button, .label = "Edit...", .frame = {316, 374, 76, 24}},
        },
        440);
  }

  // Bound by name to the specs from controls(); the handlers set up in the constructor use these
  // references.
  Control& optUseWordList = control("optUseWordList");
  Control& optUseExternal = control("optUseExternal");
  Control& txtWords = control("txtWords");
  Control& CmdAdd = control("CmdAdd");
  Control& lstWords = control("lstWords");
  Control& CmdDelete = control("CmdDelete");
  Control& cboPattern = control("cboPattern");
  Control& cmdEdit = control("cmdEdit");
};

}  // namespace

std::unique_ptr<CriterionEditor> NewCriteriaWordList() { return std::make_unique<CriteriaWordList>(); }

}  // namespace zv::filtering::editors
