// frmScriptEditor, "Advanced Criteria Script Editor": the criteria script of
// a system filter, criterion tokens inserted as CriteriaMet calls at the
// caret, the syntax check and "Save and Exit" (the check, the script file,
// the reload request).
//
// The check compiles what the filter engine will run: every criterion token
// replaced as the engine replaces it (without regard to case), inside the
// engine's own wrapper (CriteriaMet, FilterResult), with the criteria-script
// interpreter, so the console accepts exactly the scripts the engine runs.
// A save that cannot be written says so and keeps the dialog open.
#include "admin/filtering/filter_routines.h"
#include "admin/filtering/filter_script.h"
#include "admin/filtering/filtering_dialogs.h"
#include "common/settings/tables/mtafilter.h"
#include "connectors/filterengine/criteria.h"
#include "connectors/filterengine/filter_definitions.h"
#include "platform/console/controls.h"
#include "platform/console/ui.h"
#include "platform/paths.h"
#include "platform/script/criteria_script.h"

namespace zv::filtering {

using namespace zv::console;

namespace {

// The number a compilation error is reported with (a syntax error).
constexpr int kCompileErrorNumber = 1002;
constexpr char kCompileErrorSource[] = "Criteria script compilation error";

// An empty value under kMTAFilterKey falls back to the console default of the setting, so the help
// link is not left with an empty stored address.
std::string helpAddress() {
  const zv::settings::Setting& help = zv::settings::mtafilter::ScriptingHelpAddress;
  const std::string address = ReadLocalValue(kMTAFilterKey, std::string(help.name));
  return address.empty() ? std::string(help.consoleDefaultText()) : address;
}

// Returns the first match at or after from, or npos. The bound is written as an addition because
// the sizes are unsigned: with a 5-character text and a 7-character piece, 0 + 7 <= 5 fails at
// once, where 5 - 7 would wrap to a huge limit.
size_t findNoCase(const std::string& text, const std::string& piece, size_t from) {
  for (size_t i = from; i + piece.size() <= text.size(); ++i)
    if (zv::path::equalNoCase(std::string_view(text).substr(i, piece.size()), piece)) return i;
  return std::string::npos;
}

// Every occurrence of each criterion token, as the engine finds it.
std::string withTokensReplaced(std::string text) {
  // The closing bracket is part of the token, so [ZV_TO] does not match the start of [ZV_TOorCC]
  // and the order of the keywords does not matter for such pairs.
  for (const char* keyword : zv::filters::kCriterionKeywords) {
    const std::string token = std::string("[ZV_") + keyword + "]";
    // After a replacement at stands on the new "0", and ++at continues behind it. "[ZV_TO][ZV_TO]"
    // becomes "0[ZV_TO]" with at 1, then "00". The "0" adds no line break, which matters because
    // error lines are later mapped back to the text as typed.
    for (size_t at = 0; (at = findNoCase(text, token, at)) != std::string::npos; ++at)
      text.replace(at, token.size(), "0");
  }
  return text;
}

// The lines of the engine's wrapper before the script.
int wrapperLines() {
  // Wrapping an empty script and counting the line ends before ZV_Execute derives the offset from
  // the wrapper itself, so a wrapper that grows by a line needs no change here. The line end
  // directly before ZV_Execute belongs to the search text and is not counted.
  const std::string empty = zv::filters::WrapFilterScript("");
  const std::string before = empty.substr(0, empty.find("\r\nZV_Execute"));
  int lines = 0;
  for (char c : before) lines += c == '\n';
  return lines;
}

// Line n (from 1) of a text, without its line end.
std::string lineOf(const std::string& text, int n) {
  size_t start = 0;
  // Skips n - 1 line ends, so n = 1 leaves start at 0. When the text runs out of lines, start
  // stays npos, which ends the loop and gives an empty result below.
  for (int i = 1; i < n && start != std::string::npos; ++i) {
    start = text.find('\n', start);
    if (start != std::string::npos) ++start;
  }
  if (start == std::string::npos || start > text.size()) return {};
  std::string line = text.substr(start, text.find('\n', start) - start);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// Counts as lineOf does: an empty text has one line, and "a\r\n" has two, the second empty.
int lineCount(const std::string& text) {
  int lines = 1;
  for (char c : text) lines += c == '\n';
  return lines;
}

// The dialog's behaviour. Save and Check share CheckScriptSyntax, which shows the compile error
// itself, so the handlers just stop on a result other than 1.
class ScriptEditorForm : public Form {
 public:
  // The handlers capture this, so the form must stay where it was built while it is in use. Cancel
  // goes straight to Unload, without a check or a write.
  ScriptEditorForm() : Form("frmScriptEditor", "Advanced Criteria Script Editor", kControls) {
    onDblClick("lstTokens", [this] { lstTokens_DblClick(); });
    onClick("cmdCheck", [this] { cmdCheck_Click(); });
    onClick("cmdExit", [this] { cmdExit_Click(); });
    onClick("cmdCancel", [this] { Unload(); });
  }

  // Names the script for both ReadScript and WriteScript; it must be set before the form is shown,
  // since Load reads by it.
  std::string CriteriaID;

  void Load() override {
    txtCondition.setText(FilterScript::ReadScript(CriteriaID));
    lstTokens.clearItems();
    for (const char* token : kTokens) lstTokens.addItem(token);
    cmdSyntax.setText(helpAddress());
  }

  // Returns 1 for a script that compiles and 0 after an error was shown. The typed text goes along
  // with the wrapped program because the message quotes the user's line, not the one with tokens
  // replaced.
  int32_t CheckScriptSyntax(const std::string& scriptText) {
    return EnumerateScript(scriptText, zv::filters::WrapFilterScript(withTokensReplaced(scriptText)));
  }

 private:
  void lstTokens_DblClick() {
    const int index = lstTokens.listIndex();
    if (index < 0) return;
    const std::string call = "\r\nCriteriaMet(" + lstTokens.item(index) + ",\"Value\")\r\n";
    const std::string text = txtCondition.text();
    // Clamps the caret into 0..text.size(), since substr throws for a position past the end.
    const size_t caret = std::min(static_cast<size_t>(std::max(txtCondition.selStart(), 0)), text.size());
    // A caret at 0 in a non-empty script appends the call at the end instead of putting it before
    // the first line; a negative position was clamped to 0 and does the same. An empty script
    // takes the other branch and becomes just the call.
    if (caret == 0 && !text.empty()) txtCondition.setText(text + call);
    else txtCondition.setText(text.substr(0, caret) + call + text.substr(caret));
  }

  void cmdCheck_Click() {
    const std::string text = txtCondition.text();
    if (CheckScriptSyntax(text) != 1) return;
    // Decides between the two success messages and nothing more; cmdExit_Click saves a script
    // without FilterResult and gives no warning.
    if (text.find("FilterResult") != std::string::npos)
      ui().MsgBox("Script Enumeration Successful", MsgButtons::Ok, MsgIcon::Information, "Zelvane Scripting");
    else
      ui().MsgBox("Script Enumeration Completed with Warnings\r\n\r\nWARNING: FilterResult was not specified for this "
                  "script. Please see examples by pressing the Help button.",
                  MsgButtons::Ok, MsgIcon::Warning, "Zelvane Scripting");
  }

  void cmdExit_Click() {
    const std::string text = txtCondition.text();
    if (CheckScriptSyntax(text) != 1) return;
    // The order matters: a failed check or write returns before the reload request and Unload, so
    // the typed text stays in the dialog and no reload is requested for a script that was not
    // stored.
    if (!FilterScript::WriteScript(CriteriaID, text)) {
      ui().MsgBox("The criteria script could not be saved.", MsgButtons::Ok, MsgIcon::Error, "Error");
      return;
    }
    FilterScript::RequestFilterReload();
    Unload();
  }

  // scriptText as typed, program as the engine runs it.
  int32_t EnumerateScript(const std::string& scriptText, const std::string& program) {
    const std::vector<zv::script::ScriptError> errors = zv::script::checkScript(program);
    if (errors.empty()) return 1;
    const int before = wrapperLines();
    const int scriptLines = lineCount(scriptText);
    int line = errors.front().line - before;
    if (line < 1) line = 1;
    if (line > scriptLines) line = scriptLines;
    const std::string& description = errors.front().message;
    const std::string number = std::to_string(kCompileErrorNumber);
    const std::string detail = "Line: " + std::to_string(line) + ", Column: 0. Description: " + description + ".\r\n" +
                               "Error Number: " + number + ". " + kCompileErrorSource + ".\r\n" +
                               "Error Text: " + lineOf(scriptText, line) + "\r\n";
    ui().MsgBox(detail + "Error: " + number + " " + description, MsgButtons::Ok, MsgIcon::Error,
                "Script Compilation Error");
    return 0;
  }

  // The choices of lstTokens, inserted into the script exactly as spelled here. The check replaces
  // tokens from kCriterionKeywords, a separate table, so a token added here must also be there or
  // it reaches the interpreter unreplaced.
  static inline const char* const kTokens[] = {
      "[ZV_SUBJECT]",   "[ZV_BODY]",          "[ZV_TO]",         "[ZV_CC]",
      "[ZV_TOorCC]",    "[ZV_SPF]",           "[ZV_PRIORITY]",   "[ZV_FROM]",
      "[ZV_SIZE]",      "[ZV_HASATTACHMENTSMATCHING]",           "[ZV_HASANATTACHMENT]",
      "[ZV_SECURE]",    "[ZV_HEADERS_CONTAIN]",                  "[ZV_SPAM_PROBABILITY]",
      "[ZV_HASVIRUS]",  "[ZV_ALLMESSAGES]",   "[ZV_SENDERAUTH]", "[ZV_IPADDRESS]",
      "[ZV_ACCOUNT]",   "[ZV_CONNECTOR]"};

  // The names are the link to the code: the constructor's handlers and the control() lookups below
  // find their controls by these strings, so a renamed entry has to be renamed there too.
  static inline const std::vector<ControlSpec> kControls = {
      {.name = "Label1", .kind = ControlKind::Label,
       .label = "This screen allows you to create a script that can be enumerated for this filter. ",
       .frame = {8, 8, 560, 17}},
      {.name = "Label4", .kind = ControlKind::Label,
       .label = "Criteria Tokens can be used in the script for enumeration. You can insert the criteria token into "
                "the script by double clicking on it.",
       .frame = {8, 28, 560, 30}},
      {.name = "Label3", .kind = ControlKind::Label, .label = "Criteria Tokens:", .frame = {8, 64, 180, 17}},
      {.name = "lstTokens", .kind = ControlKind::List, .frame = {8, 84, 180, 260}},
      {.name = "Label2", .kind = ControlKind::Label,
       .label = "Criteria Script e.g.: If CriteriaMet([ZV_SUBJECT],\"*Viagra*\") Then", .frame = {196, 64, 372, 17}},
      {.name = "txtCondition", .kind = ControlKind::Text, .frame = {196, 84, 372, 260}, .multiLine = true},
      {.name = "cmdSyntax", .kind = ControlKind::Link, .label = "&Help...", .frame = {8, 356, 90, 24}},
      {.name = "cmdCheck", .kind = ControlKind::Button, .label = "&Check Syntax..", .frame = {300, 356, 90, 24}},
      {.name = "cmdExit", .kind = ControlKind::Button, .label = "&Save and Exit", .frame = {394, 356, 90, 24}},
      {.name = "cmdCancel", .kind = ControlKind::Button, .label = "&Cancel", .frame = {488, 356, 80, 24}},
  };

  // Initialized after the Form base, which has received kControls by then, and before the
  // constructor body registers the handlers that use these references.
  Control& lstTokens = control("lstTokens");
  Control& txtCondition = control("txtCondition");
  Control& cmdSyntax = control("cmdSyntax");
};

}  // namespace

void frmScriptEditor::EditScript(Ui& ui, const std::string& criteriaID) {
  ScriptEditorForm form;
  form.CriteriaID = criteriaID;
  ui.ShowModal(form);
}

}  // namespace zv::filtering
