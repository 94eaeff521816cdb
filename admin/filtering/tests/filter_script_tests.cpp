// The criteria script files of a system filter (their states, reads,
// writes, activation and deactivation, the reload after a save) and the
// script editor: token insertion at the caret, the syntax check with its
// messages against what the engine compiles, and "Save and Exit".
#include <gtest/gtest.h>

#include <functional>

#include "admin/console/tests/tree/tree_test_support.h"
#include "admin/filtering/filter_routines.h"
#include "admin/filtering/filter_script.h"
#include "admin/filtering/filtering_dialogs.h"
#include "admin/filtering/tests/filtering_test_support.h"
#include "connectors/filterengine/criteria.h"
#include "platform/console/controls.h"
#include "platform/console/ui.h"
#include "platform/registry.h"
#include "platform/script/criteria_script.h"
#include "testsupport/files.h"

namespace filteringtest {
namespace {

using namespace zv::filtering;
using zv::console::Control;
using zv::console::ControlEvent;
using zv::console::Form;
using V = std::vector<std::string>;

const std::string kCrt = "CRT0123456789ABCDEF0123456789ABCDEF";

class ScriptFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    treetest::freshStore();
    clearReloadFlag();
    folder_ = treetest::store().config + "/FILTERS/CRITERIA";
    testsupport::MakeFolder(folder_);
  }
  // "" for a missing file, else "=" and its bytes.
  std::string file(const char* extension) {
    const std::string path = folder_ + "/" + kCrt + extension;
    return testsupport::Exists(path) ? "=" + testsupport::ReadBytes(path) : "";
  }
  void put(const char* extension, const std::string& text) {
    testsupport::WriteBytes(folder_ + "/" + kCrt + extension, text);
  }
  std::string folder_;
};

TEST_F(ScriptFiles, TheStatesAsATable) {
  struct Case {
    const char* active;    // nullptr: no file
    const char* inactive;
    int state;
    const char* read;
  } cases[] = {{nullptr, nullptr, 0, ""}, {"A", nullptr, 1, "A"}, {nullptr, "I", 2, "I"}, {"A", "I", 1, "A"}};
  for (const Case& c : cases) {
    testsupport::FreshFolder(folder_);
    if (c.active) put(".ZVS", c.active);
    if (c.inactive) put(".ZV_", c.inactive);
    EXPECT_EQ(FilterScript::GetScriptState(kCrt), c.state);
    EXPECT_EQ(FilterScript::ReadScript(kCrt), c.read);
  }
  // Reading a missing script makes no file; an odd id names none.
  testsupport::FreshFolder(folder_);
  FilterScript::ReadScript(kCrt);
  EXPECT_EQ(file(".ZV_") + file(".ZVS"), "");
  EXPECT_FALSE(FilterScript::WriteScript("../CRT1", "x"));
  EXPECT_FALSE(FilterScript::WriteScript("", "x"));
}

TEST_F(ScriptFiles, SavesActivationAndDeactivation) {
  EXPECT_TRUE(FilterScript::WriteScript(kCrt, "first"));
  EXPECT_EQ(file(".ZV_"), "=first");
  EXPECT_EQ(file(".ZVS"), "");
  EXPECT_EQ(FilterScript::GetScriptState(kCrt), 2);
  EXPECT_TRUE(FilterScript::WriteScript(kCrt, "second\r\nline"));
  EXPECT_EQ(file(".ZV_"), "=second\r\nline");

  FilterScript::ActivateScript(kCrt, true);
  EXPECT_EQ(file(".ZVS"), "=second\r\nline");
  EXPECT_EQ(file(".ZV_"), "");
  EXPECT_TRUE(FilterScript::WriteScript(kCrt, "third"));
  EXPECT_EQ(file(".ZVS"), "=third");
  EXPECT_EQ(file(".ZV_"), "=third");
  EXPECT_EQ(FilterScript::GetScriptState(kCrt), 1);

  // Both present: without Overwrite nothing changes; with it the last saved text is in force.
  put(".ZV_", "newer");
  FilterScript::ActivateScript(kCrt, false);
  EXPECT_EQ(file(".ZVS") + file(".ZV_"), "=third=newer");
  FilterScript::ActivateScript(kCrt, true);
  EXPECT_EQ(file(".ZVS") + file(".ZV_"), "=newer");
  put(".ZV_", "old");
  FilterScript::DeactivateScript(kCrt, false);
  EXPECT_EQ(file(".ZVS") + file(".ZV_"), "=newer=old");
  FilterScript::DeactivateScript(kCrt, true);
  EXPECT_EQ(file(".ZVS") + file(".ZV_"), "=newer");
  EXPECT_EQ(file(".ZVS"), "");
  // Nothing to move: nothing happens.
  FilterScript::DeactivateScript(kCrt, true);
  EXPECT_EQ(file(".ZV_"), "=newer");
  testsupport::FreshFolder(folder_);
  FilterScript::ActivateScript(kCrt, true);
  EXPECT_EQ(file(".ZVS") + file(".ZV_"), "");
  // An empty script is an empty file.
  EXPECT_TRUE(FilterScript::WriteScript(kCrt, ""));
  EXPECT_EQ(file(".ZV_"), "=");
  EXPECT_EQ(reloadFlag(), "");
}

