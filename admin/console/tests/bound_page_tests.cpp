// The bound page frame and the list editor on a property sheet of the host
// model with a scripted Ui: what loading shows of a store of settings, the
// order apply writes in and the conversions, a refused row (its box, the
// sheet kept open on the page with the rows before it written and nothing
// after it, the pages after it not applied), a silent refusal, the error
// boxes as data; the list editor's add and remove.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "admin/console/bound_page.h"
#include "admin/console/list_editor.h"
#include "platform/console/console_model.h"
#include "platform/console/prompt_ui.h"
#include "platform/console/snapin_catalog.h"

namespace consoletest {
namespace {

using zv::Json;
using namespace zv::console;
namespace st = zv::settings;

// Drives BoundPage and ListEditor through a scripted Ui and checks what they show, write and ask.
// TestPage binds a table of rows to the settings below; loading takes values from a MemoryStore
// into the controls, and applying sends them back through the store, which records each write in
// order. The fixture puts two such pages on one sheet, so a refusal on the first can be seen to
// hold back the second. Answers are queued on the Ui before the action that asks for them, and
// boxes() collects what was shown.
constexpr st::Setting kPort{.key = "K", .name = "Port", .kind = st::Kind::Number, .number = 25};
constexpr st::Setting kSecure{.key = "K", .name = "Secure", .kind = st::Kind::Number};
constexpr st::Setting kGreeting{.key = "K", .name = "Greeting", .kind = st::Kind::Number};
// The declared value 2 is what a store without "Mode" answers; the option group shows it as its
// first entry.
constexpr st::Setting kMode{.key = "K", .name = "Mode", .kind = st::Kind::Number, .number = 2};
constexpr st::Setting kHost{.key = "K", .name = "Host", .kind = st::Kind::Text};
constexpr st::Setting kLimit{.key = "K", .name = "Limit", .kind = st::Kind::Number};

// Stored values by name; every write is recorded in order ("Port=110").
class MemoryStore : public SettingStore {
 public:
  int32_t number(const st::Setting& s) const override {
    // A missing value is answered from the declaration and not stored, so reading leaves both
    // numbers and writes as they were.
    auto found = numbers.find(std::string(s.name));
    return found == numbers.end() ? static_cast<int32_t>(s.number) : found->second;
  }
  std::string text(const st::Setting& s) const override {
    auto found = texts.find(std::string(s.name));
    return found == texts.end() ? std::string(s.text) : found->second;
  }
  void setNumber(const st::Setting& s, int32_t value) const override {
    writes.push_back(std::string(s.name) + "=" + std::to_string(value));
    numbers[std::string(s.name)] = value;
  }
  void setText(const st::Setting& s, const std::string& value) const override {
    writes.push_back(std::string(s.name) + "=" + value);
    texts[std::string(s.name)] = value;
  }

  // Mutable because the SettingStore setters are const, yet the tests need to see what they wrote.
  mutable std::map<std::string, int32_t> numbers;
  mutable std::map<std::string, std::string> texts;
  mutable std::vector<std::string> writes;
};

// Digits only and at least one: "110" passes, while "", "-1" and "a port" do not.
bool isNumber(const Control& box) {
  return !box.text().empty() && box.text().find_first_not_of("0123456789") == std::string::npos;
}

class TestPage : public BoundPage {
 public:
  TestPage(MemoryStore& store, PageTexts texts)
      : BoundPage("ppgTest", kControls, "", std::move(texts)), store_(store) {
    // The order of the rows is the order of loading and of writing. A row without a step of its
    // own reports under the last step named before it. The conditions and checks capture this, so
    // they read the page's current state each time they run.
    Bind({
        {.control = "txtPort", .setting = &kPort, .shown = zv::console::Shown::Number,
         .checks = {{.passes = isNumber, .message = "You need to enter a port number.", .title = "Warning!"}},
         .step = "ports"},
        {.control = "chkSecure", .setting = &kSecure, .shown = zv::console::Shown::Check, .values = {0, 2}},
        {.control = "chkGreeting", .setting = &kGreeting, .shown = zv::console::Shown::Switch},
        // The entries top to bottom stand for 2, 0 and 1.
        {.control = "optMode", .setting = &kMode, .shown = zv::console::Shown::Option, .values = {2, 0, 1}, .otherwise = 0},
        {.control = "txtHost", .setting = &kHost, .shown = zv::console::Shown::Text,
         .when = [this] { return control("chkGreeting").checked(); }, .trimmed = true},
        {.control = "txtLimit", .setting = &kLimit, .shown = zv::console::Shown::Number,
         .checks = {{.passes = [this](const Control&) { return !silentRefusal; }}},
         .step = "limits"},
        {.load =
             [this] {
               // This row has no control and no step; it follows the "limits" row, so its failure
               // is reported under that step.
               if (failLoad) throw std::runtime_error("the store is gone");
             },
         .applies = false},
        {.apply = [this] { store_.writes.push_back("notice"); }, .loads = false},
    });
  }

