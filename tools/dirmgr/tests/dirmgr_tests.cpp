// zvdirmgr through --ui=script over temporary installations: the two lists
// and their keys, the editor with and without sink mode read back from the
// directory table and the sink's cards, the removal of several rows, the
// guard against a query that matches a whole postoffice, the import, and
// the errors that would have ended the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/console-web/tests/web_test_client.h"
#include "platform/registry.h"
#include "testsupport/files.h"
#include "testsupport/processes.h"
#include "tools/common/tool_window.h"
#include "tools/dirmgr/form_directory.h"
#include "tools/dirmgr/frm_directory_entry.h"
#include "tools/dirmgr/frm_ldap.h"
#include "tools/dirmgr/local_object.h"
#include "tools/dirmgr/tests/dirmgr_test_support.h"

namespace dirmgrtest {
namespace {

using Strings = std::vector<std::string>;

// A request whose answers fill the editor and press one of its buttons.
std::string withEditor(const std::string& request, const std::string& sets, const std::string& press = "CmdOK",
                       const std::string& moreAnswers = "") {
  // The sets text is spliced in as it stands, so callers pass finished JSON members, quotes and
  // escapes included; an empty one changes no field.
  std::string answer = R"({"set":{)" + sets + R"(},"press":")" + press + R"("})";
  // Cutting the last character removes the closing brace, so the request must be a JSON object
  // that ends in one and has a member but no answers yet. {"do":"press","control":"CmdAdd"} with
  // empty sets becomes {"do":"press","control":"CmdAdd","answers":[{"set":{},"press":"CmdOK"}]}.
  // Whatever moreAnswers holds follows the editor's own answer, for the prompts that come after
  // it.
  return request.substr(0, request.size() - 1) + R"(,"answers":[)" + answer +
         (moreAnswers.empty() ? "" : "," + moreAnswers) + "]}";
}

constexpr const char* kWindow = R"({"do":"window"})";
constexpr const char* kAdd = R"({"do":"press","control":"CmdAdd"})";
// Compared whole with the box's text, so it has to match the dialog's wording letter for letter.
constexpr const char* kValidation =
    "You need to supply a the Display Name and E-Mail address in order to create a directory entry.";

// Takes a finished JSON array. A row is named by its key or, as with "Eve" below, by its display
// name, which helps where the id is generated and not known beforehand.
std::string select(const std::string& rowsJson) {
  return R"({"do":"set","control":"lvDirectory","value":)" + rowsJson + "}";
}
// The row goes between quotes without escaping, so it must hold no quote or backslash.
std::string activate(const std::string& row) {
  return R"({"do":"activate","control":"lvDirectory","rows":[")" + row + R"("]})";
}

// The nth prompt a request raised, counted from 0. A missing one gives a JSON null, so the checks
// on it fail with a readable difference where a null pointer would end the whole test program.
const zv::Json& prompt(const zv::Json& reply, size_t n) {
  // Static because the function returns a reference, which must outlive the call.
  static const zv::Json none = zv::Json::null();
  const zv::Json* found = at(reply, "prompts." + std::to_string(n));
  return found != nullptr ? *found : none;
}

TEST(DirectoryManager, ListsThePostofficesAndTheirEntries) {
  Installation home("lists");
  home.addPostoffice("Sales");
  home.addEntries("Main", {{"ANN.MAI", "Ann Smith", "[SMTP:ann@example.com]", ""}});
  // Two entries without id sharing name and address make one row; the
  // entries after them are still listed.
  home.appendTableLines("Main", {"\t0\tBob\tMain\t\t[SMTP:bob@example.com]", "\t0\tBob\tMain\t\t[SMTP:bob@example.com]",
                                 "\t0\tCarl\tMain\t\t[SMTP:carl@example.com]", "DAN.MAI\t0\tDan\tMain\t\tdan@example.com"});
  home.addEntries("Sales", {{"SUE.MAI", "Sue", "[SMTP:sue@example.com]", ""}});

  // All five requests go to one run of the program, so the choice of Sales in the second still
  // holds for Edit, Remove and Add after it.
  auto replies = home.script({kWindow, R"({"do":"set","control":"lstDirectory","value":"Sales - Global Address List"})",
                              R"({"do":"press","control":"CmdEdit"})", R"({"do":"press","control":"CmdRemove"})",
                              withEditor(kAdd, "", "CmdCancel")});
  ASSERT_EQ(replies.size(), 5u);
  const zv::Json& window = replies[0];
  EXPECT_EQ(text(window, "form.title"), "Directory Management Utility");
  EXPECT_EQ(field(window, "lstDirectory", "items"), R"(["Main - Global Address List","Sales - Global Address List"])");
  EXPECT_EQ(field(window, "lstDirectory", "selected"), "0");
  EXPECT_EQ(field(window, "lvDirectory", "columns"), R"(["Display Name","E-Mail Address"])");
  // Five table lines give four rows: an entry with an id is keyed {id}, one without by address and
  // name, and the two Bobs therefore share a key. Dan's address is shown without brackets because
  // it is stored that way.
  EXPECT_EQ(rows(window, "lvDirectory"),
            (Strings{"{ANN.MAI}|Ann Smith|[SMTP:ann@example.com]",
                     "[EM:[SMTP:bob@example.com]][DN:Bob]|Bob|[SMTP:bob@example.com]",
                     "[EM:[SMTP:carl@example.com]][DN:Carl]|Carl|[SMTP:carl@example.com]",
                     "{DAN.MAI}|Dan|dan@example.com"}));
  EXPECT_EQ(field(window, "cmdLDAPImport", "visible"), "false");
  // No prompt at all: the repeated key of the second Bob must not surface as an error box.
  EXPECT_EQ(text(window, "prompts"), "[]");
  // Another postoffice; Edit and Remove without a current row do nothing.
  EXPECT_EQ(rows(replies[1], "lvDirectory"), (Strings{"{SUE.MAI}|Sue|[SMTP:sue@example.com]"}));
  EXPECT_EQ(text(replies[2], "prompts"), "[]");
  EXPECT_EQ(text(replies[3], "prompts"), "[]");
  // Add from Sales: its item chosen, the list still changeable.
  const zv::Json& addDialog = prompt(replies[4], 0);
  EXPECT_EQ(field(addDialog, "lstDirectory"), "Sales - Global Address List");
  EXPECT_EQ(field(addDialog, "lstDirectory", "enabled"), "true");
  // Cancel in the editor leaves both the chosen postoffice and its rows as they were.
  EXPECT_EQ(rows(replies[4], "lvDirectory"), (Strings{"{SUE.MAI}|Sue|[SMTP:sue@example.com]"}));
}

TEST(DirectoryManager, ListRoutines) {
  using namespace zv::dirmgr;
  // Tokens are counted from 0, and a text without the separator is one token. Cutting the list's
  // item at the first blank gives the postoffice for Main, but just "Two" for a name that holds a
  // blank itself.
  EXPECT_EQ(GetToken("Main - Global Address List", " ", 0), "Main");
  EXPECT_EQ(GetToken("Two Words - Global Address List", " ", 0), "Two");
  EXPECT_EQ(GetToken("NoBlank", " ", 0), "NoBlank");
  EXPECT_EQ(GetToken("", " ", 0), "");
  // Two separators in a row enclose an empty token: "a b  c" splits into a, b, an empty one and c,
  // so c has index 3. An index past the end gives an empty string, as the next line shows.
  EXPECT_EQ(GetToken("a b  c", " ", 3), "c");
  EXPECT_EQ(GetToken("a b", " ", 2), "");
  struct LikeCase {
    const char* text;
    const char* pattern;
    bool matches;
  };
  // The blank in "Main *" is what keeps Mainz out when Main is looked for, and it also means a
  // bare "Main" does not match. Letters are compared with their case, # takes one digit, [!L] any
  // character but L, and a bracket that is never closed stands for itself. In the last case ? must
  // take the two UTF-8 bytes of one letter together.
  const LikeCase likes[] = {
      {"Main - Global Address List", "Main *", true},  {"Mainz - Global Address List", "Main *", false},
      {"Main", "Main *", false},                       {"main - Global Address List", "Main *", false},
      {"Main - Global Address List", "M?in *", true},  {"Lain - x", "[LM]ain *", true},
      {"Lain - x", "[!L]ain *", false},                {"Rain - x", "[!L]ain *", true},
      {"Room 7 - x", "Room # *", true},                {"Room x - x", "Room # *", false},
      {"Cain - x", "[A-C]ain *", true},                {"[x - y", "[x *", true},
      {"Sch\xC3\xB6n - x", "Sch?n *", true},
  };
  // The text and pattern are printed with a failure, since the line number is the same for each
  // case.
  for (const LikeCase& c : likes) EXPECT_EQ(LikePattern(c.text, c.pattern), c.matches) << c.text << " / " << c.pattern;
  EXPECT_EQ(RowKey("A.MAI", "[SMTP:a@b]", "A"), "{A.MAI}");
  EXPECT_EQ(RowKey("", "[SMTP:a@b]", "A"), "[EM:[SMTP:a@b]][DN:A]");
  // Undoes RowKey for entries with an id. The compound key of an entry without one gives an empty
  // id, by which a caller can tell that it has to find the entry another way; text in neither form
  // comes back unchanged.
  EXPECT_EQ(GetDirectoryEntryIDFromKey("{A.MAI}"), "A.MAI");
  EXPECT_EQ(GetDirectoryEntryIDFromKey("[EM:[SMTP:a@b]][DN:A]"), "");
  EXPECT_EQ(GetDirectoryEntryIDFromKey("plain"), "plain");
  // Only the SMTP wrapping is taken off for display; an address of another type, such as
  // [SF:Main/a], keeps its brackets. The cut-off "[SMTP:" checks that nothing is read beyond a
  // text that ends with the prefix.
  EXPECT_EQ(FrmDirectoryEntry::MakeExternalAddress("[SMTP:a@b]"), "a@b");
  EXPECT_EQ(FrmDirectoryEntry::MakeExternalAddress("[SMTP:"), "");
  EXPECT_EQ(FrmDirectoryEntry::MakeExternalAddress("a@b"), "a@b");
  EXPECT_EQ(FrmDirectoryEntry::MakeExternalAddress("[SF:Main/a]"), "[SF:Main/a]");
  // Wrapping twice must change nothing, because a user may type either form into the editor. An
  // empty address stays empty and does not turn into a bare wrapper that would look like input.
  EXPECT_EQ(FrmDirectoryEntry::MakeInternalAddress("a@b"), "[SMTP:a@b]");
  EXPECT_EQ(FrmDirectoryEntry::MakeInternalAddress("[SMTP:a@b]"), "[SMTP:a@b]");
  EXPECT_EQ(FrmDirectoryEntry::MakeInternalAddress(""), "");
}

TEST(DirectoryManager, AddsEditsAndRemovesThroughTheDirectoryObject) {
  Installation home("object");
  home.addEntries("Main", {{"ANN.MAI", "Ann Smith", "[SMTP:ann@example.com]", ""},
                           {"RAW.MAI", "Raw", "raw@example.com", ""},
                           {"ZED.MAI", "Zed", "[SMTP:zed@example.com]", ""}});
  // Eight requests in one run, each working on the table the earlier ones left: the fourth fails
  // because the first has already added Dora with the same address.
  auto replies = home.script({
      withEditor(kAdd, R"("txtDisplayName":"Dora","TxtMailAddress":"dora@example.com")"),
      withEditor(kAdd, R"("txtDisplayName":"Eve","TxtMailAddress":"[SMTP:eve@example.com]")"),
      withEditor(activate("{ANN.MAI}"), R"("txtDisplayName":"Ann Jones","TxtMailAddress":"ann.jones@example.com")"),
      // A failed operation: the box, the dialog stays with its input; Cancel.
      withEditor(kAdd, R"("txtDisplayName":"Dora","TxtMailAddress":"dora@example.com")", "CmdOK",
                 R"("ok",{"press":"CmdCancel"})"),
      // Stored without its prefix: shown as stored, and the removal, which
      // asks for the wrapped form, finds nothing.
      select(R"(["{RAW.MAI}"])"),
      withEditor(R"({"do":"press","control":"CmdRemove"})", "", "CmdOK", R"("ok",{"press":"CmdCancel"})"),
      // Several rows without sink mode: the editor, for the current row
      // (the first selected one).
      select(R"(["{ZED.MAI}","Eve"])"),
      withEditor(R"({"do":"press","control":"CmdRemove"})", ""),
  });
  // Must hold before the fixed indexes below are used; with fewer replies they would read past the
  // end of the vector.
  ASSERT_EQ(replies.size(), 8u);

  // The add dialog: Main chosen and changeable, no contact panel.
  const zv::Json& addDialog = prompt(replies[0], 0);
  EXPECT_EQ(text(addDialog, "title"), "Add Directory Entry");
  EXPECT_EQ(field(addDialog, "lstDirectory"), "Main - Global Address List");
  EXPECT_EQ(field(addDialog, "lstDirectory", "enabled"), "true");
  EXPECT_EQ(field(addDialog, "fmDirPropGen", "visible"), "false");
  EXPECT_EQ(field(addDialog, "CmdCancel", "default"), "true");  // Enter cancels

  // The edit dialog: the plain address, the postoffice fixed.
  const zv::Json& editDialog = prompt(replies[2], 0);
  EXPECT_EQ(text(editDialog, "title"), "Edit Directory Entry");
  EXPECT_EQ(field(editDialog, "txtDisplayName"), "Ann Smith");
  EXPECT_EQ(field(editDialog, "TxtMailAddress"), "ann@example.com");
  EXPECT_EQ(field(editDialog, "lstDirectory", "enabled"), "false");
  EXPECT_EQ(field(editDialog, "txtDisplayName", "enabled"), "true");

  // Prompt 0 is the editor and prompt 1 the box its OK raised. The answers after the editor's own
  // are "ok" for that box and CmdCancel for the editor, which is still open.
  EXPECT_EQ(text(prompt(replies[3], 1), "text"), "Unable to Add Directory Entry");
  EXPECT_EQ(text(prompt(replies[3], 1), "title"), "Directory Management Utility");
  EXPECT_EQ(text(prompt(replies[3], 1), "icon"), "");

  const zv::Json& removeDialog = prompt(replies[5], 0);
  EXPECT_EQ(text(removeDialog, "title"), "Remove Directory Entry");
  EXPECT_EQ(field(removeDialog, "TxtMailAddress"), "raw@example.com");
  for (const char* name : {"txtDisplayName", "TxtMailAddress", "lstDirectory"})
    EXPECT_EQ(field(removeDialog, name, "enabled"), "false") << name;
  EXPECT_EQ(text(prompt(replies[5], 1), "text"), "Unable to Remove Directory Entry");
  // No confirmation of several rows: the editor for Zed.
  EXPECT_EQ(text(prompt(replies[7], 0), "kind"), "form");
  EXPECT_EQ(field(prompt(replies[7], 0), "txtDisplayName"), "Zed");

  Strings table = home.table("Main");
  // Three seeded, Dora and Eve added, Zed removed: 3 + 2 - 1 = 4. The second Dora must not count.
  ASSERT_EQ(table.size(), 4u) << testing::PrintToString(table);  // Zed removed
  // An edit keeps the entry's id and its place in the table; only name and address change, and the
  // plain address typed is stored wrapped.
  EXPECT_EQ(table[0], "ANN.MAI\t0\tAnn Jones\tMain\t\t[SMTP:ann.jones@example.com]");
  EXPECT_EQ(table[1], "RAW.MAI\t0\tRaw\tMain\t\traw@example.com");
  // A new id is 32 generated characters and ".MAI". The comparison starts at offset 32 to leave
  // out the part that differs from run to run.
  EXPECT_EQ(table[2].substr(32), ".MAI\t0\tDora\tMain\t\t[SMTP:dora@example.com]");
  EXPECT_EQ(table[3].substr(32), ".MAI\t0\tEve\tMain\t\t[SMTP:eve@example.com]");
  // The list read again after each success.
  EXPECT_EQ(rows(replies[7], "lvDirectory").size(), 4u);
}

TEST(DirectoryManager, RefusesIncompleteAndUnsafeInput) {
  Installation home("validation");
  // Only exactly 1 is sink mode.
  ASSERT_TRUE(zv::reg::setDword(zv::reg::Hive::LocalMachine, "SOFTWARE\\Zelvane\\Zelvane\\Providers\\Directory\\Sinks",
                                "Sinks Enabled", 2));
  struct Case {
    const char* sets;
  };
  const Case cases[] = {
      {R"("txtDisplayName":"","TxtMailAddress":"a@example.com")"},
      {R"("txtDisplayName":"Ann","TxtMailAddress":"")"},
      {R"("txtDisplayName":"Tab\tName","TxtMailAddress":"a@example.com")"},
      {R"("txtDisplayName":"Nul\u0000Name","TxtMailAddress":"a@example.com")"},
      {R"("txtDisplayName":"Ann","TxtMailAddress":"a@example.com</EMAIL><POSTOFFICE>Other")"},
      {R"("txtDisplayName":"Ann","TxtMailAddress":"a\u0000@example.com")"},
      {R"("txtDisplayName":"Ann","TxtMailAddress":"<a@example.com>")"},
  };
  Strings requests;
  // Every case needs three answers: the editor with its input, the box, and Cancel for the editor
  // that is still open.
  for (const Case& c : cases) requests.push_back(withEditor(kAdd, c.sets, "CmdOK", R"("ok",{"press":"CmdCancel"})"));
  auto replies = home.script(requests);
  ASSERT_EQ(replies.size(), std::size(cases));
  for (size_t i = 0; i < replies.size(); ++i) {
    EXPECT_EQ(text(prompt(replies[i], 1), "text"), kValidation) << cases[i].sets;
    EXPECT_EQ(text(prompt(replies[i], 1), "title"), "Data Validation Error");
    EXPECT_EQ(text(prompt(replies[i], 1), "icon"), "information");
    // A third prompt of kind form is the editor coming back after the box.
    EXPECT_EQ(text(prompt(replies[i], 2), "kind"), "form") << "the dialog stays open";
    // The hidden contact panel shows that the registry value 2 set above did not switch sink mode
    // on.
    EXPECT_EQ(field(prompt(replies[i], 0), "fmDirPropGen", "visible"), "false");
  }
  // The messages alone would not prove it: none of the refused inputs may have reached the table
  // either.
  EXPECT_TRUE(home.table("Main").empty());
}

TEST(DirectoryManager, SinkModeKeepsTheContactCard) {
  Installation home("sinks", true);
  home.addEntries("Main", {{"ANN.MAI", "Ann Smith", "[SMTP:ann@example.com]", ""}});
  // Fay is opened by display name because her id is generated by the add. Her edit sets just three
  // fields, so the card checked at the end shows whether the others survive.
  auto replies = home.script({
      withEditor(kAdd, R"("txtDisplayName":"Fay Green","TxtMailAddress":"fay@example.com","TxtGivenName":"Fay",)"
                       R"("TxtSurname":"Green","txtPhoneW":"555-0100","txtCompany":"Acme","txtDepartment":"Sales")"),
      withEditor(activate("Fay Green"), R"("txtDisplayName":"Fay Brown","TxtSurname":"Brown","txtPhoneM":"555-0199")"),
      // An entry the directory object added: its card comes with the edit.
      withEditor(activate("{ANN.MAI}"), R"("TxtGivenName":"Ann","TxtSurname":"Smith")"),
  });
  ASSERT_EQ(replies.size(), 3u);
  EXPECT_EQ(field(prompt(replies[0], 0), "fmDirPropGen", "visible"), "true");

  // The edit dialog of Fay: the contact fields from her card.
  const zv::Json& edit = prompt(replies[1], 0);
  EXPECT_EQ(field(edit, "txtDisplayName"), "Fay Green");
  EXPECT_EQ(field(edit, "TxtMailAddress"), "fay@example.com");
  EXPECT_EQ(field(edit, "TxtGivenName"), "Fay");
  EXPECT_EQ(field(edit, "TxtSurname"), "Green");
  EXPECT_EQ(field(edit, "txtPhoneW"), "555-0100");
  EXPECT_EQ(field(edit, "txtCompany"), "Acme");
  EXPECT_EQ(field(edit, "txtDepartment"), "Sales");
  EXPECT_EQ(field(edit, "TxtGivenName", "enabled"), "true");
  EXPECT_EQ(field(edit, "lstDirectory", "enabled"), "false");

  Strings table = home.table("Main");
  ASSERT_EQ(table.size(), 2u);
  // The entry keeps its .MAI id and gains a locator. The card's file name is the id with .VCF
  // added, hence ANN.MAI.VCF.
  EXPECT_EQ(table[0], "ANN.MAI\t0\tAnn Smith\tMain\tVCF://Main/ANN.MAI.VCF\t[SMTP:ann@example.com]");
  // 32 generated characters and the 4 of ".VCF" make 36. An entry added in sink mode has an id
  // that already ends in .VCF, and that id serves as the card's file name without a second ending.
  std::string fay = table[1].substr(0, 36);
  EXPECT_EQ(fay.substr(32), ".VCF");
  // The address was not among the fields of the edit, so the one from the add must still be there.
  EXPECT_EQ(table[1], fay + "\t0\tFay Brown\tMain\tVCF://Main/" + fay + "\t[SMTP:fay@example.com]");
  Strings cards = {fay, "ANN.MAI.VCF"};
  // Fay's generated name may sort before or after ANN.MAI.VCF, while the folder is listed by name.
  std::sort(cards.begin(), cards.end());
  EXPECT_EQ(home.cards("Main"), cards);
  // Surname, display name and mobile number come from the edit; given name, company, department
  // and work number from the add. The X-ZV-DIRECTORYID line appears for the entry added in sink
  // mode, but not in Ann's card below.
  EXPECT_EQ(home.card("Main", fay),
            "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Brown;Fay\r\nFN:Fay Brown\r\nORG:Acme;Sales\r\n"
            "TEL;WORK;VOICE:555-0100\r\nTEL;CELL;VOICE:555-0199\r\nEMAIL;PREF;INTERNET:fay@example.com\r\n"
            "X-ZV-DIRECTORYID:" +
                fay + "\r\nEND:VCARD\r\n");
  EXPECT_EQ(home.card("Main", "ANN.MAI.VCF"),
            "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Smith;Ann\r\nFN:Ann Smith\r\nEMAIL;PREF;INTERNET:ann@example.com\r\n"
            "END:VCARD\r\n");
}

TEST(DirectoryManager, SinkModeRemovesOneRowOrSeveralAfterTheQuestion) {
  Installation home("removals", true);
  home.addEntries("Main", {{"GAIL.MAI", "Gail", "[SMTP:gail@example.com]", ""},
                           {"GUS.MAI", "Gus", "[SMTP:gus@example.com]", ""},
                           {"IDA.MAI", "Ida", "[SMTP:ida@example.com]", ""}});
  // Without id: one removed by its name, one without a name left alone.
  home.appendTableLines("Main", {"\t0\tHal\tMain\t\t[SMTP:hal@example.com]", "\t0\t\tMain\t\t[SMTP:blank@example.com]"});
  // Two rows with an id and two without, so that one question covers both ways of finding an
  // entry. The last key ends in an empty [DN:] because that entry has no name.
  const std::string several =
      select(R"(["{GAIL.MAI}","{GUS.MAI}","[EM:[SMTP:hal@example.com]][DN:Hal]","[EM:[SMTP:blank@example.com]][DN:]"])");
  const std::string remove = R"({"do":"press","control":"CmdRemove","answers":[ANSWER]})";
  // Puts the answer, itself JSON with its quotes, in place of the six characters of ANSWER.
  auto answered = [&](const std::string& answer) {
    std::string request = remove;
    return request.replace(request.find("ANSWER"), 6, answer);
  };
  // The rows are selected again before each removal, so that No, Cancel and Yes are each tried on
  // the same four rows.
  auto replies = home.script({
      // One row: the editor, which removes it (and its card) on OK.
      withEditor(select(R"(["{IDA.MAI}"])"), ""),
      withEditor(R"({"do":"press","control":"CmdRemove"})", ""),
      several, answered(R"("no")"),
      several, answered(R"("cancel")"),
      several, answered(R"("yes")"),
  });
  ASSERT_EQ(replies.size(), 8u);
  EXPECT_EQ(text(prompt(replies[1], 0), "title"), "Remove Directory Entry");
  // Selections and removals alternate, so the replies to the three questions are at 3, 5 and 7.
  for (size_t i : {3u, 5u, 7u}) {
    const zv::Json& question = prompt(replies[i], 0);
    EXPECT_EQ(text(question, "text"),
              "You have selected multiple items to delete. Are you sure you want to delete these items?");
    EXPECT_EQ(text(question, "title"), "Multiple Deletion Confirmation");
    EXPECT_EQ(text(question, "buttons"), "yesnocancel");
    EXPECT_EQ(text(question, "icon"), "question");
  }
  // Five entries less Ida, whom the editor removed, leave 4.
  EXPECT_EQ(rows(replies[5], "lvDirectory").size(), 4u) << "No and Cancel remove nothing";
  // Yes takes the two entries with ids and Hal, and goes on without an error past the one that has
  // neither id nor name.
  EXPECT_EQ(rows(replies[7], "lvDirectory"),
            (Strings{"[EM:[SMTP:blank@example.com]][DN:]||[SMTP:blank@example.com]"}));
  EXPECT_EQ(home.table("Main"), (Strings{"\t0\t\tMain\t\t[SMTP:blank@example.com]"}));
}

TEST(DirectoryManager, NeverSendsAQueryThatMatchesTheWholePostoffice) {
  // Sink mode with a sink that cannot be loaded: the look-up at opening
  // finds nothing and the fields stay empty, so a removal or an edit of an
  // entry without id would ask for the postoffice alone.
  Installation home("guard", true);
  // The sink stays registered and sink mode stays on; only its library cannot be found, so the
  // failure comes when the sink is loaded.
  ASSERT_TRUE(zv::reg::setString(zv::reg::Hive::LocalMachine,
                                 "SOFTWARE\\Zelvane\\Zelvane\\Providers\\Directory\\Sinks\\VCF", "Library",
                                 "MISSING.DLL"));
  home.addEntries("Main", {{"KIM.MAI", "Kim", "[SMTP:kim@example.com]", ""}});
  home.appendTableLines("Main", {"\t0\tHal\tMain\t\t[SMTP:hal@example.com]"});
  // Taken before the program runs and compared whole at the end.
  const Strings before = home.table("Main");
  auto replies = home.script({
      select(R"(["Hal"])"),
      withEditor(R"({"do":"press","control":"CmdRemove"})", "", "CmdOK", R"("ok",{"press":"CmdCancel"})"),
      withEditor(activate("Hal"), R"("txtDisplayName":"Hal","TxtMailAddress":"hal@example.com")", "CmdOK",
                 R"("ok",{"press":"CmdCancel"})"),
  });
  ASSERT_EQ(replies.size(), 3u);
  // Confirms the state the test depends on: were the name filled in, the removal would have
  // something to search by and the guard would not be reached.
  EXPECT_EQ(field(prompt(replies[1], 0), "txtDisplayName"), "");
  EXPECT_EQ(text(prompt(replies[1], 1), "text"), "Unable to Remove Directory Entry");
  // The name and address typed into the editor do not help: the edit is refused as well, since the
  // look-up at opening found no entry to change.
  EXPECT_EQ(text(prompt(replies[2], 1), "text"), "Unable to Edit Directory Entry");
  // Kim is the real witness. A query for the postoffice alone would match her entry as well as
  // Hal's, so both lines have to be unchanged.
  EXPECT_EQ(home.table("Main"), before);
}

TEST(DirectoryManager, ImportsTheMailboxAddressesOfTheAddressMap) {
  Installation home("import");
  home.addPostoffice("Sales");
  struct Case {
    const char* source;
    const char* destination;
    const char* entry;  // the display name imported; nullptr when skipped
  };
  // The name imported is what follows the slash of the destination, "ann" for [SF:Main/ann], and
  // may be empty as for bob. Skipped are the wildcard, the source that is not SMTP and the prefix
  // in small letters. [LS:Main/list] is taken and [LS:announcements] is not, so what counts is the
  // postoffice in the destination and not the LS type.
  const Case cases[] = {
      {"[SMTP:ann@example.com]", "[SF:Main/ann]", "ann"},
      {"[SMTP:*@example.com]", "[SF:Main/catchall]", nullptr},
      {"[SMTP:news@example.com]", "[LS:announcements]", nullptr},
      {"[X400:c=us;a=x]", "[SF:Main/x400]", nullptr},
      {"[smtp:lower@example.com]", "[SF:Main/lower]", nullptr},
      {"[SMTP:bob@example.com]", "[SF:Main/]", ""},
      {"[SMTP:list@example.com]", "[LS:Main/list]", "list"},
  };
  std::vector<Installation::Map> maps;
  for (const Case& c : cases) maps.push_back({c.source, c.destination});
  home.addMaps("Main", maps);
  // Main is the list shown during the import, so this mapping must be left out; the last check of
  // the test relies on it.
  home.addMaps("Sales", {{"[SMTP:sue@example.com]", "[SF:Sales/sue]"}});

  const std::string import = R"({"do":"press","control":"cmdImport","answers":[ANSWER]})";
  auto answered = [&](const std::string& answer) {
    std::string request = import;
    return request.replace(request.find("ANSWER"), 6, answer);
  };
  // No comes first, while the directory is still empty, so that its reply can show that nothing
  // was imported. The second Yes repeats the import over its own result.
  auto replies = home.script({answered(R"("no")"), answered(R"("yes")"), answered(R"("yes")")});
  ASSERT_EQ(replies.size(), 3u);
  const zv::Json& question = prompt(replies[0], 0);
  EXPECT_EQ(text(question, "text"),
            "Are you sure you want to import e-mail addresses from the Postoffice Address Map into the Postoffice "
            "Direcory?");
  EXPECT_EQ(text(question, "title"), "Import Addresses");
  EXPECT_EQ(text(question, "buttons"), "yesno");
  EXPECT_EQ(rows(replies[0], "lvDirectory"), Strings{});

  // The run command's own map of postmaster first, then the table's order;
  // running it again adds nothing the directory already holds.
  Strings expected = {"postmaster\tMain\t\t[SMTP:postmaster@Main]"};
  // Built from the cases themselves, so a new case needs only its expected name. The three with a
  // name and postmaster make 4 lines.
  for (const Case& c : cases)
    if (c.entry != nullptr) expected.push_back(std::string(c.entry) + "\tMain\t\t" + c.source);
  Strings table = home.table("Main");
  ASSERT_EQ(table.size(), expected.size()) << testing::PrintToString(table);
  for (size_t i = 0; i < table.size(); ++i) {
    // The 32 generated characters are skipped; ".MAI", a tab, the type 0 and another tab are 7
    // more, so the rest of the line starts at 39.
    EXPECT_EQ(table[i].substr(32, 7), ".MAI\t0\t");
    EXPECT_EQ(table[i].substr(39), expected[i]);
  }
  // The list after the second Yes: one row for each expected entry and no duplicates.
  EXPECT_EQ(rows(replies[2], "lvDirectory").size(), expected.size());
  EXPECT_TRUE(home.table("Sales").empty());
}

TEST(DirectoryManager, ShowsWhatWouldHaveEndedTheProgramAndStaysOpen) {
  Installation home("errors");
  // Without this registration the directory object cannot be created, so whatever goes through it
  // fails, while the list of postoffices can still be filled.
  ASSERT_TRUE(zv::reg::deleteKey(zv::reg::Hive::LocalMachine, "SOFTWARE\\Classes\\ZVAODP.Directory"));
  // The box already appears while the main window opens, so even the plain window request has to
  // bring an answer for it.
  auto replies = home.script({
      R"({"do":"window","answers":["ok"]})",
      withEditor(kAdd, R"("txtDisplayName":"Dora","TxtMailAddress":"dora@example.com")", "CmdOK",
                 R"("ok",{"press":"CmdCancel"})"),
      R"({"do":"press","control":"CmdQuit"})",
  });
  ASSERT_EQ(replies.size(), 3u);
  const zv::Json& box = prompt(replies[0], 0);
  EXPECT_EQ(text(box, "kind"), "message");
  // rfind with position 0 finds the text only at the very start, which makes this a test of the
  // prefix; the message after the number is left open.
  EXPECT_EQ(text(box, "text").rfind("Run-time error '429':", 0), 0u) << text(box, "text");
  EXPECT_EQ(text(box, "icon"), "error");
  EXPECT_EQ(field(replies[0], "lstDirectory", "items"), R"(["Main - Global Address List"])");
  // The editor's OK: the box, and the dialog stays open.
  EXPECT_EQ(text(prompt(replies[1], 1), "text").rfind("Run-time error '429':", 0), 0u);
  EXPECT_EQ(text(prompt(replies[1], 2), "kind"), "form");
  // After two errors the program still answers and closes in the ordinary way; script() also
  // expects exit code 0.
  EXPECT_EQ(text(replies[2], "closed"), "true");
  EXPECT_TRUE(home.table("Main").empty());
}

TEST(DirectoryManager, TheSinkDialogListsWhatTheChosenSinkWalks) {
  Installation home("sink-dialog", true);
  home.addPostoffice("Sales");
  home.script({withEditor(kAdd, R"("txtDisplayName":"Fay Green","TxtMailAddress":"fay@example.com",)"
                                R"("TxtGivenName":"Fay","TxtSurname":"Green")")});
  // Fay is the only entry, and her 36-character id is the name of her card as well.
  const std::string fay = home.table("Main").at(0).substr(0, 36);
  // The dialog in this process (nothing shows its button): Main takes the
  // VCF sink; Sales is set to an LDAP sink, which is not registered here.
  auto outcome = testsupport::RunInChild([&] {
    zv::dirmgr::LocalObject option("ZVAOSO.Option");
    option.setNumber("Scope", 1);
    option.setText("Query", "Sales");
    option.setText("ValueName", "DefaultDirectorySink");
    option.setText("Value", "LDAP");
    option.call("SetOption");
    // The name is copied into the lambda, which the session calls to make the window. Each
    // postoffice gets a session and a dialog of its own.
    for (const std::string postoffice : {"Main", "Sales"}) {
      zv::tools::ToolSession session({.name = "Directory Management Utility", .makeMainWindow = [postoffice] {
                                        auto dialog = std::make_unique<zv::dirmgr::FrmLDAP>();
                                        dialog->Postoffice = postoffice;
                                        return dialog;
                                      }});
      zv::Json reply = session.handle(*zv::parseJson(R"({"do":"window"})"));
      EXPECT_EQ(text(reply, "form.title"), "LDAP Entries");
      EXPECT_EQ(field(reply, "lvLDAP", "columns"), R"(["Given Name","Surname","URI"])");
      // The card's address is both the key of the row and its last column. For Sales the list is
      // simply empty, with no error.
      EXPECT_EQ(rows(reply, "lvLDAP"), postoffice == "Main" ? Strings{"VCF://Main/" + fay + "|Fay|Green|VCF://Main/" + fay}
                                                             : Strings{});
      EXPECT_EQ(field(reply, "CmdCancel", "default"), "true");
      reply = session.handle(*zv::parseJson(R"({"do":"press","control":"CmdOK","answers":["ok"]})"));
      EXPECT_EQ(text(reply, "prompts.0.text"), "Feature Not Yet available");
      EXPECT_EQ(text(reply, "prompts.0.buttons"), "ok");
      // OK shows its message and leaves the dialog open with the same rows.
      EXPECT_EQ(rows(reply, "lvLDAP").size(), postoffice == "Main" ? 1u : 0u);
    }
    // Failed expectations in the child are not counted in the parent. The exit code carries them
    // over, and the child's output is printed with it.
    return ::testing::Test::HasFailure() ? 1 : 0;
  });
  EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
}

TEST(DirectoryManager, TheWindowThroughTheWebConsole) {
  Installation home("web");
  home.addEntries("Main", {{"ANN.MAI", "Ann Smith", "[SMTP:ann@example.com]", ""}});
  const std::string output = home.path("web-output.txt");
  // Started without a --ui argument; the address it prints shows that the web console is what
  // comes up then.
  pid_t program = testsupport::StartProgram({ZVDIRMGR_PROGRAM}, output);
  ASSERT_GT(program, 0);
  // A failed ASSERT returns from the test at once, and this destructor then stops the program. It
  // holds a reference to the pid, so setting that to -1 after the normal end turns it off.
  struct StopOnFailure {
    pid_t& program;
    ~StopOnFailure() {
      if (program > 0) testsupport::StopProgram(program, 10000);
    }
  } stop{program};
  // Waits for the line end and not just for some output, so that the address is never read half
  // written.
  ASSERT_TRUE(testsupport::WaitFor([&] { return testsupport::ReadBytes(output).find('\n') != std::string::npos; },
                                   60000))
      << testsupport::ReadBytes(output);
  std::string address = testsupport::ReadBytes(output);
  address.resize(address.find('\n'));
  ASSERT_EQ(address.rfind("http://127.0.0.1:", 0), 0u) << address;
  // The port follows the last colon, and atoi stops at the first character after its digits.
  int port = std::atoi(address.c_str() + address.rfind(':') + 1);
  std::string token = address.substr(address.find("token=") + 6);
  const std::string host = "127.0.0.1:" + std::to_string(port);

  // The token is used once, to log in; from then on the cookie identifies the session.
  auto login = webtest::request(port, webtest::requestBytes("GET", "/?token=" + token, {{"Host", host}}));
  std::string cookie = login.header("Set-Cookie");
  // Only the name=value part before the first semicolon is sent back; the attributes after it are
  // meant for the browser.
  cookie = cookie.substr(0, cookie.find(';'));
  // The cookie gives access to the session's CSRF token, which each POST below sends along with
  // it, so these steps cannot change places.
  auto session = webtest::request(port, webtest::requestBytes("GET", "/api/session", {{"Host", host}, {"Cookie", cookie}}));
  std::string csrf = text(*zv::parseJson(session.body), "csrf");
  auto api = [&](const std::string& body) {
    webtest::Headers headers{{"Host", host},        {"Origin", "http://" + host}, {"Content-Type", "application/json"},
                             {"Cookie", cookie},    {"X-CSRF-Token", csrf}};
    auto response = webtest::request(port, webtest::requestBytes("POST", "/api", headers, body), 60000);
    EXPECT_EQ(response.status, 200) << response.body;
    auto parsed = zv::parseJson(response.body);
    // A body that is no JSON turns into null, so the checks that follow fail without touching an
    // empty result.
    return parsed ? *parsed : zv::Json::null();
  };

  // The main window waits as the page's form; the editor over it.
  zv::Json reply = api(R"({"do":"tree"})");
  // An ASSERT because the pending form is dereferenced two lines further down.
  ASSERT_EQ(text(reply, "pending.form.name"), "frmDirectory") << zv::writeJson(reply);
  // The id is put into the requests without quotes, as a JSON number. The main window's id is kept
  // because it is needed again for Quit, after the editor has closed.
  std::string window = text(reply, "pending.form.id");
  EXPECT_EQ(rows(*at(reply, "pending"), "lvDirectory"), (Strings{"{ANN.MAI}|Ann Smith|[SMTP:ann@example.com]"}));
  reply = api(R"({"do":"press","form":)" + window + R"(,"control":"CmdAdd"})");
  ASSERT_EQ(text(reply, "pending.form.name"), "frmDirectoryEntry");
  std::string dialog = text(reply, "pending.form.id");
  api(R"({"do":"set","form":)" + dialog + R"(,"control":"txtDisplayName","value":"Dora"})");
  api(R"({"do":"set","form":)" + dialog + R"(,"control":"TxtMailAddress","value":"dora@example.com"})");
  reply = api(R"({"do":"press","form":)" + dialog + R"(,"control":"CmdOK"})");
  // A refused OK would leave frmDirectoryEntry pending, so the main window's return shows that the
  // add succeeded.
  ASSERT_EQ(text(reply, "pending.form.name"), "frmDirectory");
  EXPECT_EQ(rows(*at(reply, "pending"), "lvDirectory").size(), 2u);
  reply = api(R"({"do":"press","form":)" + window + R"(,"control":"CmdQuit"})");
  EXPECT_EQ(text(reply, "closed"), "true");
  EXPECT_EQ(testsupport::WaitProgram(program, 60000), 0) << testsupport::ReadBytes(output);
  // The program has ended and been waited for, so its pid must not be used any more.
  program = -1;
  Strings table = home.table("Main");
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table[1].substr(32), ".MAI\t0\tDora\tMain\t\t[SMTP:dora@example.com]");
}

}  // namespace
}  // namespace dirmgrtest