TEST_F(ScriptFiles, NoFolderOrNoConfigurationDirectoryStoresNothing) {
  testsupport::RemoveTree(folder_);
  EXPECT_FALSE(FilterScript::WriteScript(kCrt, "x"));
  EXPECT_FALSE(testsupport::Exists(folder_));
  zv::reg::setString(zv::reg::Hive::LocalMachine, "SOFTWARE\\Zelvane\\Zelvane", "Configuration Directory", "");
  EXPECT_FALSE(FilterScript::WriteScript(kCrt, "x"));
  EXPECT_EQ(FilterScript::GetScriptState(kCrt), 0);
  treetest::freshStore();
}

TEST_F(ScriptFiles, ScriptingStatus) {
  const char* key = kMTAFilterKey;
  zv::reg::deleteValue(zv::reg::Hive::LocalMachine, key, "Scripting Status");
  EXPECT_EQ(FilterScript::GetScriptingStatus(), 0);
  zv::reg::setString(zv::reg::Hive::LocalMachine, key, "Scripting Status", "1");
  EXPECT_EQ(FilterScript::GetScriptingStatus(), 0);
  zv::reg::setDword(zv::reg::Hive::LocalMachine, key, "Scripting Status", 1);
  EXPECT_EQ(FilterScript::GetScriptingStatus(), 1);
  zv::reg::deleteValue(zv::reg::Hive::LocalMachine, key, "Scripting Status");
}

// A Ui that runs the test's steps on a modal form and records message boxes.
class StepUi : public zv::console::Ui {
 public:
  std::function<void(Form&)> steps;
  V shown;

  zv::console::MsgAnswer MsgBox(std::string_view text, zv::console::MsgButtons, zv::console::MsgIcon icon,
                                std::string_view title) override {
    static const char* const icons[] = {"", "error", "warning", "information", "question"};
    shown.push_back(std::string(text) + "|" + icons[static_cast<int>(icon)] + "|" + std::string(title));
    return zv::console::MsgAnswer::Ok;
  }
  std::string InputBox(std::string_view, std::string_view, std::string_view, bool*) override { return {}; }
  void ShowModal(Form& form) override {
    form.attachUi(this);
    form.beginShow(1);
    form.Load();
    if (form.isOpen() && steps) steps(form);
    open = form.isOpen();
    form.Unload();
  }
  std::string ChooseFile(const zv::console::FileChoice&) override { return {}; }
  void ViewFile(std::string_view, std::string_view, std::string_view) override {}
  int RunAndWait(const std::vector<std::string>&) override { return -1; }
  void ShowHelp(std::string_view) override {}
  void SetClipboardText(std::string_view) override {}
  std::string GetClipboardText() override { return {}; }
  bool open = false;
};

void doubleClick(Form& form, const std::string& token) {
  Control& list = form.control("lstTokens");
  list.setListIndex(list.findItem(token));
  list.fire(ControlEvent::DblClick, list.listIndex());
}

void press(Form& form, const char* button) { form.control(button).fire(ControlEvent::Click); }

TEST_F(ScriptFiles, TheEditorInsertsCallsAtTheCaret) {
  struct Case {
    const char* text;
    int caret;
    const char* token;
    std::string expected;
  } cases[] = {
      {"", 0, "[ZV_SUBJECT]", "\r\nCriteriaMet([ZV_SUBJECT],\"Value\")\r\n"},
      {"abcd", 0, "[ZV_BODY]", "abcd\r\nCriteriaMet([ZV_BODY],\"Value\")\r\n"},
      {"abcd", 2, "[ZV_CONNECTOR]", "ab\r\nCriteriaMet([ZV_CONNECTOR],\"Value\")\r\ncd"},
      {"abcd", 4, "[ZV_TOorCC]", "abcd\r\nCriteriaMet([ZV_TOorCC],\"Value\")\r\n"},
  };
  for (const Case& c : cases) {
    StepUi ui;
    std::string result, help;
    V tokens;
    ui.steps = [&](Form& form) {
      help = form.control("cmdSyntax").text();
      Control& text = form.control("txtCondition");
      text.setText(c.text);
      text.setSelStart(c.caret);
      doubleClick(form, c.token);
      result = text.text();
      for (int i = 0; i < form.control("lstTokens").listCount(); ++i) tokens.push_back(form.control("lstTokens").item(i));
    };
    frmScriptEditor::EditScript(ui, kCrt);
    EXPECT_EQ(result, c.expected) << c.text << " at " << c.caret;
    EXPECT_EQ(tokens.size(), 20u);
    EXPECT_EQ(tokens.front(), "[ZV_SUBJECT]");
    EXPECT_EQ(tokens.at(5), "[ZV_SPF]");
    EXPECT_EQ(tokens.back(), "[ZV_CONNECTOR]");
    EXPECT_EQ(help, "https://www.zelvane.example/Zelvane/help/filtering_scripting.asp");
  }
}