  // Makes the check of txtLimit fail. That check carries no message, so the refusal shows no box.
  bool silentRefusal = false;
  bool failLoad = false;

 protected:
  // The page works on the caller's store and not on a copy, so the store has to outlive the page.
  const SettingStore& Attach(PageData&) override { return store_; }

 private:
  // Static, because the BoundPage constructor receives the list before any member of TestPage
  // exists.
  static inline const std::vector<ControlSpec> kControls = {
      {.name = "txtPort", .kind = ControlKind::Text},
      {.name = "chkSecure", .kind = ControlKind::Check},
      {.name = "chkGreeting", .kind = ControlKind::Check},
      {.name = "optMode", .kind = ControlKind::Option, .items = {"two", "zero", "one"}},
      {.name = "txtHost", .kind = ControlKind::Text},
      {.name = "txtLimit", .kind = ControlKind::Text},
  };
  MemoryStore& store_;
};

// The two texts differ on purpose: a loading failure carries a number and a step and keeps the
// default title and icon, while a saving failure has its own title and icon.
PageTexts kTexts{.loading = {.text = "Could not load:", .numbered = true, .step = "start"},
                 .saving = {.text = "Error saving: ", .icon = MsgIcon::Warning, .title = "Saving"}};

class BoundPages : public ::testing::Test {
 protected:
  // The console is built from ui, so ui can only be given the console once both exist.
  void SetUp() override { ui.attach(&console); }

  // A sheet of two test pages over their stores, both shown.
  void open(PageTexts texts = kTexts) {
    sheet = std::make_unique<PropertySheet>(console, 1, "Test", nullptr, std::vector<std::shared_ptr<ListItem>>{});
    auto made = std::make_unique<TestPage>(first, texts);
    // The plain pointer is taken before the move; moving the unique_ptr leaves the page where it
    // is, so page stays valid as long as the sheet does.
    page = made.get();
    sheet->AddPage(std::move(made), "First", nullptr);
    auto other = std::make_unique<TestPage>(second, texts);
    next = other.get();
    sheet->AddPage(std::move(other), "Second", nullptr);
    // Each page is shown once so that both have loaded their rows, and the first is the active one
    // when a test starts.
    sheet->ShowPage(0);
    sheet->ShowPage(1);
    sheet->ShowPage(0);
  }
  Control& at(TestPage& p, const char* name) { return *p.findControl(name); }
  std::vector<std::string> boxes() {
    std::vector<std::string> out;
    // Taking the prompts also removes them, so each call of boxes() returns only what was shown
    // since the last one.
    for (const Json& prompt : ui.takePrompts())
      out.push_back(prompt.member("title")->text + "|" + prompt.member("icon")->text + "|" +
                    prompt.member("text")->text);
    return out;
  }

