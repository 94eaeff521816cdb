// The directory's entry and import dialogs, opened from the Directory node.
#include <gtest/gtest.h>

#include <algorithm>

#include "admin/console/bound_object.h"
#include "admin/console/tests/tree/page_test_support.h"

namespace treetest {
namespace {

using zv::console::BoundObject;
using Texts = std::vector<std::string>;

// "address|display name|type" of every entry of the postoffice, sorted.
Texts entriesOf(const std::string& postoffice) {
  Texts out;
  // One object serves for the whole search: its fields hold the criteria before a call and the
  // record found after it.
  BoundObject entry("ZVAODP.Directory", "");
  // Only Account narrows the search. Blank texts and the type -1 match anything, so entries of
  // type 0 and of type 1 both come back.
  auto filter = [&] {
    entry.setText("Account", postoffice);
    entry.setText("DirectoryEntryID", "");
    entry.setText("DirectoryLocatorID", "");
    entry.setText("DisplayName", "");
    entry.setNumber("EntryType", -1);
    entry.setText("MailAddress", "");
  };
  filter();
  for (int32_t found = entry.call("FindFirstDirectory"); found == 1; found = entry.call("FindNextDirectory")) {
    out.push_back(entry.text("MailAddress") + "|" + entry.text("DisplayName") + "|" +
                  std::to_string(entry.number("EntryType")));
    filter();
  }
  // Sorting frees the comparisons from the order in which the store returns entries.
  std::sort(out.begin(), out.end());
  return out;
}

// Gives a further member for a request that is already open, hence the leading comma; the list is
// passed without its brackets.
std::string answers(const std::string& list) { return R"(,"answers":[)" + list + "]"; }

// Opens the directory's dialogs through console requests and scripts the user's part. The helpers
// select the Directory node first, then send the command with answers for forms and message boxes
// alike, in the order in which they appear.
class DirectoryDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    freshStore();
    Builder().postoffice("company").postoffice("other").directory("company", "Ann", "[SMTP:ann@example.org]");
    // A second postoffice with an entry of its own shows that duplicates and edits are judged
    // within one directory.
    Builder().directory("other", "Zed", "[SMTP:zed@example.org]");
  }
  Json add(const std::string& answerList) {
    console_(R"({"do":"select","path":)" + directory_ + "}");
    return console_(R"({"do":"click","item":"mnuDirMemberAdd","path":)" + directory_ + answers(answerList) + "}");
  }
  // Activating a row opens the edit form. The row is named by its internal address, so after an
  // address was changed the new one has to be used.
  Json edit(const std::string& row, const std::string& answerList) {
    console_(R"({"do":"select","path":)" + directory_ + "}");
    return console_(R"({"do":"activate","path":)" + directory_ + R"(,"rows":[)" + quoted(row) + "]" +
                    answers(answerList) + "}");
  }
  // Writes the bytes to a file and scripts the form: press cmdFile, give the path to the file
  // chooser, press cmdImport, close the result. A replacement for more has to begin with a comma.
  Json import(const std::string& bytes, const std::string& more = R"(,{"press":"cmdImport"},"ok")") {
    const std::string path = store().root + "/directory.csv";
    writeFile(path, bytes);
    console_(R"({"do":"select","path":)" + directory_ + "}");
    return console_(R"({"do":"click","item":"mnuDirectoryImport","path":)" + directory_ +
                    answers(R"({"press":"cmdFile"},{"text":)" + quoted(path) + "}" + more) + "}");
  }
  const std::string directory_ = machinePath({"Post Offices", "company", "Directory"});
  Console console_;
};

