// The criterion editors opened as the filter management dialog opens them
// (EditCriterion), answered through the scripted Ui, their criteria read
// back through ZVAOMF.Criteria.
#include <string>
#include <vector>

#include "admin/filtering/editors/filter_editors.h"
#include "admin/filtering/editors/tests/editor_test_support.h"
#include "admin/filtering/editors/text_file_editor.h"
#include "testsupport/files.h"

namespace editortest {
namespace {

using zv::filtering::editors::CriterionOpening;
using zv::filtering::editors::EditCriterion;

// Opens criterion editors by rule ID against a stored criterion, plays queued answers into the
// forms and messages they show, then checks the prompts, the int result and what the store holds.
// A test seeds a row with addCriterion, calls open, takes the prompts with prompts() and reads the
// row back with storedCriterion. The order matters: answers are consumed one per prompt, and
// prompts() gives what was shown since it was last called, so indexes such as shown[1] restart
// after it. Results follow one scheme: 0 for nothing saved, 1 for saved and enabled, 2 for saved
// and disabled. Table tests renew the store after a case so that no row leaks into the next.
constexpr char kSet[] = "CRT0001";
// An option button's value is its caption when chosen and empty otherwise, so this text both
// selects the short list in answers and proves it selected in checks. It has to match the form's
// caption to the letter.
constexpr char kShortList[] = "Use short word list (maximum of 2000 characters, but better performance)";

// Fixture that funnels openings through one helper, so a test states its answers and the expected
// result while the script bookkeeping is checked in one place.
class Criteria : public EditorTest {
 protected:
  // Opens the editor of the rule with the given answers; its result.
  int32_t open(const std::string& ruleID, std::vector<Json> given, const Scope& scope = {},
               const std::string& criteriaID = kSet) {
    answers(std::move(given));
    // The first member of the opening stays empty in these tests. The scope passes just its
    // postoffice and mailbox, and both are empty for a server-wide filter.
    auto result = EditCriterion(ui, CriterionOpening{"", criteriaID, ruleID, scope.postoffice, scope.mailbox});
    EXPECT_TRUE(result.has_value()) << ruleID;
    // A leftover answer means the editor showed fewer prompts than the test scripted, for example
    // a warning that never came. Without this check such a test could still pass on its stored
    // values.
    EXPECT_EQ(ui.answersLeft(), 0u);
    // The streamed front() is evaluated only when the expectation fails, which is when the list
    // has an element, so an empty list is never read here.
    EXPECT_TRUE(ui.refusals().empty()) << ui.refusals().front();
    // -1 lies outside the editors' 0, 1 and 2, so a rule without an editor cannot be mistaken for
    // a cancelled form.
    return result.value_or(-1);
  }
  // The form prompt of the first opening.
  static const Json& form(const std::vector<Json>& shown) {
    for (const Json& p : shown)
      if (text(p, "kind") == "form") return p;
    static const Json none;
    ADD_FAILURE() << "no form shown";
    return none;
  }
  // Writes a word list file, by default into the server's pattern folder. The content matters too:
  // the mailbox test expects the text editor to show exactly this line with its CRLF.
  void pattern(const std::string& name, const std::string& folder = "") {
    testsupport::MakeFolder(folder.empty() ? patterns : folder);
    testsupport::WriteBytes((folder.empty() ? patterns : folder) + "/" + name, "word\r\n");
  }
};

// ---- The contract -----------------------------------------------------------

TEST_F(Criteria, OkAndCancelGiveTheResultAndTheStoredStatus) {
  struct Case {
    const char* name;
    Json given;
    int32_t result;
    int32_t status;  // stored afterwards
    bool reload;
  };
  // The criterion starts enabled, so both "Cancel" rows expect status 1. The first of them clears
  // the tick before cancelling, which shows that the edit is dropped and not just that nothing was
  // changed.
  const Case cases[] = {
      {"OK ticked", answer(R"("chkStatus":"1")"), 1, 1, true},
      {"OK cleared", answer(R"("chkStatus":"0")"), 2, 0, true},
      {"Cancel", answer(R"("chkStatus":"0")", "cmdCancel"), 0, 1, false},
      {"close box", word("cancel"), 0, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The reload mark has to be gone before each case; otherwise the mark left by an OK row would
    // make the cancel rows fail, as they expect -1, meaning no mark.
    clearReload();
    addCriterion(kSet, "10", "kept", 1, "Where the message has an attachment");
    EXPECT_EQ(open("10", {c.given}), c.result);
    const std::vector<Json> shown = prompts();
    ASSERT_EQ(summary(shown), std::vector<std::string>{"form:frmCriteriaItem"});
    EXPECT_EQ(text(*shown[0].member("form"), "title"), "Criteria Properties - Where the message has an attachment");
    EXPECT_EQ(value(shown[0], "lblDescription"), "Where the message has an attachment");
    EXPECT_EQ(value(shown[0], "chkStatus"), "1");
    const Criterion stored = storedCriterion(kSet, "10");
    EXPECT_EQ(stored.status, c.status);
    EXPECT_EQ(stored.values, "kept");
    EXPECT_EQ(stored.description, "Where the message has an attachment");
    // The seeded row has frequency 1. A save of this rule rewrites it to -1, while a cancel leaves
    // the 1, so the field also tells whether the row was written at all.
    EXPECT_EQ(stored.frequency, c.reload ? -1 : 1);
    EXPECT_EQ(reloadValue(), c.reload ? 1 : -1);
    // Drops the saved row so the next case can add the same filter and rule again from the same
    // starting point.
    treetest::freshStore();
  }
}

TEST_F(Criteria, AFailedLoadShowsTheDesignStateAndTheSaveFailsWithResultZero) {
  // No criterion is added for rule 11, so the load finds nothing. The three answers match three
  // prompts: dismiss the load error, press OK on the form, dismiss the save error.
  EXPECT_EQ(open("11", {word("ok"), answer(R"("chkStatus":"1")"), word("ok")}), 0);
  const std::vector<Json> shown = prompts();
  ASSERT_EQ(summary(shown), (std::vector<std::string>{"message:Could not load", "form:frmCriteriaItem",
                                                      "message:Unable to update Criteria"}));
  EXPECT_EQ(text(shown[0], "title"), "Error");
  EXPECT_EQ(text(shown[0], "icon"), "error");
  // With no row to fill it, the form keeps its built-in texts and a cleared box; the title does
  // not get the "Criteria Properties - " prefix with a description that a loaded row gives.
  EXPECT_EQ(text(*shown[1].member("form"), "title"), "Filter Rule Criteria");
  EXPECT_EQ(value(shown[1], "lblDescription"), "Description goes here");
  EXPECT_EQ(value(shown[1], "chkStatus"), "0");
  EXPECT_EQ(text(shown[2], "icon"), "error");
  EXPECT_EQ(reloadValue(), -1);
}

TEST_F(Criteria, EachOpeningLoadsItsOwnFilter) {
  addCriterion("CRT-A", "15", "", 1, "Where the message contains a virus");
  addCriterion("CRT-B", "15", "", 0, "Where the message contains a virus");
  // Both openings press OK without changing anything, so the results 1 and 2 come from the loaded
  // statuses. If the second form kept state from the first, it would show a tick and return 1.
  EXPECT_EQ(open("15", {answer("")}, {}, "CRT-A"), 1);
  EXPECT_EQ(open("15", {answer("")}, {}, "CRT-B"), 2);
  const std::vector<Json> shown = prompts();
  ASSERT_EQ(summary(shown),
            (std::vector<std::string>{"form:frmCriteriaContainsVirus", "form:frmCriteriaContainsVirus"}));
  EXPECT_EQ(value(shown[1], "chkStatus"), "0");
}

// Calls EditCriterion directly because open() treats a missing result as a failure. Besides 21 to
// 23, the IDs "0", "24" and the empty one must give no result, and no prompt may appear for any of
// them.
TEST_F(Criteria, TheRulesWithoutOptionsHaveNoEditor) {
  for (const char* rule : {"21", "22", "23", "0", "24", ""})
    EXPECT_FALSE(EditCriterion(ui, CriterionOpening{"", kSet, rule, "", ""}).has_value()) << rule;
  EXPECT_TRUE(prompts().empty());
}

TEST_F(Criteria, SwitchEditorsWriteValuesAsTheirTableSays) {
  struct Case {
    const char* rule;
    const char* form;
    const char* tick;
    const char* values;
    int32_t status;
  };
  // Rules 15 and 16 leave the stored values alone and change just the status. Rule 17 also writes
  // the tick itself into the values, so "as loaded" becomes "1" or "0".
  const Case cases[] = {
      {"15", "frmCriteriaContainsVirus", "1", "as loaded", 1},
      {"16", "frmCriteriaAllMessages", "0", "as loaded", 0},
      {"17", "frmCriteriaSenderAuthenticated", "1", "1", 1},
      {"17", "frmCriteriaSenderAuthenticated", "0", "0", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.rule) + " " + c.tick);
    // Seeds the opposite of the tick to be given: tick "1" starts from 1 - 1 = 0 and tick "0" from
    // 1 - 0 = 1. The stored status can then match only if the save wrote it.
    addCriterion(kSet, c.rule, "as loaded", 1 - (c.tick[0] - '0'));
    EXPECT_EQ(open(c.rule, {answer(std::string("\"chkStatus\":\"") + c.tick + "\"")}), c.status == 1 ? 1 : 2);
    EXPECT_EQ(summary(prompts()), std::vector<std::string>{std::string("form:") + c.form});
    const Criterion stored = storedCriterion(kSet, c.rule);
    EXPECT_EQ(stored.values, c.values);
    EXPECT_EQ(stored.status, c.status);
    // These switch editors store frequency 0, unlike rules 10 and 14, whose saves store -1.
    EXPECT_EQ(stored.frequency, 0);
    treetest::freshStore();
  }
}

// ---- Word lists -------------------------------------------------------------

TEST_F(Criteria, WordListFormsLoadAndSaveBack) {
  pattern("ZVFILTER-first.txt");
  pattern("ZVFILTER-spam.TXT");
  struct Case {
    const char* stored;
    const char* option;  // the chosen option button
    std::vector<std::string> words;
    const char* pattern;
    const char* saved;
  };
  // Inline words are split at commas and joined again, so the empty entry in "a,,b" survives. A
  // reference is matched to a listed file without regard to case and rebuilt from the shown name:
  // "spam" becomes ZVFILTER-spam.TXT. A name that matches no listed file, because it is gone or
  // lacks the prefix, falls back to the first entry, and a plain OK then stores that file instead.
  const Case cases[] = {
      {"free money,*viagra*,win big", "optUseWordList", {"free money", "*viagra*", "win big"}, "first",
       "free money,*viagra*,win big"},
      {"a,,b", "optUseWordList", {"a", "", "b"}, "first", "a,,b"},
      {"<REFERENCE><FILE>ZVFILTER-spam.TXT</FILE></REFERENCE>", "optUseExternal", {}, "spam",
       "<REFERENCE><FILE>ZVFILTER-spam.TXT</FILE></REFERENCE>"},
      {"<REFERENCE><FILE>ZVFILTER-spam.txt</FILE></REFERENCE>", "optUseExternal", {}, "spam",
       "<REFERENCE><FILE>ZVFILTER-spam.TXT</FILE></REFERENCE>"},
      {"<REFERENCE><FILE>ZVFILTER-gone.TXT</FILE></REFERENCE>", "optUseExternal", {}, "first",
       "<REFERENCE><FILE>ZVFILTER-first.TXT</FILE></REFERENCE>"},
      {"<REFERENCE><FILE>spam.TXT</FILE></REFERENCE>", "optUseExternal", {}, "first",
       "<REFERENCE><FILE>ZVFILTER-first.TXT</FILE></REFERENCE>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    addCriterion(kSet, "1", c.stored, 1, "Where the Subject header line contains specific words");
    EXPECT_EQ(open("1", {answer("")}), 1);
    const std::vector<Json> shown = prompts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(value(shown[0], c.option),
              std::string(c.option) == "optUseWordList" ? kShortList : "Use external word list file");
    EXPECT_EQ(items(shown[0], "lstWords"), c.words);
    EXPECT_EQ(value(shown[0], "cboPattern"), c.pattern);
    const bool external = std::string(c.option) == "optUseExternal";
    // The chosen option decides which half of the form is usable. The pattern box still shows
    // "first" for inline words, but it is disabled.
    EXPECT_EQ(enabled(shown[0], "txtWords"), !external);
    EXPECT_EQ(enabled(shown[0], "cboPattern"), external);
    EXPECT_EQ(storedCriterion(kSet, "1").values, c.saved);
    treetest::freshStore();
    // The next case needs both files again after the store has been renewed; without them the
    // external rows would find no file to select.
    pattern("ZVFILTER-first.txt");
    pattern("ZVFILTER-spam.TXT");
  }
}

TEST_F(Criteria, ThePatternListTakesWordListFilesOnly) {
  // Of these names just the first qualifies. The prefix is compared with case, so zvfilter-b.TXT
  // is left out, and the extension has to end the name, which rules out the .txt.bak file. The
  // extension itself may be in either case, as ZVFILTER-spam.TXT shows in the test above.
  for (const char* name : {"ZVFILTER-a.txt", "zvfilter-b.TXT", "ZVFILTER-c.doc", "ZVFILTER-d.txt.bak", "e.txt"})
    pattern(name);
  // A folder with a fitting name must not be listed either, since the list offers files to open
  // and edit.
  testsupport::MakeFolder(patterns + "/ZVFILTER-folder.txt");
  addCriterion(kSet, "2", "", 0);
  open("2", {word("cancel")});
  const std::vector<Json> shown = prompts();
  EXPECT_EQ(items(shown[0], "cboPattern"), std::vector<std::string>{"a"});
  EXPECT_TRUE(enabled(shown[0], "cmdEdit"));
  // Nothing chosen after an empty Values: neither option, every box usable.
  EXPECT_EQ(value(shown[0], "optUseWordList"), "");
  EXPECT_EQ(value(shown[0], "optUseExternal"), "");
}

TEST_F(Criteria, AMailboxFilterListsAndEditsTheMailboxRules) {
  const std::string rules = store->config + "/postoffices/company/mailboxes/alice/rules";
  pattern("ZVFILTER-server.txt");
  pattern("ZVFILTER-mine.txt", rules);
  const Scope alice{"company", "alice", ""};
  addCriterion(kSet, "7", "<REFERENCE><FILE>ZVFILTER-mine.TXT</FILE></REFERENCE>", 1, "From", alice);
  // cmdEdit opens the text editor on the selected file, and after its save the word list form
  // comes back, which is why a third answer is needed to close it.
  open("7", {answer("", "cmdEdit"), answer(R"("txtText":"one\ntwo")", "cmdSave"), word("cancel")}, alice);
  const std::vector<Json> shown = prompts();
  ASSERT_EQ(summary(shown), (std::vector<std::string>{"form:frmCriteriaWordList", "form:frmTextFile",
                                                      "form:frmCriteriaWordList"}));
  // The server's own file is absent: a mailbox filter lists the mailbox's rules folder instead of
  // the server folder, not both together.
  EXPECT_EQ(items(shown[0], "cboPattern"), std::vector<std::string>{"mine"});
  EXPECT_EQ(value(shown[1], "txtText"), "word\r\n");
  // The stored reference says .TXT while the file on disk ends in .txt; the edit must reach the
  // existing file. The lone line feed typed in the script is written as CRLF.
  EXPECT_EQ(testsupport::ReadBytes(rules + "/ZVFILTER-mine.txt"), "one\r\ntwo");
}

TEST_F(Criteria, AddSplitsAndCleansTheTypedWords) {
  addCriterion(kSet, "3", "", 0);
  // Choosing the option along with the first words is needed for them to be stored; added entries
  // are not saved while neither option is chosen.
  open("3", {answer("\"optUseWordList\":\"" + std::string(kShortList) + R"(","txtWords":"one, two,,three")", "CmdAdd"),
             answer(R"("txtWords":" , ,,")", "CmdAdd"),
             answer(R"("txtWords":"line\r\nbreak\ttab")", "CmdAdd"), answer(R"("chkStatus":"1")")});
  const std::vector<Json> shown = prompts();
  ASSERT_EQ(shown.size(), 4u);
  // Empty pieces are dropped but the rest is not trimmed, so " two" keeps its leading space and is
  // stored with it.
  EXPECT_EQ(items(shown[1], "lstWords"), (std::vector<std::string>{"one", " two", "three"}));
  // Typing just commas and blanks adds nothing, yet the box is cleared and no message appears.
  EXPECT_EQ(value(shown[2], "txtWords"), "");
  EXPECT_EQ(items(shown[2], "lstWords").size(), 3u);
  const Criterion stored = storedCriterion(kSet, "3");
  // A line break would not fit in one list entry, so the CRLF turns into a single space, as does
  // the tab: "line\r\nbreak\ttab" becomes "line break tab".
  EXPECT_EQ(stored.values, "one, two,three,line break tab");
  EXPECT_EQ(stored.status, 1);
}

TEST_F(Criteria, TheShortListStopsAtItsLimit) {
  addCriterion(kSet, "4", std::string(2000, 'w'), 1);
  // The real limit lies above the 2000 of the caption. With the joining comma, 2000 + 1 + 47 =
  // 2048 characters is refused, while 2000 + 1 + 46 = 2047 is accepted and stored.
  const std::string add47 = std::string(47, 'x'), add46 = std::string(46, 'y');
  open("4", {answer("\"txtWords\":\"" + add47 + "\"", "CmdAdd"), word("ok"),
             answer("\"txtWords\":\"" + add46 + "\"", "CmdAdd"), answer("")});
  const std::vector<Json> shown = prompts();
  ASSERT_EQ(summary(shown)[1], "message:You have reach the maximum number of words for this criteria.");
  EXPECT_EQ(text(shown[1], "icon"), "information");
  EXPECT_EQ(text(shown[1], "title"), "Warning");
  EXPECT_EQ(value(shown[2], "txtWords"), add47);  // kept after the refusal
  EXPECT_EQ(storedCriterion(kSet, "4").values, std::string(2000, 'w') + "," + add46);
}

TEST_F(Criteria, RemoveKeepsASelectionAndEmptyingTheListSwitchesOff) {
  addCriterion(kSet, "5", "a,b,c,d", 1);
  open("5", {answer(R"("lstWords":"d")", "CmdDelete"), answer(R"("lstWords":"a")", "CmdDelete"), answer("")});
  std::vector<Json> shown = prompts();
  EXPECT_EQ(items(shown[1], "lstWords"), (std::vector<std::string>{"a", "b", "c"}));
  // Removing the last entry moves the selection up to the new last one, "c". Removing "a" from the
  // top then selects "b", the entry that took its place.
  EXPECT_EQ(value(shown[1], "lstWords"), "c");
  EXPECT_EQ(value(shown[2], "lstWords"), "b");
  EXPECT_EQ(storedCriterion(kSet, "5").values, "b,c");

  addCriterion(kSet, "12", "only", 1);
  open("12", {answer("", "CmdDelete"), answer(R"("lstWords":"only")", "CmdDelete"), answer("")});
  shown = prompts();
  EXPECT_EQ(items(shown[1], "lstWords").size(), 1u);  // nothing selected, nothing removed
  // An empty list clears the tick and locks it, so the plain OK that follows stores a disabled
  // criterion although it was enabled when loaded.
  EXPECT_EQ(value(shown[2], "chkStatus"), "0");
  EXPECT_FALSE(enabled(shown[2], "chkStatus"));
  EXPECT_FALSE(enabled(shown[2], "CmdDelete"));
  const Criterion stored = storedCriterion(kSet, "12");
  EXPECT_EQ(stored.values, "");
  EXPECT_EQ(stored.status, 0);
}

TEST_F(Criteria, WordListOkChecks) {
  // No pattern file exists in this test, so the external option is chosen by the load but the list
  // has nothing to offer. OK is refused and the form returns, hence the final cancel and result 0.
  addCriterion(kSet, "1", "<REFERENCE><FILE>ZVFILTER-x.TXT</FILE></REFERENCE>", 1);
  EXPECT_EQ(open("1", {answer(""), word("ok"), word("cancel")}), 0);
  EXPECT_EQ(summary(prompts())[1],
            "message:You must either select an external word list file, or create a new one and select that.");

  addCriterion(kSet, "2", "", 1);
  EXPECT_EQ(open("2", {answer("\"optUseWordList\":\"" + std::string(kShortList) + "\""), word("ok"), word("cancel")}),
            0);
  EXPECT_EQ(summary(prompts())[1], "message:You must enter at least one word to match.");
  // The refused OK wrote nothing: the seeded status is still there after the cancel.
  EXPECT_EQ(storedCriterion(kSet, "2").status, 1);

  // Entries added without choosing an option are not saved.
  addCriterion(kSet, "3", "", 0);
  EXPECT_EQ(open("3", {answer(R"("txtWords":"lost")", "CmdAdd"), answer("")}), 2);
  EXPECT_EQ(storedCriterion(kSet, "3").values, "");
}

TEST_F(Criteria, TheTextEditorOpensOnlyFilesOfItsFolder) {
  testsupport::MakeFolder(patterns);
  // This file lies outside the pattern folder. Its content is read again at the end to prove that
  // the refused names did not change it.
  testsupport::WriteBytes(store->config + "/filters/outside.txt", "keep");
  for (const char* name : {"../outside.txt", "sub/ZVFILTER-a.TXT", "..", ""}) {
    // Called directly, without a criterion form around it. A name with a path part, the parent
    // folder or an empty name must give one message and no text form.
    zv::filtering::editors::EditFilterFile(ui, patterns, name);
    const std::vector<Json> shown = prompts();
    ASSERT_EQ(shown.size(), 1u) << name;
    EXPECT_EQ(text(shown[0], "kind"), "message") << name;
  }
  // A missing file opens empty and Save makes it.
  answers({answer(R"("txtText":"new")", "cmdSave")});
  zv::filtering::editors::EditFilterFile(ui, patterns, "ZVFILTER-new.TXT");
  EXPECT_EQ(value(prompts()[0], "txtText"), "");
  EXPECT_EQ(testsupport::ReadBytes(patterns + "/ZVFILTER-new.TXT"), "new");
  EXPECT_EQ(testsupport::ReadBytes(store->config + "/filters/outside.txt"), "keep");
}

// ---- Attachment masks -------------------------------------------------------

TEST_F(Criteria, AttachmentMasksAreAddedUpdatedAndRemoved) {
  addCriterion(kSet, "9", "*.exe,*.com", 1);
  // Unlike the word lists, masks keep empty pieces: the trailing comma in "*.vbs, *.js," adds an
  // empty entry, and " *.js" keeps its space. The later delete therefore has to name it with the
  // space.
  open("9", {answer(R"("txtWords":"*.vbs, *.js,")", "CmdAdd"),
             answer(R"("lstWords":"*.com","txtWords":"*.scr,*.pif,*.bat")", "CmdEdit"),
             answer(R"("lstWords":" *.js")", "CmdDelete"), answer("")});
  const std::vector<Json> shown = prompts();
  ASSERT_EQ(shown.size(), 4u);
  // Update is disabled on opening although the list already holds two masks.
  EXPECT_FALSE(enabled(shown[0], "CmdEdit"));
  EXPECT_EQ(items(shown[1], "lstWords"), (std::vector<std::string>{"*.exe", "*.com", "*.vbs", " *.js", ""}));
  // An update puts the first typed mask in place of the selected one and appends the others at the
  // end: "*.scr" replaces "*.com", then "*.pif" and "*.bat" follow the empty entry.
  EXPECT_EQ(items(shown[2], "lstWords"),
            (std::vector<std::string>{"*.exe", "*.scr", "*.vbs", " *.js", "", "*.pif", "*.bat"}));
  EXPECT_EQ(value(shown[2], "txtWords"), "*.scr,*.pif,*.bat");
  EXPECT_EQ(value(shown[3], "lstWords"), "");  // the entry that moved into the removed one's place
  // The empty entry is saved as well and shows up as two commas in a row.
  EXPECT_EQ(storedCriterion(kSet, "9").values, "*.exe,*.scr,*.vbs,,*.pif,*.bat");
}

TEST_F(Criteria, DeletingTheLastMaskSwitchesTheCriterionOff) {
  addCriterion(kSet, "9", "*.exe", 1);
  // Result 2 comes from a plain OK: the script never clears the tick, the emptied list does.
  EXPECT_EQ(open("9", {answer(R"("lstWords":"*.exe")", "CmdDelete"), answer("")}), 2);
  const std::vector<Json> shown = prompts();
  for (const char* control : {"CmdEdit", "CmdDelete", "chkStatus"}) EXPECT_FALSE(enabled(shown[1], control));
  const Criterion stored = storedCriterion(kSet, "9");
  EXPECT_EQ(stored.values, "");
  EXPECT_EQ(stored.status, 0);
}

TEST_F(Criteria, AnAttachmentListTooLongIsRefusedByTheSave) {
  // Adding "z" makes 2046 + 1 + 1 = 2048 characters. The form takes the mask without a message, in
  // contrast to the short word list, and the refusal comes with the save, which leaves the stored
  // value and the reload mark untouched.
  addCriterion(kSet, "9", std::string(2046, 'm'), 1);
  EXPECT_EQ(open("9", {answer(R"("txtWords":"z")", "CmdAdd"), answer(""), word("ok")}), 0);
  EXPECT_EQ(summary(prompts()).back(), "message:Unable to update Criteria");
  EXPECT_EQ(storedCriterion(kSet, "9").values, std::string(2046, 'm'));
  EXPECT_EQ(reloadValue(), -1);
}

// ---- Size, importance, spam probability, SPF ---------------------------------

TEST_F(Criteria, SizeIsANumberWhileEnabled) {
  addCriterion(kSet, "8", "5000", 0, "Where the message size is more than limit");
  // The second answer sets just the size, so result 1 also shows that the tick survived the
  // warning. Of "12a3" the digits are kept, which gives "123".
  EXPECT_EQ(open("8", {answer(R"("chkStatus":"1","txtSize":"")"), word("ok"), answer(R"("txtSize":"12a3")")}), 1);
  std::vector<Json> shown = prompts();
  EXPECT_EQ(value(shown[0], "txtSize"), "5000");
  EXPECT_FALSE(enabled(shown[0], "txtSize"));
  EXPECT_EQ(text(shown[1], "text"), "You need to enter a size.");
  EXPECT_EQ(text(shown[1], "title"), "Warning!");
  EXPECT_EQ(storedCriterion(kSet, "8").values, "123");

  // Runs on the row the first opening saved, so it starts enabled with 123. Once the tick is
  // cleared the size is no longer required, and an empty one is stored.
  EXPECT_EQ(open("8", {answer(R"("txtSize":"","chkStatus":"0")")}), 2);
  const Criterion stored = storedCriterion(kSet, "8");
  EXPECT_EQ(stored.values, "");
  EXPECT_EQ(stored.status, 0);
}

TEST_F(Criteria, ImportanceSelectsOnlyItsExactLevels) {
  struct Case {
    const char* stored;
    int32_t status;
    const char* shown;
    const char* ticked;
  };
  // Levels are matched with case, so "HIGH" is as unknown as "medium"; both show "Low", and a
  // plain OK stores that over the old text. Status 7 shows as unticked: just 1 counts as enabled.
  const Case cases[] = {{"High", 1, "High", "1"}, {"Normal", 0, "Normal", "0"}, {"HIGH", 1, "Low", "1"},
                        {"medium", 7, "Low", "0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    addCriterion(kSet, "6", c.stored, c.status, "Where the message is marked as priority");
    EXPECT_EQ(open("6", {answer("")}), c.ticked[0] == '1' ? 1 : 2);
    const std::vector<Json> shown = prompts();
    // This form keeps a fixed title and does not put the criterion's description into it.
    EXPECT_EQ(text(*shown[0].member("form"), "title"), "Importance");
    EXPECT_EQ(value(shown[0], "cboImportance"), c.shown);
    EXPECT_EQ(value(shown[0], "chkStatus"), c.ticked);
    EXPECT_EQ(storedCriterion(kSet, "6").values, c.shown);
    treetest::freshStore();
  }
  // Not found: no message, "Low", and the save fails.
  EXPECT_EQ(open("6", {answer(R"("cboImportance":"High")"), word("ok")}), 0);
  EXPECT_EQ(summary(prompts()), (std::vector<std::string>{"form:frmCriteriaImportance",
                                                          "message:Unable to update Criteria"}));
}

TEST_F(Criteria, SpamProbabilityIsWithinItsBoundsWhileEnabled) {
  struct Case {
    const char* typed;
    const char* warning;  // "" when saved
    const char* stored;
  };
  // Both bounds are excluded: 100 and 0 are refused, while 99.5 and 0.01 pass. Characters other
  // than digits and the point are dropped from what is typed, so "9a5%" is stored as "95".
  const Case cases[] = {
      {"100", "You need to enter a probability less than 100%.", ""},
      {"0", "You need to enter a probability greater than zero.", ""},
      {"", "You need to enter a probability.", ""},
      {"99.5", "", "99.5"},
      {"9a5%", "", "95"},
      {"0.01", "", "0.01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    addCriterion(kSet, "13", "", 0);
    std::vector<Json> given = {answer(std::string(R"("chkStatus":"1","txtProb":")") + c.typed + "\"")};
    // A refusal adds two prompts, the warning and the form shown again, so the script needs two
    // more answers.
    if (*c.warning) given.insert(given.end(), {word("ok"), word("cancel")});
    open("13", std::move(given));
    const std::vector<Json> shown = prompts();
    if (*c.warning) {
      EXPECT_EQ(text(shown[1], "text"), c.warning);
      EXPECT_EQ(text(shown[1], "title"), "Warning!");
      // The row was seeded disabled and the answer ticked the box, so a status of 0 proves that
      // the refused OK saved nothing.
      EXPECT_EQ(storedCriterion(kSet, "13").status, 0);
    } else {
      EXPECT_EQ(storedCriterion(kSet, "13").values, c.stored);
    }
    treetest::freshStore();
  }
  addCriterion(kSet, "13", "95", 1);
  // With the tick cleared the empty probability passes without a warning and replaces the stored
  // 95.
  EXPECT_EQ(open("13", {answer(R"("txtProb":"","chkStatus":"0")")}), 2);
  EXPECT_EQ(storedCriterion(kSet, "13").values, "");
}

TEST_F(Criteria, SpfStoresOneLowerCaseToken) {
  struct Case {
    const char* stored;
    const char* shown;
    const char* chosen;
    const char* saved;
  };
  // Stored tokens are matched with case: "Pass" is not recognised and shows "Fail", the first
  // entry. Saving turns the chosen caption into lower case without its space, so "Soft Fail"
  // becomes "softfail".
  const Case cases[] = {{"softfail", "Soft Fail", "Soft Fail", "softfail"},
                        {"Pass", "Fail", "Neutral", "neutral"},
                        {"none", "None", "Error", "error"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    addCriterion(kSet, "14", c.stored, 1, "Where the SPF tests return results matching");
    EXPECT_EQ(open("14", {answer(std::string(R"("cboSPF":")") + c.chosen + "\"")}), 1);
    const std::vector<Json> shown = prompts();
    EXPECT_EQ(value(shown[0], "cboSPF"), c.shown);
    EXPECT_EQ(items(shown[0], "cboSPF"),
              (std::vector<std::string>{"Fail", "Pass", "Soft Fail", "Error", "Neutral", "None"}));
    const Criterion stored = storedCriterion(kSet, "14");
    EXPECT_EQ(stored.values, c.saved);
    EXPECT_EQ(stored.frequency, -1);
    treetest::freshStore();
  }
}

// ---- Origin -----------------------------------------------------------------

TEST_F(Criteria, IpMasksAreCheckedTrimmedAndStoredAsTyped) {
  struct Case {
    const char* typed;
    const char* tick;
    bool accepted;
  };
  const Case cases[] = {
      {"10.1.2.3", "1", true},     {"192.168.*.*", "1", true}, {" 10.0.0.1 ", "1", true},
      {"10.1.2", "1", false},      {"10.1.2.256", "1", false}, {"10..2.3", "1", false},
      {"abc.1.2.3", "1", false},   {"", "1", false},           {"anything", "0", true},
      {"", "0", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    addCriterion(kSet, "18", "1.1.1.1", 1);
    std::vector<Json> given = {answer(std::string(R"("txtIP":")") + c.typed + R"(","chkStatus":")" + c.tick + "\"")};
    if (!c.accepted) given.insert(given.end(), {word("ok"), word("cancel")});
    open("18", std::move(given));
    const std::vector<Json> shown = prompts();
    if (c.accepted) {
      EXPECT_EQ(shown.size(), 1u);
      EXPECT_EQ(storedCriterion(kSet, "18").values, c.typed);
    } else {
      ASSERT_GE(shown.size(), 2u);
      EXPECT_EQ(text(shown[1], "text"), "You must enter a valid IP address.");
      EXPECT_EQ(text(shown[1], "icon"), "warning");
      // After a refusal and a cancel the seeded address must still be in place.
      EXPECT_EQ(storedCriterion(kSet, "18").values, "1.1.1.1");
    }
    treetest::freshStore();
  }
  // A disabled criterion opens with its address box locked.
  addCriterion(kSet, "18", "10.0.0.1", 0);
  open("18", {word("cancel")});
  EXPECT_FALSE(enabled(prompts()[0], "txtIP"));
}

TEST_F(Criteria, ThePostofficeListPreselectsOnlyAnExactName) {
  treetest::Builder().postoffice("alpha").postoffice("beta");
  struct Case {
    const char* stored;
    const char* shown;
  };
  // An unknown name, including one that differs just in case, selects the first postoffice. A
  // plain OK then stores that one, so "gone" is replaced by "alpha".
  const Case cases[] = {{"beta", "beta"}, {"gone", "alpha"}, {"BETA", "alpha"}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    // A new filter ID per case keeps the rows apart, so the two postoffices built at the start can
    // serve the whole table without renewing the store.
    const std::string set = "CRT-" + std::to_string(++n);
    addCriterion(set, "19", c.stored, 1);
    EXPECT_EQ(open("19", {answer("")}, {}, set), 1);
    const std::vector<Json> shown = prompts();
    EXPECT_EQ(items(shown[0], "lstPostoffices"), (std::vector<std::string>{"alpha", "beta"}));
    EXPECT_EQ(value(shown[0], "lstPostoffices"), c.shown);
    EXPECT_EQ(storedCriterion(set, "19").values, c.shown);
  }
}

TEST_F(Criteria, WithoutPostofficesTheCriterionStoresAnEmptyName) {
  addCriterion(kSet, "19", "old", 1);
  // An empty list does not block the save: OK still returns 1, and the old name is overwritten
  // with an empty one.
  EXPECT_EQ(open("19", {answer("")}), 1);
  EXPECT_TRUE(items(prompts()[0], "lstPostoffices").empty());
  EXPECT_EQ(storedCriterion(kSet, "19").values, "");
}

TEST_F(Criteria, ConnectorCodesAreComparedExactly) {
  struct Case {
    const char* stored;
    int32_t status;
    const char* shown;
    const char* saved;
  };
  // Codes are matched with case, so "smtp" and the empty value both show the list server
  // connector, and a plain OK stores "LS" for them. The disabled "SF" row locks the box but still
  // saves its code unchanged.
  const Case cases[] = {{"POP", 1, "POP Retrieval connector", "POP"}, {"smtp", 1, "List server connector", "LS"},
                        {"", 1, "List server connector", "LS"}, {"SF", 0, "Postoffice connector", "SF"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    addCriterion(kSet, "20", c.stored, c.status);
    open("20", {answer("")});
    const std::vector<Json> shown = prompts();
    EXPECT_EQ(value(shown[0], "cboConnector"), c.shown);
    EXPECT_EQ(enabled(shown[0], "cboConnector"), c.status == 1);
    EXPECT_EQ(storedCriterion(kSet, "20").values, c.saved);
    treetest::freshStore();
  }
}

}  // namespace
}  // namespace editortest