  // Members are destroyed in reverse order: the sheet and its pages go before the stores, the
  // console and the ui they refer to.
  ScriptedUi ui;
  RegisteredSnapIns snapIns;
  Console console{ui, snapIns};
  MemoryStore first, second;
  std::unique_ptr<PropertySheet> sheet;
  TestPage* page = nullptr;
  TestPage* next = nullptr;
};

TEST_F(BoundPages, LoadingShowsEachRowInItsControlsForm) {
  struct Case {
    std::map<std::string, int32_t> numbers;
    std::string port, secure, greeting;
    // The expected list index, not the stored value. With the entries standing for 2, 0 and 1, a
    // stored 0 is index 1 and a stored 1 is index 2. A stored 9 shows index 0, so the row's
    // otherwise is an index too: taken as the value 0 it would select index 1.
    int mode;
  } cases[] = {
      {{}, "25", "0", "0", 0},  // missing values read as the store gives them
      {{{"Port", 110}, {"Secure", 2}, {"Greeting", 7}, {"Mode", 0}}, "110", "1", "1", 1},
      {{{"Secure", 1}, {"Mode", 1}}, "25", "0", "0", 2},
      {{{"Mode", 9}}, "25", "0", "0", 0},  // no entry has 9: the row's otherwise
  };
  for (const Case& c : cases) {
    // Each case starts with an empty store; open() then replaces the sheet of the case before.
    first = {};
    first.numbers = c.numbers;
    first.texts["Host"] = "mail.example.com";
    open();
    EXPECT_EQ(at(*page, "txtPort").text(), c.port);
    EXPECT_EQ(at(*page, "chkSecure").checked() ? "1" : "0", c.secure);
    EXPECT_EQ(at(*page, "chkGreeting").checked() ? "1" : "0", c.greeting);
    EXPECT_EQ(at(*page, "optMode").listIndex(), c.mode);
    EXPECT_EQ(at(*page, "txtHost").text(), "mail.example.com");
    // Filling the controls must not count as an edit by the user, nor write anything back.
    EXPECT_FALSE(page->changed());
    EXPECT_TRUE(first.writes.empty());
  }
}

TEST_F(BoundPages, ApplyWritesTheRowsInTableOrderWithTheirConversions) {
  open();
  at(*page, "txtPort").setText("110");
  at(*page, "chkSecure").setChecked(true);
  at(*page, "chkGreeting").setChecked(true);
  // Index 2 is the entry that stands for 1, hence "Mode=1" below.
  at(*page, "optMode").setListIndex(2);
  at(*page, "txtHost").setText("  mx.example.com ");
  at(*page, "txtLimit").setText("12");
  page->SetChanged();
  EXPECT_TRUE(sheet->Apply());
  EXPECT_EQ(first.writes, (std::vector<std::string>{"Port=110", "Secure=2", "Greeting=1", "Mode=1",
                                                     "Host=mx.example.com", "Limit=12", "notice"}));
  // A row whose condition does not hold is not written.
  first.writes.clear();
  at(*page, "chkGreeting").setChecked(false);
  page->SetChanged();
  EXPECT_TRUE(sheet->Apply());
  // Values that did not change since the last apply are written again; only the Host row is left
  // out, as its condition reads the unchecked chkGreeting.
  EXPECT_EQ(first.writes, (std::vector<std::string>{"Port=110", "Secure=2", "Greeting=0", "Mode=1", "Limit=12",
                                                     "notice"}));
  EXPECT_TRUE(boxes().empty());
}

TEST_F(BoundPages, ARefusedRowKeepsTheSheetOpenWithTheRowsBeforeItWritten) {
  open();
  at(*page, "txtLimit").setText("3");
  at(*next, "txtPort").setText("995");
  // The second page has a valid change waiting, so its empty list of writes shows that the refusal
  // stopped the sheet before it.
  next->SetChanged();
  // The first row refuses: its box, nothing written on either page.
  at(*page, "txtPort").setText("a port");
  page->SetChanged();
  // Queued in advance for the warning box that Apply is about to show.
  ui.answer(Json::fromText("ok"));
  EXPECT_FALSE(sheet->Apply());
  EXPECT_EQ(boxes(), (std::vector<std::string>{"Warning!|warning|You need to enter a port number."}));
  EXPECT_TRUE(sheet->isOpen());
  EXPECT_EQ(sheet->activePage(), 0);
  EXPECT_TRUE(page->changed());
  EXPECT_EQ(page->focus(), &at(*page, "txtPort"));
  EXPECT_TRUE(first.writes.empty());
  EXPECT_TRUE(second.writes.empty());
  // A silent refusal of the sixth row: the five before it stay written, no box.
  at(*page, "txtPort").setText("110");
  page->silentRefusal = true;
  EXPECT_FALSE(sheet->Apply());
  EXPECT_TRUE(boxes().empty());
  // Five rows come before txtLimit but only four writes appear, because chkGreeting is off and the
  // Host row is skipped. Mode is 2 because the untouched option group still shows its first entry.
  EXPECT_EQ(first.writes, (std::vector<std::string>{"Port=110", "Secure=0", "Greeting=0", "Mode=2"}));
  EXPECT_TRUE(page->changed());
  EXPECT_TRUE(second.writes.empty());
  // Accepted, the pages after it are applied too.
  page->silentRefusal = false;
  first.writes.clear();
  EXPECT_TRUE(sheet->Ok());
  EXPECT_EQ(first.writes.back(), "notice");
  // The value typed before the two refusals is still in the second page and is written now.
  EXPECT_EQ(second.writes.front(), "Port=995");
  EXPECT_FALSE(sheet->isOpen());
}

TEST_F(BoundPages, FailuresShowTheBoxesOfThePage) {
  open();
  // A number that is no number fails its conversion after the rows before it are written.
  at(*page, "txtLimit").setText("12x");
  page->SetChanged();
  sheet->Apply();
  std::vector<std::string> shown = boxes();
  ASSERT_EQ(shown.size(), 1u);
  // Only the start is compared; what follows is the text of the conversion error. rfind with
  // position 0 matches at the beginning or not at all.
  EXPECT_EQ(shown[0].rfind("Saving|warning|Error saving: ", 0), 0u) << shown[0];
  // The check of txtLimit lets "12x" pass, so it is the conversion that stops the apply: there is
  // no "Limit" write and no "notice" from the last row.
  EXPECT_EQ(first.writes, (std::vector<std::string>{"Port=25", "Secure=0", "Greeting=0", "Mode=2"}));

  // A failure while loading names the step of the row that was loading.
  MemoryStore store;
  PropertySheet other(console, 2, "Other", nullptr, {});
  auto failing = std::make_unique<TestPage>(store, kTexts);
  failing->failLoad = true;
  other.AddPage(std::move(failing), "Only", nullptr);
  other.ShowPage(0);
  // A runtime_error carries no number, so 0 is shown. The parts follow each other as text, number
  // in brackets, error text and step.
  EXPECT_EQ(boxes(), (std::vector<std::string>{"Error|error|Could not load:(0)the store is gone:limits"}));
}

// ---- The list editor.

class EditorForm : public Form {
 public:
  // The callbacks use the form only when a button is clicked, after attachUi has given it a Ui.
  EditorForm()
      : Form("frmEditor", "Editor", kControls),
        editor(*this, {.list = "lstEntries",
                       .add = "cmdAdd",
                       .remove = "cmdRemove",
                       .ask = [this] { return ui().InputBox("Entry:", "Add"); },
                       .accept = [](const std::string& entry) { return entry != "refused"; },
                       .unique = true,
                       .confirm = "Remove the entry?",
                       .confirmTitle = "Remove",
                       .selectionEnablesRemove = true,
                       .removeDisablesRemove = true,
                       .edited = [this] { ++edits; }}) {}