TEST_F(DirectoryDialogs, AddChecksTheAddressAndDuplicates) {
  // Forms have no prompt text, so the blanks at 0, 2, 5 and 7 are the form itself, shown again
  // after each refusal. The duplicate address raises two messages, at 3 and 4, and the tab in the
  // display name just one, at 6. The fourth attempt succeeds and ends the series.
  Json reply = add(R"({"set":{"txtMailAddress":"not an address"},"press":"CmdOK"},"ok",)"
                   R"({"set":{"txtMailAddress":"ann@example.org"},"press":"CmdOK"},"ok","ok",)"
                   R"({"set":{"txtMailAddress":"bo@example.org","txtDisplayName":"Bo\tTab"},"press":"CmdOK"},"ok",)"
                   R"({"set":{"txtMailAddress":"bo@example.org","txtDisplayName":""},"press":"CmdOK"})");
  EXPECT_EQ(promptTexts(reply), (Texts{"", "You must enter a valid email address for this directory entry.", "",
                                       "The address ann@example.org already exists in this directory.",
                                       "Unable to add Directory Entry", "", "Unable to add Directory Entry", ""}));
  EXPECT_EQ(text(&at(reply, "prompts.0.title")), "Add Directory Entry");
  EXPECT_EQ(text(&at(reply, "prompts.1.title")), "Warning");
  EXPECT_EQ(text(&at(reply, "prompts.4.icon")), "error");
  // An empty display name is allowed; the view shows the new entry.
  EXPECT_EQ(entriesOf("company"), (Texts{"[SMTP:ann@example.org]|Ann|1", "[SMTP:bo@example.org]||0"}));
  reply = console_(R"({"do":"select","path":)" + directory_ + "}");
  EXPECT_EQ(column(reply, 0).size(), 2u);
  // The address of another postoffice's directory is no duplicate here.
  add(R"({"set":{"txtMailAddress":"zed@example.org","txtDisplayName":"Zed"},"press":"CmdOK"})");
  EXPECT_EQ(entriesOf("company").size(), 3u);
  // Cancel writes nothing.
  add(R"({"set":{"txtMailAddress":"cy@example.org"},"press":"CmdCancel"})");
  EXPECT_EQ(entriesOf("company").size(), 3u);
}

TEST_F(DirectoryDialogs, EditRoundTrip) {
  // Pressing OK without a change must write the entry back as it was. The form shows the bare
  // address, so the [SMTP:...] around it has to be restored on saving.
  Json reply = edit("[SMTP:ann@example.org]", R"({"press":"CmdOK"})");
  EXPECT_EQ(text(&at(reply, "prompts.0.title")), "Edit Directory Entry");
  EXPECT_EQ(valueOf(at(reply, "prompts.0"), "", "txtMailAddress"), "ann@example.org");
  EXPECT_EQ(valueOf(at(reply, "prompts.0"), "", "txtDisplayName"), "Ann");
  // Unchanged: the same internal address goes back, the type is kept.
  EXPECT_EQ(entriesOf("company"), Texts{"[SMTP:ann@example.org]|Ann|1"});
  // Address and name change together, but the entry keeps its type 1 and no second entry is left
  // behind.
  edit("[SMTP:ann@example.org]",
       R"({"set":{"txtMailAddress":"anne@example.org","txtDisplayName":"Anne Smith"},"press":"CmdOK"})");
  EXPECT_EQ(entriesOf("company"), Texts{"[SMTP:anne@example.org]|Anne Smith|1"});
  // A tab would split the record: refused, nothing written.
  reply = edit("[SMTP:anne@example.org]",
               R"({"set":{"txtDisplayName":"Anne\tSmith"},"press":"CmdOK"},"ok",{"press":"CmdCancel"})");
  // Prompt 0 is the form and 1 the refusal. The form then returns, so a CmdCancel is needed to
  // leave it.
  EXPECT_EQ(promptTexts(reply).at(1), "Unable to edit Directory Entry");
  EXPECT_EQ(entriesOf("company"), Texts{"[SMTP:anne@example.org]|Anne Smith|1"});
  EXPECT_EQ(entriesOf("other"), Texts{"[SMTP:zed@example.org]|Zed|1"});
}

