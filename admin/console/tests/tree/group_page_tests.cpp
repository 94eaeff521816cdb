// The group's General tab, its member dialog and the member import: the
// checks in their order, a new group and its maps, renames with the members
// moved, the status values, both modes of the member dialog, and the
// import's file types, qualifiers, heading and column.
#include <gtest/gtest.h>

#include <algorithm>

#include "admin/console/bound_object.h"
#include "admin/console/tests/tree/page_test_support.h"

namespace treetest {
namespace {

using zv::console::BoundObject;
using Texts = std::vector<std::string>;

// As the defaults lie outside the stored values used here, a group that was not found cannot match
// an expected status.
struct GroupState {
  bool found = false;
  std::string name, recipient;
  int status = -9;
};

// Finds one group by postoffice and name; the file, the recipient and the status go in open and
// are filled by the lookup. The name is read back so that a change of letter case can be seen.
GroupState groupRecord(const std::string& postoffice, const std::string& name) {
  BoundObject group("ZVAOPO.Group", "");
  group.setText("GroupFile", "");
  group.setText("GroupName", name);
  group.setNumber("GroupStatus", -1);
  group.setText("Postoffice", postoffice);
  group.setText("RecipientAddress", "");
  GroupState state;
  // Here 0 alone means not found, while domainRecord takes any result but 1 as a miss.
  if (group.call("GetGroup") == 0) return state;
  state.found = true;
  state.name = group.text("GroupName");
  state.recipient = group.text("RecipientAddress");
  state.status = group.number("GroupStatus");
  return state;
}

// The member addresses of a group, sorted.
Texts membersOf(const std::string& postoffice, const std::string& group) {
  Texts out;
  BoundObject member("ZVAOPO.GroupMember", "");
  // The group's name goes into the field called Mailbox. All three fields are set again before
  // each find, or the address just read would stay behind in the filter.
  auto filter = [&] {
    member.setText("Address", "");
    member.setText("Mailbox", group);
    member.setText("Postoffice", postoffice);
  };
  filter();
  for (int32_t found = member.call("FindFirstGroupMember"); found == 1; found = member.call("FindNextGroupMember")) {
    out.push_back(member.text("Address"));
    filter();
  }
  // By byte order "[SF:" sorts before "[SMTP:", so mailbox members come first in the expected
  // lists.
  std::sort(out.begin(), out.end());
  return out;
}

// Gives a JSON fragment with a leading comma, to follow another member of an open object. The list
// must already be valid JSON.
std::string answers(const std::string& list) { return R"(,"answers":[)" + list + "]"; }

class GroupPage : public ::testing::Test {
 protected:
  void SetUp() override {
    freshStore();
    // "Bob" has a capital to show that the member dialog sorts without regard to case. The mapped
    // address of sales is there for the test that tries to add it to a group.
    Builder()
        .postoffice("company")
        .domain("company", "example.org")
        .mailbox("company", "sales")
        .mailbox("company", "anna")
        .mailbox("company", "Bob")
        .addressMap("company", "[SMTP:sales@example.org]", "[SF:company/sales]");
  }
  // The group is a tree node of its own, so the path names it and no row is passed. The opening
  // reply is kept because a group without an address raises its message at that point, before
  // General is shown.
  SheetDriver openGroup(const std::string& name, Json* reply = nullptr) {
    const std::string node = machinePath({"Post Offices", "company", "Groups", name});
    console_(R"({"do":"select","path":)" + node + "}");
    Json opened = console_(R"({"do":"verb","verb":"properties","path":)" + node + kOkAnswers + "}");
    EXPECT_TRUE(ok(opened)) << zv::writeJson(opened);
    opened_ = opened;
    SheetDriver sheet(console_, text(&at(opened, "sheet.id")));
    Json shown = sheet.show("General");
    if (reply) *reply = shown;
    return sheet;
  }
  SheetDriver openNew(Json* reply = nullptr) {
    console_(R"({"do":"select","path":)" + groups_ + "}");
    Json opened = console_(R"({"do":"click","item":"mnuGroupAdd","path":)" + groups_ + "}");
    EXPECT_TRUE(ok(opened)) << zv::writeJson(opened);
    SheetDriver sheet(console_, text(&at(opened, "sheet.id")));
    Json shown = sheet.show("General");
    if (reply) *reply = shown;
    return sheet;
  }
  static Json addEmail(SheetDriver& sheet, const std::string& name, const std::string& more = "") {
    return sheet.press("General", "cmdAddMapping",
                       answers(R"({"set":{"txtEmail":)" + quoted(name) + R"(},"press":"cmdOK"})" + more));
  }
  const std::string groups_ = machinePath({"Post Offices", "company", "Groups"});
  Console console_;
  Json opened_;  // the reply that opened the last group's sheet
};

TEST_F(GroupPage, EachCheckInOrderWritesNothing) {
  Builder().group("company", "staff").addressMap("company", "[SMTP:staff@example.org]", "[SF:company/staff]");
  // A map whose target has no group or mailbox record behind it. The name "mapped" is therefore
  // refused because of the map alone.
  Builder().addressMap("company", "[SMTP:x@example.org]", "[SF:company/mapped]");
  struct Case {
    std::string name;
    bool withAddress;
    std::string message;
  };
  // The rows follow the order of the checks. "team" is a good name and fails only for want of an
  // address, while "staff" and "mapped" have one and get as far as the two checks for names in
  // use.
  for (const Case& c : std::vector<Case>{
           {"", true, "You need to enter a group name."},
           {"sales!", true, "Not a valid group name."},
           {".", true, "Not a valid group name."},
           {"..", true, "Not a valid group name."},
           {"team", false, "You need to add at least one external address for this group."},
           {"staff", true, "The group name already exists. Please choose another."},
           {"mapped", true,
            "The group name is already in use for either a mailbox or another group. Please choose another."},
       }) {
    SheetDriver sheet = openNew();
    if (!c.name.empty()) sheet.setText("General", "txtGroup", c.name);
    // The same address can be used in every row because each sheet is cancelled. Had an earlier
    // row stored it, the dialog would refuse it as already mapped.
    if (c.withAddress) addEmail(sheet, "team");
    Json reply = sheet.apply();
    EXPECT_EQ(promptsOf(reply), Texts{c.message}) << c.name;
    EXPECT_EQ(text(&at(reply, "prompts.0.title")), "Error") << c.name;
    EXPECT_EQ(text(&at(reply, "prompts.0.icon")), "warning") << c.name;
    EXPECT_EQ(changedPages(reply), Texts{"General"}) << c.name;
    sheet.cancel();
  }
  EXPECT_FALSE(groupRecord("company", "team").found);
  // The address typed in the rows must not be left behind as a map, even though the list on the
  // page held it. The map made by the test itself has to survive as well.
  EXPECT_EQ(mappedSources("[SF:company/team]"), Texts{});
  EXPECT_EQ(mappedSources("[SF:company/mapped]"), Texts{"[SMTP:x@example.org]"});
}

TEST_F(GroupPage, ANewGroupIsAddedEnabledWithItsMaps) {
  Json reply;
  SheetDriver sheet = openNew(&reply);
  EXPECT_EQ(valueOf(reply, "General", "txtGroup"), "");
  EXPECT_FALSE(enabledOf(reply, "General", "cmdRemove"));
  sheet.setText("General", "txtGroup", "team");
  // Ticked before the first apply on purpose: adding a group ignores the box and stores 1. The
  // second apply, an edit, writes the 0.
  sheet.set("General", "chkDisabled", "\"1\"");
  addEmail(sheet, "team");
  addEmail(sheet, "crew");
  // An address mapped anywhere is refused at once.
  reply = addEmail(sheet, "sales", R"(,"ok")");
  EXPECT_EQ(promptTexts(reply).back(), "The email address you wish to add is already being used in postoffice "
                                       "company (mapped to: [SF:company/sales]).");
  EXPECT_EQ(text(&at(reply, "prompts.1.icon")), "");
  EXPECT_EQ(itemsOf(reply, "General", "lstMappings"), (Texts{"team@example.org", "crew@example.org"}));
  reply = sheet.apply();
  EXPECT_EQ(promptsOf(reply), Texts{});
  GroupState state = groupRecord("company", "team");
  EXPECT_TRUE(state.found);
  EXPECT_EQ(state.status, 1);
  EXPECT_EQ(state.recipient, "[SF:company/team]");
  // The maps come in the order in which the addresses were added, and each points at the group's
  // own recipient address.
  EXPECT_EQ(mappedSources("[SF:company/team]"), (Texts{"[SMTP:team@example.org]", "[SMTP:crew@example.org]"}));
  // The Groups node shows the new group.
  reply = console_(R"({"do":"expand","path":)" + groups_ + "}");
  EXPECT_EQ(text(&at(reply, "children.0.name")), "team");
  // A second apply edits it and writes the check box.
  sheet.setText("General", "lstMappings", "crew@example.org");
  sheet.press("General", "cmdRemove");
  reply = sheet.ok();
  EXPECT_EQ(promptsOf(reply), Texts{});
  EXPECT_EQ(groupRecord("company", "team").status, 0);
  EXPECT_EQ(mappedSources("[SF:company/team]"), Texts{"[SMTP:team@example.org]"});
}

TEST_F(GroupPage, OpeningShowsStatusAndAddresses) {
  // The status of 2 stands for values the page itself never writes. "bare" gets no address, which
  // is what stops its page from loading.
  Builder().group("company", "odd", 2).group("company", "bare");
  Builder().addressMap("company", "[SMTP:odd@example.org]", "[SF:company/odd]");
  Json reply;
  SheetDriver sheet = openGroup("odd", &reply);
  EXPECT_EQ(valueOf(reply, "General", "txtGroup"), "odd");
  // Any status but 1 shows as disabled; the next apply writes 0 or 1.
  EXPECT_EQ(valueOf(reply, "General", "chkDisabled"), "1");
  EXPECT_EQ(itemsOf(reply, "General", "lstMappings"), Texts{"odd@example.org"});
  // The box shows a value that differs from the stored 2, but showing it is not an edit. The
  // record keeps its 2 until something is changed and saved.
  EXPECT_EQ(changedPages(reply), Texts{});
  sheet.set("General", "chkDisabled", "\"0\"");
  sheet.ok();
  EXPECT_EQ(groupRecord("company", "odd").status, 1);
  // Without an Internet address the page is left unloaded.
  openGroup("bare");
  EXPECT_EQ(promptTexts(opened_), Texts{"Could not get any external address maps for the group bare"});
}

TEST_F(GroupPage, RenamesMoveTheMaps) {
  // The second group exists only to be the name that the first rename runs into.
  Builder().group("company", "staff").group("company", "other");
  Builder()
      .addressMap("company", "[SMTP:staff@example.org]", "[SF:company/staff]")
      .member("company", "staff", "[SMTP:a@example.net]")
      .member("company", "staff", "[SF:company/anna]");
  SheetDriver sheet = openGroup("staff");
  sheet.setText("General", "txtGroup", "other");
  Json reply = sheet.apply();
  EXPECT_EQ(promptsOf(reply), Texts{"The new group name already exists. Please choose another."});
  // Renamed: record, maps and members move.
  sheet.setText("General", "txtGroup", "team");
  reply = sheet.apply();
  EXPECT_EQ(promptsOf(reply), Texts{});
  EXPECT_FALSE(groupRecord("company", "staff").found);
  EXPECT_EQ(groupRecord("company", "team").recipient, "[SF:company/team]");
  EXPECT_EQ(mappedSources("[SF:company/team]"), Texts{"[SMTP:staff@example.org]"});
  EXPECT_EQ(mappedSources("[SF:company/staff]"), Texts{});
  EXPECT_EQ(membersOf("company", "team"), (Texts{"[SF:company/anna]", "[SMTP:a@example.net]"}));
  // Members are records under the group's name, so they have to be written for the new name and
  // removed from the old one. Both ends are checked to tell a move from a copy.
  EXPECT_EQ(membersOf("company", "staff"), Texts{});
  // Only the letter case: the maps take the new form, the members stay.
  sheet.setText("General", "txtGroup", "Team");
  sheet.ok();
  // The stored name is compared, not only whether the lookup succeeds, to show that the record
  // took the new spelling.
  EXPECT_EQ(groupRecord("company", "Team").name, "Team");
  EXPECT_EQ(mappedSources("[SF:company/Team]"), Texts{"[SMTP:staff@example.org]"});
  EXPECT_EQ(membersOf("company", "Team"), (Texts{"[SF:company/anna]", "[SMTP:a@example.net]"}));
}

TEST_F(GroupPage, ARefusedAddDuringTheMoveKeepsTheOldMembers) {
  Builder().group("company", "staff").addressMap("company", "[SMTP:staff@example.org]", "[SF:company/staff]");
  // Left-over member records of the new name: the store refuses the same member twice.
  Builder()
      .member("company", "staff", "[SMTP:a@example.net]")
      .member("company", "staff", "[SMTP:b@example.net]")
      .member("company", "crew", "[SMTP:b@example.net]");
  SheetDriver sheet = openGroup("staff");
  sheet.setText("General", "txtGroup", "crew");
  Json reply = sheet.ok();
  EXPECT_EQ(promptsOf(reply), Texts{});
  EXPECT_EQ(groupRecord("company", "crew").recipient, "[SF:company/crew]");
  EXPECT_EQ(membersOf("company", "crew"), (Texts{"[SMTP:a@example.net]", "[SMTP:b@example.net]"}));
  // The old members are removed only when every add has worked. With b refused, staff keeps a and
  // b, although a was already copied to crew, and the rename itself still goes through without a
  // message.
  EXPECT_EQ(membersOf("company", "staff"), (Texts{"[SMTP:a@example.net]", "[SMTP:b@example.net]"}));
}

class GroupMembers : public GroupPage {
 protected:
  void SetUp() override {
    GroupPage::SetUp();
    // The group has no address map. That would keep its properties page from loading, but the
    // member commands work from the tree node.
    Builder().group("company", "staff");
  }
  // Answers are handed over in advance. If they run out while the dialog is still open, the reply
  // carries it as "pending" and an "answer" command continues it.
  Json addMember(const std::string& answersList) {
    return console_(R"({"do":"click","item":"mnuGroupMemberAdd","path":)" + staff_ + answers(answersList) + "}");
  }
  const std::string staff_ = machinePath({"Post Offices", "company", "Groups", "staff"});
};

TEST_F(GroupMembers, CompactModeAddsOneAddress) {
  console_(R"({"do":"select","path":)" + staff_ + "}");
  // Three tries in one dialog: empty, malformed, then good. Each refusal takes an "ok" and brings
  // the dialog back, which gives the five prompts below, with empty texts for the dialog.
  Json reply = addMember(R"({"press":"cmdOK"},"ok",{"set":{"txtAddress":"a@@b"},"press":"cmdOK"},"ok",)"
                         R"({"set":{"txtAddress":"new@example.net"},"press":"cmdOK"})");
  EXPECT_EQ(promptTexts(reply), (Texts{"", "You need to enter an address.", "", "Not a valid email address.", ""}));
  EXPECT_EQ(text(&at(reply, "prompts.0.title")), "Add Member to Group");
  EXPECT_FALSE(visibleOf(at(reply, "prompts.0"), "", "lstMailboxes"));
  EXPECT_EQ(labelOf(at(reply, "prompts.0"), "", "cmdAdvanced"), "Advanced...");
  // An address typed in plain form is stored with the SMTP prefix and brackets.
  EXPECT_EQ(membersOf("company", "staff"), Texts{"[SMTP:new@example.net]"});
  // The member list shows it.
  reply = console_(R"({"do":"select","path":)" + staff_ + "}");
  EXPECT_EQ(column(reply, 0).size(), 1u);
  // Cancel adds nothing.
  addMember(R"({"set":{"txtAddress":"x@example.net"},"press":"cmdCancel"})");
  EXPECT_EQ(membersOf("company", "staff"), Texts{"[SMTP:new@example.net]"});
}

TEST_F(GroupMembers, ExpandedModeAddsMailboxes) {
  console_(R"({"do":"select","path":)" + staff_ + "}");
  Json reply = addMember(R"({"press":"cmdAdvanced"})");
  // Read the form before reply is assigned again further down, since it may refer into that reply.
  const Json& form = at(reply, "pending");
  EXPECT_EQ(itemsOf(form, "", "lstMailboxes"), (Texts{"anna", "Bob", "sales"}));
  EXPECT_TRUE(visibleOf(form, "", "lstAddresses"));
  // While the lists are shown the typed address is out of use, so the members come from the
  // right-hand list alone.
  EXPECT_FALSE(enabledOf(form, "", "txtAddress"));
  EXPECT_EQ(labelOf(form, "", "cmdAdvanced"), "Simple...");
  // Nothing chosen: refused, the dialog stays.
  reply = console_(R"({"do":"answer","answer":{"press":"cmdOK"},"answers":["ok"]})");
  EXPECT_EQ(promptTexts(reply), (Texts{"", "No addresses selected."}));
  // Two mailboxes are chosen at once and leave the left-hand list. They were given as sales, anna
  // but appear as anna, sales, so the right-hand list is sorted.
  reply = console_(R"({"do":"answer","answer":{"set":{"lstMailboxes":["sales","anna"]},"press":"cmdAdd"}})");
  EXPECT_EQ(itemsOf(at(reply, "pending"), "", "lstAddresses"), (Texts{"anna", "sales"}));
  EXPECT_EQ(itemsOf(at(reply, "pending"), "", "lstMailboxes"), Texts{"Bob"});
  reply = console_(R"({"do":"answer","answer":{"set":{"lstAddresses":"sales"},"press":"cmdRemove"}})");
  EXPECT_EQ(itemsOf(at(reply, "pending"), "", "lstAddresses"), Texts{"anna"});
  // Expanding again refills the left-hand list: anna then stands in both.
  console_(R"({"do":"answer","answer":{"press":"cmdAdvanced"}})");
  reply = console_(R"({"do":"answer","answer":{"press":"cmdAdvanced"}})");
  EXPECT_EQ(itemsOf(at(reply, "pending"), "", "lstMailboxes"), (Texts{"anna", "Bob", "sales"}));
  reply = console_(R"({"do":"answer","answer":{"press":"cmdOK"}})");
  EXPECT_TRUE(ok(reply)) << zv::writeJson(reply);
  // anna is stored once although she stood in both lists, and as a mailbox address instead of an
  // SMTP one.
  EXPECT_EQ(membersOf("company", "staff"), Texts{"[SF:company/anna]"});
  reply = console_(R"({"do":"select","path":)" + staff_ + "}");
  EXPECT_EQ(column(reply, 0).size(), 1u);
}

// The import dialog over files of each form.
class MemberImport : public GroupMembers {
 protected:
  // Pressing cmdFile opens a file prompt, which the "text" answer fills. The settings go on in the
  // same list and so must begin with a comma. If they do not end the dialog, it is left pending in
  // the reply.
  Json import(const std::string& file, const std::string& settings, const std::string& more = "") {
    console_(R"({"do":"select","path":)" + staff_ + "}");
    return console_(R"({"do":"click","item":"mnuGroupImportMembers","path":)" + staff_ +
                    answers(R"({"press":"cmdFile"},{"text":)" + quoted(file) + "}" + settings + more) + "}");
  }
  // Writes the file under the root of the current store and returns its full path. The same name
  // is overwritten, as the table test does for each case.
  std::string file(const std::string& name, const std::string& bytes) {
    const std::string path = store().root + "/" + name;
    writeFile(path, bytes);
    return path;
  }
  // The empty address leaves the removal open to every member of staff. The result is not checked,
  // since before the first case there is nothing to remove.
  void clearMembers() {
    BoundObject member("ZVAOPO.GroupMember", "");
    member.setText("Address", "");
    member.setText("Mailbox", "staff");
    member.setText("Postoffice", "company");
    member.call("RemoveGroupMember");
  }
};

TEST_F(MemberImport, FileTypesQualifiersHeadingAndColumn) {
  struct Case {
    const char* what;
    std::string bytes;
    // Must end with exactly the import answer, because the loop cuts that many characters off the
    // end.
    std::string settings;  // form answers after the file is chosen, ending with Import
    Texts columns, preview, members;
    bool rejected;
  };
  // This local name hides the fixture's function of the same name, which is why the call below is
  // written with this->.
  const std::string import = R"(,{"press":"cmdImport"})";
  const std::vector<Case> cases = {
      {"comma, none, heading", "Email,Name\r\na@example.net,A\r\nb@example.net,B\r\n",
       R"(,{"set":{"cboQualifier":"none","chkIgnoreFirst":"1"}})" + import, {"1: Email", "2: Name"},
       {"a@example.net", "b@example.net"}, {"[SMTP:a@example.net]", "[SMTP:b@example.net]"}, false},
      {"comma, none, heading counted", "Email,Name\r\na@example.net,A\r\n",
       R"(,{"set":{"cboQualifier":"none"}})" + import, {"1: Email", "2: Name"}, {"Email", "a@example.net"},
       {"[SMTP:a@example.net]"}, true},
      {"comma, quoted", "\"a@example.net\",\"A\"\n\"[SMTP:b@example.net]\",\"B\"\n", import,
       {"1: a@example.net", "2: A"}, {"a@example.net", "[SMTP:b@example.net]"},
       {"[SMTP:a@example.net]", "[SMTP:b@example.net]"}, false},
      {"comma, quoted, plain line", "Email,Name\n", import, {"1: Email,Name"}, {"Email,Name"}, {}, true},
      {"tab, quoted, column 2", "\"A\"\t\"a@example.net\"\n\"B\"\t\" b@example.net \"\n",
       R"(,{"set":{"cboFileType":"Tab Delimited","cboEmail":"2: a@example.net"}})" + import, {"1: A", "2: a@example.net"},
       {"a@example.net", " b@example.net "}, {"[SMTP:a@example.net]", "[SMTP:b@example.net]"}, false},
      {"tab, none", "a@example.net\tA\n\nbad address\tB\n\tC\n",
       R"(,{"set":{"cboFileType":"Tab Delimited","cboQualifier":"none"}})" + import, {"1: a@example.net", "2: A"},
       {"a@example.net", "bad address"}, {"[SMTP:a@example.net]"}, true},
      {"column the line lacks", "A,a@example.net\nb@example.net\n",
       R"(,{"set":{"cboQualifier":"none","cboEmail":"2: a@example.net"}})" + import, {"1: A", "2: a@example.net"},
       {"a@example.net"}, {"[SMTP:a@example.net]"}, true},
  };
  for (const Case& c : cases) {
    clearMembers();
    const std::string path = file("members.txt", c.bytes);
    // Shown before the import: the answers up to it, the dialog left pending.
    std::string before = c.settings.substr(0, c.settings.size() - import.size());
    Json reply = this->import(path, before);
    const Json& form = at(reply, "pending");
    EXPECT_EQ(itemsOf(form, "", "cboEmail"), c.columns) << c.what;
    Texts preview;
    if (const Json* control = findControl(form, "", "lvwResult"))
      for (const auto& row : control->member("rows")->items) preview.push_back(text(&at(row, "cells.0")));
    EXPECT_EQ(preview, c.preview) << c.what;
    // The "ok" is there for the error message; in cases without a rejected line no second prompt
    // appears to use it.
    reply = console_(R"({"do":"answer","answer":{"press":"cmdImport"},"answers":["ok"]})");
    const Texts expected = c.rejected ? Texts{"", "There were errors importing the list due to invalid email "
                                                  "addresses. Not all addresses could be imported."}
                                      : Texts{""};
    EXPECT_EQ(promptTexts(reply), expected)
        << c.what;
    EXPECT_EQ(membersOf("company", "staff"), c.members) << c.what;
  }
}

TEST_F(MemberImport, ThePreviewHoldsFiftyLinesTheImportAll) {
  std::string bytes;
  // Sixty lines, ten more than the preview holds. Each has its own address, so none is lost as a
  // duplicate and the count of members equals the count of lines.
  for (int i = 1; i <= 60; ++i) bytes += "Name " + std::to_string(i) + ",m" + std::to_string(i) + "@example.net\r\n";
  // The column has to be chosen by its full label, the number and the text from the first line. No
  // import answer is given, so the preview can be read first.
  Json reply = import(file("many.csv", bytes), R"(,{"set":{"cboQualifier":"none","cboEmail":"2: m1@example.net"}})");
  EXPECT_EQ(findControl(at(reply, "pending"), "", "lvwResult")->member("rows")->items.size(), 50u);
  EXPECT_EQ(valueOf(at(reply, "pending"), "", "txtFile"), store().root + "/many.csv");
  console_(R"({"do":"answer","answer":{"press":"cmdImport"}})");
  EXPECT_EQ(membersOf("company", "staff").size(), 60u);
}

TEST_F(MemberImport, NoFileNoColumnAndAFileThatCannotBeRead) {
  console_(R"({"do":"select","path":)" + staff_ + "}");
  Json reply = console_(R"({"do":"click","item":"mnuGroupImportMembers","path":)" + staff_ +
                        answers(R"({"press":"cmdImport"},"ok",{"press":"cmdClose"})") + "}");
  EXPECT_EQ(promptTexts(reply), (Texts{"", "Please select a file.", ""}));
  EXPECT_EQ(text(&at(reply, "prompts.1.icon")), "information");
  // An empty file lists no columns: the import asks for one.
  reply = import(file("empty.txt", ""), R"(,{"press":"cmdImport"},"ok",{"press":"cmdClose"})");
  // The prompts are the dialog, the file prompt, the dialog again and then, at index 3, the
  // message.
  EXPECT_EQ(promptTexts(reply).at(3), "Please select a column to import.");
  // A missing file: the import's own error, then the dialog closes.
  reply = import(store().root + "/missing.txt", R"(,{"press":"cmdImport"})");
  // A file that is not there gives no columns either, so the last message is the same as for the
  // empty file.
  EXPECT_EQ(promptsOf(reply).back(), "Please select a column to import.");
  // One check covers all three attempts, since they share the store and none of them may add a
  // member.
  EXPECT_EQ(membersOf("company", "staff"), Texts{});
}

}  // namespace
}  // namespace treetest
