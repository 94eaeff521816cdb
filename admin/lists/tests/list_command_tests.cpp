// The list commands through the request protocol: the address rule, the
// member dialog, enable and disable keeping every other field, the deletes
// of members, lists and log files with each answer, the new list's domain
// check and sheets, and the member import.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "admin/lists/list_operations.h"
#include "admin/lists/tests/ls_test_support.h"
#include "platform/paths.h"

namespace lstest {
namespace {

using zv::console::ext::IsValidListEmailAddress;
using Texts = std::vector<std::string>;

TEST(AddressRule, TheListsOwnRule) {
  const std::pair<const char*, bool> cases[] = {
      {"a@example.org", true},   {"a@@example.org", true},  {"a@b@c", true},        {"a@localhost", true},
      {"a@example.org.", true},  {"x+y=z?^_`{|}~!#$&/-@h", true},
      {"", false},               {"example.org", false},    {"@example.org", false}, {"o'brien@example.org", false},
      {"a*b@example.org", false}, {"a%b@example.org", false}, {"a b@example.org", false}, {"a@exa(mple", false},
  };
  for (const auto& [address, valid] : cases) EXPECT_EQ(IsValidListEmailAddress(address), valid) << address;
}

class Commands : public ::testing::Test {
 protected:
  void SetUp() override {
    f_ = freshLs();
    treetest::Builder().postoffice("company");
    addList("company", "team");
  }
  Json request(const std::string& what, const std::string& path, const std::string& more = "") {
    return console_(R"({"do":")" + what + R"(","path":)" + path + more + "}");
  }
  Json click(const std::string& path, const std::string& item, const std::string& answers) {
    return request("click", path, R"(,"item":")" + item + R"(","answers":[)" + answers + "]");
  }
  Folders f_;
  Console console_;
};

TEST_F(Commands, TheMemberDialogChecksTheAddressAndAddsTheBracketedForm) {
  const std::string team = listsPath("company", {"team"});
  struct Case {
    const char* typed;
    const char* refusal;  // nullptr: taken
  };
  const Case cases[] = {{"", "You need to enter an address."},
                        {"nobody", "Not a valid email address."},
                        {"o'brien@example.org", "Not a valid email address."},
                        {"a@@example.org", nullptr}};
  for (const Case& c : cases) {
    const std::string typed = R"({"set":{"txtAddress":)" + quoted(c.typed) + R"(},"press":"cmdOK"})";
    Json reply = click(team, "mnuListMemberAdd", c.refusal ? typed + R"(,"ok",{"press":"cmdCancel"})" : typed);
    ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
    EXPECT_FALSE(reply.member("pending")) << c.typed;
    if (c.refusal) {
      ASSERT_EQ(promptTexts(reply), (Texts{"", c.refusal, ""})) << c.typed;
      EXPECT_EQ(text(prompt(reply, 1).member("icon")), "");
    }
  }
  EXPECT_EQ(members("company", "team"), (Texts{"[SMTP:a@@example.org]"}));
  // The caption and the window's close box.
  Json reply = click(team, "mnuListMemberAdd", "");
  EXPECT_EQ(text(&at(reply, "pending.form.title")), "Add Member to List");
  console_(R"({"do":"answer","answer":"cancel"})");
  EXPECT_EQ(members("company", "team").size(), 1u);
}

TEST_F(Commands, EnableAndDisableKeepEveryOtherField) {
  BoundObject list("ZVAOLS.List", "");
  auto query = [&] {
    zv::console::ext::SetListQuery(list, "company", "team");
  };
  query();
  ASSERT_EQ(list.call("GetList"), 1);
  list.call("EditList",
            {zv::automation::Variant::text("Team list"), zv::automation::Variant::text("company"),
             zv::automation::Variant::text("team"), zv::automation::Variant::longValue(2),
             zv::automation::Variant::longValue(1), zv::automation::Variant::longValue(1),
             zv::automation::Variant::text("head"), zv::automation::Variant::longValue(1),
             zv::automation::Variant::text("foot"), zv::automation::Variant::text("[SMTP:mod@example.org]"),
             zv::automation::Variant::text("team@example.org"), zv::automation::Variant::longValue(1),
             zv::automation::Variant::text("sub.txt"), zv::automation::Variant::longValue(0),
             zv::automation::Variant::text("unsub.txt"), zv::automation::Variant::longValue(1),
             zv::automation::Variant::text("suffix"), zv::automation::Variant::longValue(1),
             zv::automation::Variant::text("[team]"), zv::automation::Variant::text("owner@example.org")});
  auto snapshot = [&] {
    query();
    list.call("GetList");
    Texts fields;
    for (const char* name : {"Description", "ListType", "HeaderAnnotationStatus", "HeaderAnnotation",
                             "FooterAnnotation", "ModeratorAddress", "ListAddress", "SubscribeMessageFile",
                             "UnsubscribeMessageFile", "SubjectSuffix", "SubjectPrefix", "Owner"})
      fields.push_back(list.text(name));
    return std::make_pair(fields, list.number("ListStatus"));
  };
  const auto before = snapshot();
  ASSERT_EQ(before.first[0], "Team list");
  ASSERT_EQ(before.second, 1);
  const std::string team = listsPath("company", {"team"});
  Json reply = click(team, "mnuListDisable", "");
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  EXPECT_EQ(snapshot(), std::make_pair(before.first, 0));
  Json lists = request("select", listsPath("company"));
  EXPECT_EQ(column(lists, 1), (Texts{"Disabled"}));
  EXPECT_EQ(text(&at(lists, "view.rows.0.icon")), "9");
  click(team, "mnuListEnable", "");
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(column(request("select", listsPath("company")), 1), (Texts{"Enabled"}));
}

TEST_F(Commands, DeletingMembersWithEachAnswer) {
  for (const char* a : {"[SMTP:a@example.org]", "[SMTP:b@example.org]", "[SMTP:c@example.org]"})
    addMember("company", "team", a);
  const std::string team = listsPath("company", {"team"});
  request("select", team);
  Json reply = request("verb", team, R"(,"rows":["[SMTP:a@example.org]"],"verb":"delete","answers":["cancel"])");
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  EXPECT_EQ(promptTexts(reply), (Texts{"Are you sure you wish to delete this list member?"}));
  EXPECT_EQ(text(prompt(reply, 0).member("title")), "Delete");
  EXPECT_EQ(members("company", "team").size(), 3u);
  request("verb", team, R"(,"rows":["[SMTP:a@example.org]"],"verb":"delete","answers":["ok"])");
  EXPECT_EQ(members("company", "team"), (Texts{"[SMTP:b@example.org]", "[SMTP:c@example.org]"}));
  reply = request("verb", team,
                  R"(,"rows":["[SMTP:b@example.org]","[SMTP:c@example.org]"],"verb":"delete","answers":["cancel"])");
  EXPECT_EQ(promptTexts(reply), (Texts{"Are you sure you wish to delete these list members?"}));
  EXPECT_EQ(members("company", "team").size(), 2u);
  reply = request("verb", team,
                  R"(,"rows":["[SMTP:b@example.org]","[SMTP:c@example.org]"],"verb":"delete","answers":["ok"])");
  EXPECT_EQ(promptTexts(reply).size(), 1u);
  EXPECT_TRUE(members("company", "team").empty());
  EXPECT_TRUE(column(request("select", team)).empty());
}

TEST_F(Commands, DeletingAListTakesItsOwnFilesAndMapsOnly) {
  addList("company", "team.b");
  addMember("company", "team", "[SMTP:a@example.org]");
  addMember("company", "team.b", "[SMTP:b@example.org]");
  treetest::Builder()
      .addressMap("company", "[SMTP:team@example.org]", "[LS:company/team]")
      .addressMap("company", "[SMTP:teamb@example.org]", "[LS:company/team.b]");
  const std::string folder = zv::path::resolve(treetest::store().config + "/POSTOFFICES/company");
  const std::string annotations = zv::path::resolve(folder + "/annotations");
  for (const char* name : {"team-HEADER.TXT", "team-FOOTER.HTM", "team.b-HEADER.TXT"})
    writeFile(annotations + "/" + name, "text");
  writeFile(folder + "/LISTS/team.SAV", "old");
  const std::string team = listsPath("company", {"team"});
  Json reply = request("verb", team, R"(,"verb":"delete","answers":["no"])");
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  EXPECT_EQ(promptTexts(reply), (Texts{"Are you sure you wish to delete the List 'team'?"}));
  EXPECT_EQ(text(prompt(reply, 0).member("icon")), "error");
  EXPECT_EQ(column(request("select", listsPath("company"))), (Texts{"team", "team.b"}));
  reply = request("verb", team, R"(,"verb":"delete","answers":["yes"])");
  EXPECT_EQ(promptTexts(reply).size(), 1u);
  EXPECT_EQ(column(request("select", listsPath("company"))), (Texts{"team.b"}));
  for (const std::string& gone : {folder + "/LISTS/team.TAB", folder + "/LISTS/team.SAV",
                                  annotations + "/team-HEADER.TXT", annotations + "/team-FOOTER.HTM"})
    EXPECT_FALSE(zv::path::exists(gone)) << gone;
  EXPECT_TRUE(zv::path::exists(annotations + "/team.b-HEADER.TXT"));
  EXPECT_EQ(members("company", "team.b"), (Texts{"[SMTP:b@example.org]"}));
  auto mapped = [](const std::string& source) {
    BoundObject map("ZVAOAM.AddressMap", "");
    map.setText("Account", "");
    map.setText("SourceAddress", source);
    map.setText("DestinationAddress", "");
    map.setText("Scope", "");
    map.setNumber("Status", -1);
    return map.call("GetAddressMap") != 0 ? map.text("DestinationAddress") : std::string();
  };
  EXPECT_EQ(mapped("[SMTP:team@example.org]"), "");
  EXPECT_EQ(mapped("[SMTP:teamb@example.org]"), "[LS:company/team.b]");
}

TEST_F(Commands, DeletingLogFilesWithEachAnswer) {
  for (const char* name : {"LS-Debug-1.log", "LS-Debug-2.log", "LS-Debug-3.log"}) writeFile(f_.debug + "/" + name, "x");
  const std::string debug = lsPath({"Logs", "Debug"});
  request("select", debug);
  Json reply = request("verb", debug, R"(,"rows":["LS-Debug-1.log"],"verb":"delete","answers":["no"])");
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  EXPECT_EQ(promptTexts(reply), (Texts{"Are you sure you want to delete this log file?"}));
  EXPECT_EQ(text(prompt(reply, 0).member("icon")), "warning");
  EXPECT_TRUE(zv::path::exists(f_.debug + "/LS-Debug-1.log"));
  request("verb", debug, R"(,"rows":["LS-Debug-1.log"],"verb":"delete","answers":["yes"])");
  EXPECT_FALSE(zv::path::exists(f_.debug + "/LS-Debug-1.log"));
  reply = request("verb", debug, R"(,"rows":["LS-Debug-2.log","LS-Debug-3.log"],"verb":"delete","answers":["ok"])");
  EXPECT_EQ(promptTexts(reply), (Texts{"Are you sure you wish to delete these log files?"}));
  EXPECT_TRUE(column(request("select", debug)).empty());
}

TEST_F(Commands, ANewListNeedsADomainOfThePostoffice) {
  const std::string lists = listsPath("company");
  Json reply = click(lists, "mnuListAdd", R"("ok")");
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  EXPECT_EQ(promptTexts(reply), (Texts{"You must add a domain to the postoffice before creating a list."}));
  EXPECT_EQ(text(prompt(reply, 0).member("title")), "Warning");
  EXPECT_FALSE(reply.member("sheet"));
  treetest::Builder().domain("company", "example.org");
  reply = click(lists, "mnuListAdd", "");
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  EXPECT_TRUE(promptTexts(reply).empty());
  Texts titles;
  for (const auto& page : at(reply, "sheet.pages").items) titles.push_back(text(page.member("title")));
  EXPECT_EQ(titles, (Texts{"General", "Options", "Header", "Footer"}));
  EXPECT_EQ(text(&at(reply, "sheet.title")), "List");
  // A list's own sheet has its Messages page too.
  reply = request("verb", listsPath("company", {"team"}), R"(,"verb":"properties")");
  titles.clear();
  for (const auto& page : at(reply, "sheet.pages").items) titles.push_back(text(page.member("title")));
  EXPECT_EQ(titles, (Texts{"General", "Options", "Header", "Footer", "Messages"}));
}

class Import : public Commands {
 protected:
  // The import dialog with a file of bytes chosen and the settings answered,
  // left pending before Import.
  Json open(const std::string& bytes, const std::string& settings) {
    const std::string path = treetest::store().root + "/members.txt";
    writeFile(path, bytes);
    return click(listsPath("company", {"team"}), "mnuListImportMembers",
                 R"({"press":"cmdFile"},{"text":)" + quoted(path) + "}" + settings);
  }
  void clear() {
    BoundObject member("ZVAOLS.ListMember", "");
    zv::console::ext::SetMemberQuery(member, "company", "team");
    member.call("RemoveListMember");
  }
};

TEST_F(Import, TypesQualifiersHeadingAndColumn) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string settings;
    Texts columns, preview, added;
    bool rejected;
  };
  const std::vector<Case> cases = {
      {"comma, none, heading, column 1", "Email,Name\r\na@example.net,A\r\n\r\nb@example.net,B\r\n",
       R"(,{"set":{"cboQualifier":"none","chkIgnoreFirst":"1","cboEmail":"Email: 1"}})", {"Email: 1", "Name: 2"},
       {"a@example.net", "b@example.net"}, {"[SMTP:a@example.net]", "[SMTP:b@example.net]"}, false},
      {"no column chosen", "a@example.net,A\r\n", R"(,{"set":{"cboQualifier":"none"}})",
       {"a@example.net: 1", "A: 2"}, {}, {}, true},
      {"quoted, no quote left", "\"Name\",\"a@example.net\"\n\" [SMTP:b@example.net] \",\"B\"\n",
       R"(,{"set":{"cboEmail":"Name: 1"}})", {"Name: 1", "a@example.net: 2"}, {"Name", " [SMTP:b@example.net] "},
       {"[SMTP:b@example.net]"}, true},
      {"tab, quoted, column 2", "\"A\"\t\"a@example.net\"\n",
       R"(,{"set":{"cboFileType":"Tab Delimited","cboEmail":"a@example.net: 2"}})", {"A: 1", "a@example.net: 2"},
       {"a@example.net"}, {"[SMTP:a@example.net]"}, false},
      {"a line without the column", "A,a@example.net\nb@example.net\n",
       R"(,{"set":{"cboQualifier":"none","cboEmail":"a@example.net: 2"}})", {"A: 1", "a@example.net: 2"},
       {"a@example.net"}, {"[SMTP:a@example.net]"}, true},
  };
  for (const Case& c : cases) {
    clear();
    Json reply = open(c.bytes, c.settings);
    ASSERT_TRUE(reply.member("pending")) << c.what << zv::writeJson(reply);
    const Json& form = at(reply, "pending.form");
    Texts columns, preview;
    for (const auto& item : formControl(form, "cboEmail")->member("items")->items) columns.push_back(text(&item));
    for (const auto& row : formControl(form, "lvwResult")->member("rows")->items)
      preview.push_back(text(&at(row, "cells.0")));
    EXPECT_EQ(columns, c.columns) << c.what;
    EXPECT_EQ(preview, c.preview) << c.what;
    reply = console_(R"({"do":"answer","answer":{"press":"cmdImport"},"answers":["ok"]})");
    const Texts notices = c.rejected ? Texts{"", "There were errors importing the list due to invalid email "
                                                 "addresses. Not all addresses could be imported."}
                                     : Texts{""};
    EXPECT_EQ(promptTexts(reply), notices) << c.what;
    EXPECT_EQ(members("company", "team"), c.added) << c.what;
  }
}

TEST_F(Import, AFileOfMoreThanFiftyLinesAndNoFile) {
  std::string bytes;
  for (int i = 1; i <= 60; ++i) bytes += "m" + std::to_string(i) + "@example.net\r\n";
  Json reply = open(bytes, R"(,{"set":{"cboEmail":"m1@example.net: 1"}})");
  EXPECT_EQ(formControl(at(reply, "pending.form"), "lvwResult")->member("rows")->items.size(), 50u);
  console_(R"({"do":"answer","answer":{"press":"cmdImport"}})");
  EXPECT_EQ(members("company", "team").size(), 60u);
  // Without a file the dialog stays open.
  reply = click(listsPath("company", {"team"}), "mnuListImportMembers", R"({"press":"cmdImport"},"ok",{"press":"cmdClose"})");
  EXPECT_EQ(promptTexts(reply), (Texts{"", "Please select a file.", ""}));
  EXPECT_FALSE(reply.member("pending"));
}

}  // namespace
}  // namespace lstest