TEST_F(DirectoryDialogs, ImportLines) {
  // One import: the file's bytes, the entries it should add and whether any line is refused, which
  // decides the closing message.
  struct Case {
    const char* what;
    std::string bytes;
    Texts added;  // besides Ann
    bool skipped;
  };
  // Fields are trimmed, those after the second are dropped, and a missing name becomes an empty
  // one. A line end after the last entry is fine, but an empty line counts as refused. Of repeated
  // addresses the first wins: Bo stays and Bo 2 is dropped. A refused line does not stop those
  // after it.
  const std::vector<Case> cases = {
      {"plain", "bo@example.org,Bo\r\ncy@example.org\r\n", {"[SMTP:bo@example.org]|Bo|0", "[SMTP:cy@example.org]||0"},
       false},
      {"blanks and a third field", "  bo@example.org , Bo Brown ,extra,more\n",
       {"[SMTP:bo@example.org]|Bo Brown|0"}, false},
      {"an empty last line", "bo@example.org,Bo\r\n\r\n", {"[SMTP:bo@example.org]|Bo|0"}, true},
      {"existing and repeated", "ann@example.org,Ann Again\nbo@example.org,Bo\nbo@example.org,Bo 2\n",
       {"[SMTP:bo@example.org]|Bo|0"}, true},
      {"invalid address and a tab", "not valid,X\ncy@example.org,C\ty\nbo@example.org,Bo\n",
       {"[SMTP:bo@example.org]|Bo|0"}, true},
      // The store compares addresses in any letter case, whether the lines
      // are fewer than the entries there or not.
      {"existing in capitals", "ANN@EXAMPLE.ORG,Ann\n", {}, true},
      {"existing in capitals among more lines", "bo@example.org,Bo\nAnn@Example.org,Ann\ncy@example.org,Cy\n",
       {"[SMTP:bo@example.org]|Bo|0", "[SMTP:cy@example.org]|Cy|0"}, true},
      {"repeated in capitals", "bo@example.org,Bo\nBO@example.org,Bo 2\n", {"[SMTP:bo@example.org]|Bo|0"}, true},
  };
  for (const Case& c : cases) {
    // Each case starts from a store holding Ann alone, as entries left by the case before would
    // turn up as duplicates. The console is kept.
    freshStore();
    Builder().postoffice("company").directory("company", "Ann", "[SMTP:ann@example.org]");
    Json reply = import(c.bytes);
    EXPECT_EQ(promptTexts(reply).back(), c.skipped ? "One or more email directory entries were invalid or already "
                                                     "exist and not all could be imported."
                                                   : "Directory entries imported.")
        << c.what;
    // The result is the last prompt, so its index is the number of prompts less one.
    EXPECT_EQ(text(&at(reply, "prompts." + std::to_string(promptTexts(reply).size() - 1) + ".title")), "Done");
    Texts expected = c.added;
    // Ann must keep her name and type even when the file lists her again under another name or in
    // capitals.
    expected.push_back("[SMTP:ann@example.org]|Ann|1");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entriesOf("company"), expected) << c.what;
  }
}

TEST_F(DirectoryDialogs, ImportWithoutAFile) {
  console_(R"({"do":"select","path":)" + directory_ + "}");
  // Seven answers meet seven prompts: form, message, form, file chooser, form, message, form. The
  // two messages are therefore at 1 and 5, and cmdClose leaves the form that returns after the
  // second.
  Json reply = console_(R"({"do":"click","item":"mnuDirectoryImport","path":)" + directory_ +
                        answers(R"({"press":"cmdImport"},"ok",{"press":"cmdFile"},{"text":")" + store().root +
                                R"(/missing.csv"},{"press":"cmdImport"},"ok",{"press":"cmdClose"})") +
                        "}");
  const Texts prompts = promptTexts(reply);
  EXPECT_EQ(prompts.at(1), "Please select a file.");
  EXPECT_EQ(prompts.at(5), "The file selected does not exist. Please select another.");
  EXPECT_EQ(text(&at(reply, "prompts.5.icon")), "error");
  // Neither attempt may have touched the directory.
  EXPECT_EQ(entriesOf("company"), Texts{"[SMTP:ann@example.org]|Ann|1"});
}

}  // namespace
}  // namespace treetest