  int edits = 0;
  ListEditor editor;

 private:
  // cmdRemove starts disabled; a click on a selected entry enables it and a removal disables it
  // again.
  static inline const std::vector<ControlSpec> kControls = {
      {.name = "lstEntries", .kind = ControlKind::List},
      {.name = "cmdAdd", .kind = ControlKind::Button},
      {.name = "cmdRemove", .kind = ControlKind::Button, .enabled = false},
  };
};

TEST_F(BoundPages, TheListEditorAddsOnceAndRemovesAfterItsQuestion) {
  EditorForm form;
  form.attachUi(&ui);
  Control& list = form.control("lstEntries");
  Control& remove = form.control("cmdRemove");
  // Traced: the first address is added (edit 1), the empty text and "refused" change nothing, the
  // repeated address counts as edit 2 without a second entry, and the last address is edit 3. That
  // leaves two entries.
  for (const char* typed : {"a@example.com", "", "refused", "a@example.com", "b@example.com"}) {
    ui.answer(Json::object({{"text", Json::fromText(typed)}}));
    form.control("cmdAdd").fire(ControlEvent::Click);
  }
  ASSERT_EQ(list.listCount(), 2);
  EXPECT_EQ(list.item(1), "b@example.com");
  EXPECT_EQ(form.edits, 3);  // the repeat is an edit that lists nothing
  // Nothing selected: no question. Selected: a No keeps it, a Yes takes it.
  form.control("cmdRemove").fire(ControlEvent::Click);
  list.setListIndex(0);
  list.fire(ControlEvent::Click);
  EXPECT_TRUE(remove.enabled());
  ui.answer(Json::fromText("no"));
  remove.fire(ControlEvent::Click);
  EXPECT_EQ(list.listCount(), 2);
  ui.answer(Json::fromText("yes"));
  remove.fire(ControlEvent::Click);
  ASSERT_EQ(list.listCount(), 1);
  EXPECT_EQ(list.item(0), "b@example.com");
  EXPECT_FALSE(remove.enabled());
  // Only the confirmed removal adds to the three edits; the No does not.
  EXPECT_EQ(form.edits, 4);
  std::vector<std::string> asked;
  for (const Json& prompt : ui.takePrompts()) asked.push_back(prompt.member("text")->text);
  // Five questions for entries and two for removals: the click on cmdRemove without a selection
  // asked nothing.
  EXPECT_EQ(asked, (std::vector<std::string>{"Entry:", "Entry:", "Entry:", "Entry:", "Entry:", "Remove the entry?",
                                             "Remove the entry?"}));
}

}  // namespace
}  // namespace consoletest