// What the engine makes of a script: whether its wrapped program compiles.
bool engineCompiles(const std::string& script, bool tokensAsEngine = true) {
  std::string text = script;
  if (tokensAsEngine) {
    for (const char* token : {"[ZV_SUBJECT]", "[zv_subject]", "[ZV_URLBL]", "[ZV_FROM]"})
      for (size_t at; (at = text.find(token)) != std::string::npos;) text.replace(at, std::string(token).size(), "0");
  }
  return zv::script::checkScript(zv::filters::WrapFilterScript(text)).empty();
}

TEST_F(ScriptFiles, TheSyntaxCheckAgreesWithTheEngine) {
  const std::string ok = "If CriteriaMet([ZV_SUBJECT],\"*offer*\") Then\r\n  FilterResult = 1\r\nEnd If";
  struct Case {
    std::string script;
    V messages;
  } cases[] = {
      {ok, {"Script Enumeration Successful|information|Zelvane Scripting"}},
      {"' FilterResult only here\r\nx = CriteriaMet([ZV_FROM],\"a\")",
       {"Script Enumeration Successful|information|Zelvane Scripting"}},
      {"", {"Script Enumeration Completed with Warnings\r\n\r\nWARNING: FilterResult was not specified for this "
            "script. Please see examples by pressing the Help button.|warning|Zelvane Scripting"}},
      {"If CriteriaMet([zv_subject],\"x\") And CriteriaMet([ZV_URLBL],\"\") Then FilterResult = 1",
       {"Script Enumeration Successful|information|Zelvane Scripting"}},
  };
  for (const Case& c : cases) {
    StepUi ui;
    ui.steps = [&](Form& form) {
      form.control("txtCondition").setText(c.script);
      press(form, "cmdCheck");
    };
    frmScriptEditor::EditScript(ui, kCrt);
    EXPECT_EQ(ui.shown, c.messages) << c.script;
    EXPECT_TRUE(engineCompiles(c.script)) << c.script;
  }
  // A text that does not compile: the detail names the user's line.
  const std::string broken = "FilterResult = 1\r\nIf CriteriaMet([ZV_SUBJECT],\"x\") Then\r\nFilterResult = (";
  StepUi ui;
  ui.steps = [&](Form& form) {
    form.control("txtCondition").setText(broken);
    press(form, "cmdCheck");
  };
  frmScriptEditor::EditScript(ui, kCrt);
  EXPECT_EQ(ui.shown, V{"Line: 3, Column: 0. Description: Expected expression.\r\n"
                       "Error Number: 1002. Criteria script compilation error.\r\n"
                       "Error Text: FilterResult = (\r\n"
                       "Error: 1002 Expected expression|error|Script Compilation Error"});
  EXPECT_FALSE(engineCompiles(broken));
}

TEST_F(ScriptFiles, SaveAndExitChecksFirstThenStoresAndRequestsAReload) {
  // Refused: nothing stored, the dialog stays open.
  StepUi ui;
  ui.steps = [&](Form& form) {
    form.control("txtCondition").setText("If Then Else (");
    press(form, "cmdExit");
  };
  frmScriptEditor::EditScript(ui, kCrt);
  EXPECT_TRUE(ui.open);
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(file(".ZV_"), "");
  EXPECT_EQ(reloadFlag(), "");

  // A first save: inactive, a reload asked, no warning for a missing FilterResult.
  StepUi saving;
  saving.steps = [&](Form& form) {
    form.control("txtCondition").setText("x = CriteriaMet([ZV_SUBJECT],\"a\")");
    press(form, "cmdExit");
  };
  frmScriptEditor::EditScript(saving, kCrt);
  EXPECT_FALSE(saving.open);
  EXPECT_TRUE(saving.shown.empty());
  EXPECT_EQ(file(".ZV_"), "=x = CriteriaMet([ZV_SUBJECT],\"a\")");
  EXPECT_EQ(reloadFlag(), "1");

  // Reopened: the stored text; Cancel stores nothing.
  clearReloadFlag();
  StepUi reopened;
  std::string shownText;
  reopened.steps = [&](Form& form) {
    shownText = form.control("txtCondition").text();
    form.control("txtCondition").setText("changed");
    press(form, "cmdCancel");
  };
  frmScriptEditor::EditScript(reopened, kCrt);
  EXPECT_EQ(shownText, "x = CriteriaMet([ZV_SUBJECT],\"a\")");
  EXPECT_EQ(file(".ZV_"), "=x = CriteriaMet([ZV_SUBJECT],\"a\")");
  EXPECT_EQ(reloadFlag(), "");

  // No Criteria folder: the save is refused with a message, no reload.
  testsupport::RemoveTree(folder_);
  StepUi failing;
  failing.steps = [&](Form& form) { press(form, "cmdExit"); };
  frmScriptEditor::EditScript(failing, kCrt);
  EXPECT_EQ(failing.shown, V{"The criteria script could not be saved.|error|Error"});
  EXPECT_TRUE(failing.open);
  EXPECT_EQ(reloadFlag(), "");
}

}  // namespace
}  // namespace filteringtest
