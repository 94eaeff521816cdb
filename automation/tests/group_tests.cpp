// The group and group member classes: the edit copy-back over the probe
// front, which changes what it receives in a predictable way, the cut of a
// long address, and the groups of a real postoffice on the tab-delimited
// backend.
#include <string>

#include <gtest/gtest.h>

#include "automation/tests/script_host.h"
#include "automation/tests/tab_backends.h"

namespace automationtest {
namespace {

using zv::automation::Json;

std::string onlyExport(const std::string& log) {
  auto lines = probeLines(log);
  EXPECT_EQ(lines.size(), 1u);
  return lines.empty() ? std::string() : lines[0].substr(0, lines[0].find(' '));
}

TEST(GroupProbe, EditCopyBackTakesTheNewTextsAndTheMatchedStatus) {
  // The probe answers 0 for an address starting with "none".
  for (const char* address : {"team@x", "none@x"}) {
    SCOPED_TRACE(address);
    useApplicationDirectory(ZV_AUTOMATION_PROBE_DIR);
    std::string log = freshProbeLog();
    ScriptHost host(Environment{{"AUTOMATION_PROBE_LOG", log}});
    int64_t group = host.create("ZVAOPO.Group");
    host.put(group, "RecipientAddress", jsonText(address));
    host.put(group, "Postoffice", jsonText("Sales"));
    host.put(group, "GroupName", jsonText("team"));
    host.put(group, "GroupFile", jsonText("team.grp"));
    host.put(group, "GroupStatus", "1");
    Json reply = host.call(group, "EditGroup", "[\"crew@x\",\"sales2\",\"crew\",\"crew.grp\",0]");
    EXPECT_EQ(resultNumber(reply), std::string(address) == "team@x" ? 1 : 0);
    EXPECT_EQ(onlyExport(log), "GroupEdit");
    // The probe upper-cases both records and raises the new values' integers by 2000.
    EXPECT_EQ(resultText(host.get(group, "RecipientAddress")), "CREW@X");
    EXPECT_EQ(resultText(host.get(group, "Postoffice")), "SALES2");
    EXPECT_EQ(resultText(host.get(group, "GroupName")), "CREW");
    EXPECT_EQ(resultText(host.get(group, "GroupFile")), "CREW.GRP");
    EXPECT_EQ(resultNumber(host.get(group, "GroupStatus")), 1001);

    log = freshProbeLog();
    ScriptHost memberHost(Environment{{"AUTOMATION_PROBE_LOG", log}});
    int64_t member = memberHost.create("ZVAOPO.GroupMember");
    memberHost.put(member, "Address", jsonText(std::string(address) == "team@x" ? "anna@x" : "none@x"));
    memberHost.put(member, "Postoffice", jsonText("Sales"));
    memberHost.put(member, "Mailbox", jsonText("team"));
    reply = memberHost.call(member, "EditGroupMember", "[\"bert@x\",\"sales2\",\"crew\"]");
    EXPECT_EQ(resultNumber(reply), std::string(address) == "team@x" ? 1 : 0);
    EXPECT_EQ(onlyExport(log), "GroupMemberEdit");
    EXPECT_EQ(resultText(memberHost.get(member, "Address")), "BERT@X");
    EXPECT_EQ(resultText(memberHost.get(member, "Postoffice")), "SALES2");
    EXPECT_EQ(resultText(memberHost.get(member, "Mailbox")), "CREW");
  }
}

TEST(GroupProbe, TextsAreCutAtTheFieldWidthLessOne) {
  struct Case {
    size_t length;
    size_t sent;
  };
  for (const Case& c : {Case{1022, 1022}, Case{1023, 1023}, Case{1024, 1023}, Case{1500, 1023}}) {
    SCOPED_TRACE(c.length);
    useApplicationDirectory(ZV_AUTOMATION_PROBE_DIR);
    std::string log = freshProbeLog();
    ScriptHost host(Environment{{"AUTOMATION_PROBE_LOG", log}});
    int64_t group = host.create("ZVAOPO.Group");
    host.put(group, "RecipientAddress", jsonText(std::string(c.length, 'a')));
    EXPECT_EQ(resultNumber(host.call(group, "GetGroup")), 1);
    EXPECT_EQ(resultText(host.get(group, "RecipientAddress")), std::string(c.sent, 'A'));
    auto lines = probeLines(log);
    ASSERT_EQ(lines.size(), 1u);
    std::string bytes = lines[0].substr(lines[0].rfind(' ') + 1);
    // c.sent "a" (61), then the NUL and blanks up to 1024.
    std::string expected;
    for (size_t i = 0; i < c.sent; ++i) expected += "61";
    expected += "00";
    for (size_t i = c.sent + 1; i < 1024; ++i) expected += "20";
    EXPECT_EQ(bytes.substr(0, 2048), expected);
  }
}

TEST(GroupTab, GroupsAndMembersOfAPostofficeAreEditedInPlace) {
  TabBackends setup;
  ScriptHost& host = setup.host();
  int64_t postoffice = host.create("ZVAOPO.Postoffice");
  host.put(postoffice, "Name", jsonText("Sales"));
  host.put(postoffice, "Status", "1");
  host.put(postoffice, "Account", jsonText("Sales"));
  ASSERT_EQ(resultNumber(host.call(postoffice, "AddPostoffice")), 1);

  int64_t group = host.create("ZVAOPO.Group");
  host.put(group, "RecipientAddress", jsonText("team@sales.example"));
  host.put(group, "Postoffice", jsonText("Sales"));
  host.put(group, "GroupName", jsonText("team"));
  host.put(group, "GroupFile", jsonText("team"));
  host.put(group, "GroupStatus", "1");
  ASSERT_EQ(resultNumber(host.call(group, "AddGroup")), 1);

  int64_t member = host.create("ZVAOPO.GroupMember");
  host.put(member, "Address", jsonText("anna@sales.example"));
  host.put(member, "Postoffice", jsonText("Sales"));
  host.put(member, "Mailbox", jsonText("team"));
  ASSERT_EQ(resultNumber(host.call(member, "AddGroupMember")), 1);
  EXPECT_EQ(resultNumber(host.call(member, "EditGroupMember", "[\"bert@sales.example\",\"Sales\",\"team\"]")), 1);
  EXPECT_EQ(resultText(host.get(member, "Address")), "bert@sales.example");
  host.put(member, "Address", jsonText(""));
  ASSERT_EQ(resultNumber(host.call(member, "FindFirstGroupMember")), 1);
  EXPECT_EQ(resultText(host.get(member, "Address")), "bert@sales.example");
  EXPECT_EQ(resultNumber(host.call(member, "FindNextGroupMember")), 0);

  // Renamed and switched off: the object keeps the status it matched.
  EXPECT_EQ(resultNumber(host.call(group, "EditGroup", "[\"crew@sales.example\",\"Sales\",\"crew\",\"team\",0]")), 1);
  EXPECT_EQ(resultText(host.get(group, "GroupName")), "crew");
  EXPECT_EQ(resultNumber(host.get(group, "GroupStatus")), 1);
  int64_t reader = host.create("ZVAOPO.Group");
  host.put(reader, "Postoffice", jsonText("Sales"));
  host.put(reader, "GroupName", jsonText("crew"));
  host.put(reader, "GroupStatus", "-1");
  ASSERT_EQ(resultNumber(host.call(reader, "GetGroup")), 1);
  EXPECT_EQ(resultText(host.get(reader, "RecipientAddress")), "crew@sales.example");
  EXPECT_EQ(resultNumber(host.get(reader, "GroupStatus")), 0);
}

}  // namespace
}  // namespace automationtest
