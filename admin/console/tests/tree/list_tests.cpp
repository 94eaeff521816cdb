// The result lists: columns, rows, tags and status texts of each list, the
// mailbox list loaded and virtual with its display methods, and sorting.
#include <gtest/gtest.h>

#include "admin/console/tests/tree/tree_test_support.h"
#include "platform/registry.h"
#include "testsupport/files.h"

namespace treetest {
namespace {

using zv::reg::Hive;

constexpr char kAdministration[] = "SOFTWARE\\Zelvane\\Zelvane\\Administration";

class Lists : public ::testing::Test {
 protected:
  void SetUp() override { freshStore(); }
  static std::string mailboxes(const std::string& postoffice) {
    return machinePath({"Post Offices", postoffice, "Mailboxes"});
  }
  static std::vector<std::string> columnKeys(const Json& reply) {
    std::vector<std::string> out;
    for (const auto& c : at(reply, "view.columns").items) out.push_back(text(c.member("key")) + "=" + text(c.member("text")));
    return out;
  }
  static std::vector<std::string> field(const Json& reply, const char* name) {
    std::vector<std::string> out;
    for (const auto& row : at(reply, "view.rows").items) out.push_back(text(row.member(name)));
    return out;
  }
};

TEST_F(Lists, MailboxesLoadedWithEveryColumn) {
  Builder()
      .postoffice("company")
      .mailbox("company", "sales", 2048)
      .mailbox("company", "zero", 0, 0)
      .mailbox("company", "away", -1, 1, "[SMTP:away@example.org]", 1)
      .mailbox("company", "copy", -1, 1, "[SMTP:copy@example.org]", 2)
      .option("company", "sales", "DisplayName", "Sales Team");
  // Two messages in the Inbox, one in another folder of the mailbox.
  const std::string sales = store().mail + "/company/MAILROOT/sales";
  writeFile(sales + "/Inbox/A1.MAI", std::string(100, 'a'));
  writeFile(sales + "/Inbox/A2.mai", std::string(50, 'b'));
  writeFile(sales + "/Sent Items/S1.MAI", std::string(10, 'c'));
  Console console;
  Json reply = console(R"({"do":"select","path":)" + mailboxes("company") + "}");
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  EXPECT_EQ(columnKeys(reply),
            (std::vector<std::string>{"t1=Mailbox", "n2=Disk Usage (bytes)", "n3=Inbox Messages", "t4=Status",
                                      "n5=Quota", "t6=Friendly Name", "t7=Redirection"}));
  EXPECT_EQ(text(&at(reply, "view.tag")), "mailboxes");
  EXPECT_EQ(text(&at(reply, "view.virtual")), "false");
  EXPECT_EQ(text(&at(reply, "view.status")), "4 mailboxes in postoffice company");
  EXPECT_EQ(column(reply, 0), (std::vector<std::string>{"sales", "zero", "away", "copy"}));
  // Every file of the mailbox's tree counts for the usage; the Inbox's
  // message files for the count.
  std::vector<std::string> usage = column(reply, 1);
  EXPECT_GE(std::stoll(usage[0]), 160);
  EXPECT_EQ(column(reply, 2)[0], "2");
  EXPECT_EQ(column(reply, 3), (std::vector<std::string>{"Enabled", "Disabled", "Enabled", "Enabled"}));
  EXPECT_EQ(column(reply, 4), (std::vector<std::string>{"2048", "0", "Unlimited", "Unlimited"}));
  EXPECT_EQ(column(reply, 5), (std::vector<std::string>{"Sales Team", "", "", ""}));
  // Redirect and redirect-with-copy both show the address.
  EXPECT_EQ(column(reply, 6), (std::vector<std::string>{"", "", "[SMTP:away@example.org]", "[SMTP:copy@example.org]"}));
  EXPECT_EQ(field(reply, "icon"), (std::vector<std::string>{"18", "19", "18", "18"}));
  EXPECT_EQ(field(reply, "tag"), (std::vector<std::string>(4, "company")));
  EXPECT_EQ(text(&at(reply, "view.description")), "4 object(s)");
}

TEST_F(Lists, DisplayMethodsOfTheSizeColumns) {
  Builder().postoffice("company").mailbox("company", "sales");
  const std::string inbox = store().mail + "/company/MAILROOT/sales/Inbox";
  writeFile(inbox + "/A1.MAI", std::string(2048, 'a'));
  struct Case {
    int method;
    std::string usage, count;
  };
  // Method 1 counts the folders' size caches (made by the scan, 2 KB here).
  for (const Case& c : std::vector<Case>{{1, "2048", "-"}, {2, "-", "-"}, {3, "", ""}}) {
    zv::reg::setDword(Hive::LocalMachine, kAdministration, "Mailbox display method", static_cast<uint32_t>(c.method));
    Console console;
    Json reply = console(R"({"do":"select","path":)" + mailboxes("company") + "}");
    EXPECT_EQ(column(reply, 1), std::vector<std::string>{c.usage}) << c.method;
    EXPECT_EQ(column(reply, 2), std::vector<std::string>{c.count}) << c.method;
  }
  EXPECT_TRUE(testsupport::Exists(inbox + "/_DIRSIZE.TMP"));
}

TEST_F(Lists, VirtualAboveTheLimitWithPagesOfRows) {
  zv::reg::setDword(Hive::LocalMachine, kAdministration, "Virtual List Limit", 3);
  Builder b;
  b.postoffice("three").postoffice("four");
  for (const char* name : {"a1", "a2", "a3"}) b.mailbox("three", name);
  b.mailbox("four", "b1").mailbox("four", "b2", 10, 0).mailbox("four", "b3", -1, 1, "[SMTP:copy@example.org]", 2);
  b.mailbox("four", "b4");
  Console console;
  // At the limit the list is loaded.
  Json reply = console(R"({"do":"select","path":)" + mailboxes("three") + "}");
  EXPECT_EQ(text(&at(reply, "view.virtual")), "false");
  EXPECT_EQ(column(reply), (std::vector<std::string>{"a1", "a2", "a3"}));
  // One above, virtual: the rows asked for, filled from the store by position.
  reply = console(R"({"do":"select","path":)" + mailboxes("four") + R"(,"first":2,"count":2})");
  EXPECT_EQ(text(&at(reply, "view.virtual")), "true");
  EXPECT_EQ(text(&at(reply, "view.count")), "4");
  EXPECT_EQ(text(&at(reply, "view.status")), "4 mailboxes in postoffice four");
  EXPECT_EQ(column(reply), (std::vector<std::string>{"b2", "b3"}));
  EXPECT_EQ(column(reply, 3), (std::vector<std::string>{"Disabled", "Enabled"}));
  EXPECT_EQ(column(reply, 4), (std::vector<std::string>{"10", "Unlimited"}));
  // The redirection with a kept copy shows as in the loaded list.
  EXPECT_EQ(column(reply, 6), (std::vector<std::string>{"", "[SMTP:copy@example.org]"}));
  EXPECT_EQ(field(reply, "key"), (std::vector<std::string>{"b2", "b3"}));
  EXPECT_EQ(field(reply, "icon"), (std::vector<std::string>{"19", "18"}));
  EXPECT_EQ(text(&at(reply, "view.description")), "4 object(s)");
  // Rows of another postoffice's virtual list after this one's.
  b.mailbox("three", "a4");
  reply = console(R"({"do":"select","path":)" + mailboxes("three") + R"(,"first":4,"count":1})");
  EXPECT_EQ(column(reply), (std::vector<std::string>{"a4"}));
  reply = console(R"({"do":"select","path":)" + mailboxes("four") + R"(,"first":1,"count":4})");
  EXPECT_EQ(column(reply), (std::vector<std::string>{"b1", "b2", "b3", "b4"}));
}

TEST_F(Lists, ARowWhoseNameIsNoFolderNameIsListedAndNamedBesideTheOthers) {
  Builder().postoffice("company");
  // An edited table: rows whose names no folder can have, between good ones.
  writeFile(store().config + "/POSTOFFICES/company/MAILBOX.TAB",
            "sales\t1\t2048\t0\t\r\n"
            "..\t1\t-1\t0\t\r\n"
            "a/b\t0\t10\t0\t\r\n"
            "tab\x01name\t1\t-1\t0\t\r\n"
            "zero\t0\t0\t0\t\r\n");
  writeFile(store().mail + "/company/MAILROOT/sales/Inbox/A1.MAI", std::string(100, 'a'));
  const std::vector<std::string> names = {"sales", "..", "a/b", "tab\x01name", "zero"};
  const std::string bad = "The name is not valid for a folder.";
  for (int limit : {0, 2}) {
    SCOPED_TRACE(limit ? "virtual" : "loaded");
    if (limit) zv::reg::setDword(Hive::LocalMachine, kAdministration, "Virtual List Limit", limit);
    Console console;
    Json reply = console(R"({"do":"select","path":)" + mailboxes("company") + R"(,"first":1,"count":5})");
    ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
    EXPECT_EQ(at(reply, "pending").kind, Json::Kind::Null) << zv::writeJson(reply);
    EXPECT_TRUE(promptTexts(reply).empty());
    EXPECT_EQ(text(&at(reply, "view.virtual")), limit ? "true" : "false");
    EXPECT_EQ(field(reply, "key"), names);
    std::vector<std::string> usage = column(reply, 1);
    ASSERT_EQ(usage.size(), 5u);
    EXPECT_GE(std::stoll(usage[0]), 100);
    EXPECT_EQ(std::vector<std::string>(usage.begin() + 1, usage.end()),
              (std::vector<std::string>{bad, bad, bad, "0"}));
    EXPECT_EQ(column(reply, 2), (std::vector<std::string>{"1", "-", "-", "-", "0"}));
    EXPECT_EQ(column(reply, 3), (std::vector<std::string>{"Enabled", "Enabled", "Disabled", "Enabled", "Disabled"}));
    EXPECT_EQ(column(reply, 4), (std::vector<std::string>{"2048", "Unlimited", "10", "Unlimited", "0"}));
  }
}

TEST_F(Lists, VirtualRowsOfTwoPostofficesServedByTurns) {
  zv::reg::setDword(Hive::LocalMachine, kAdministration, "Virtual List Limit", 1);
  Builder().postoffice("one").mailbox("one", "x1").mailbox("one", "x2").postoffice("two").mailbox("two", "y1").mailbox(
      "two", "y2");
  Console console;
  ASSERT_TRUE(ok(console(R"({"do":"select","path":)" + mailboxes("one") + R"(,"count":0})")));
  ASSERT_TRUE(ok(console(R"({"do":"select","path":)" + mailboxes("two") + R"(,"count":0})")));
  // A row of the first list asked for after the second was made: the
  // cursor starts again for its postoffice.
  Json reply;
  std::vector<std::string> first, second;
  console.session().host().inspect([&](zv::console::Console& c) {
    auto& one = c.Resolve({"Zelvane Management", "Duzozuvez Uvezadi", "Post Offices", "one", "Mailboxes"});
    auto& two = c.Resolve({"Zelvane Management", "Duzozuvez Uvezadi", "Post Offices", "two", "Mailboxes"});
    first.push_back(c.VirtualRow(*one.resultView(), 2, false)->key());
    second.push_back(c.VirtualRow(*two.resultView(), 1, false)->key());
    first.push_back(c.VirtualRow(*one.resultView(), 1, false)->key());
    second.push_back(c.VirtualRow(*two.resultView(), 2, true)->data.GetData("POSITION_DETAIL"));
  });
  EXPECT_EQ(first, (std::vector<std::string>{"x2", "x1"}));
  EXPECT_EQ(second, (std::vector<std::string>{"y1", "two\ty2\t"}));
}

TEST_F(Lists, SortingByEachKindOfColumn) {
  Builder()
      .postoffice("company")
      .mailbox("company", "bob", 100)
      .mailbox("company", "Alice", -1)
      .mailbox("company", "carol", 20)
      .mailbox("company", "dave", 3);
  Console console;
  auto sorted = [&](const std::string& column, bool descending, size_t cell) {
    Json reply = console(R"({"do":"select","path":)" + mailboxes("company") + R"(,"sort":{"column":)" + quoted(column) +
                         R"(,"descending":)" + (descending ? "true" : "false") + "}}");
    return treetest::column(reply, cell);
  };
  // Numbers in numeric order, then the texts; text without regard to case.
  EXPECT_EQ(sorted("Quota", false, 4), (std::vector<std::string>{"3", "20", "100", "Unlimited"}));
  EXPECT_EQ(sorted("Quota", true, 4), (std::vector<std::string>{"Unlimited", "100", "20", "3"}));
  EXPECT_EQ(sorted("Mailbox", false, 0), (std::vector<std::string>{"Alice", "bob", "carol", "dave"}));

  // Dates first in their order, then the rest; sizes as numbers.
  const std::string bad = store().badMail;
  queueItem(bad, "OLD.MAI", "Status=Failed\r\n", "x");
  queueItem(bad, "NEW.MAI", "Status=Failed\r\n", "xxxxxxxxxx");
  queueItem(bad, "MID.MAI", "Status=Failed\r\n", "xxxxx");
  ASSERT_TRUE(testsupport::SetAge(bad + "/OLD.MAI", 3 * 86400));
  ASSERT_TRUE(testsupport::SetAge(bad + "/MID.MAI", 86400));
  Json reply = console(R"({"do":"select","path":)" + machinePath({"Bad Mail"}) +
                       R"(,"sort":{"column":"Date","descending":false}})");
  EXPECT_EQ(column(reply), (std::vector<std::string>{"OLD.MAI", "MID.MAI", "NEW.MAI"}));
  reply = console(R"({"do":"select","path":)" + machinePath({"Bad Mail"}) +
                  R"(,"sort":{"column":"Size","descending":true}})");
  EXPECT_EQ(column(reply), (std::vector<std::string>{"NEW.MAI", "MID.MAI", "OLD.MAI"}));
}

TEST_F(Lists, DomainsGroupMembersAndDirectory) {
  Builder()
      .postoffice("company")
      .domain("company", "example.org")
      .domain("company", "old.example.org", 0)
      .group("company", "staff")
      .group("company", "empty")
      .member("company", "staff", "[SMTP:ann@example.org]")
      .member("company", "staff", "[SF:company/sales]")
      .directory("company", "Ann Example", "[SMTP:ann@example.org]")
      .directory("company", "Bob Example", "[SMTP:bob@example.org]")
      .directory("company", "Bob Again", "[SMTP:bob@example.org]");
  Console console;
  Json reply = console(R"({"do":"select","path":)" + machinePath({"Post Offices", "company", "Domains"}) + "}");
  EXPECT_EQ(text(&at(reply, "view.tag")), "domains");
  EXPECT_EQ(column(reply, 0), (std::vector<std::string>{"example.org", "old.example.org"}));
  EXPECT_EQ(column(reply, 1), (std::vector<std::string>{"Enabled", "Disabled"}));
  EXPECT_EQ(field(reply, "icon"), (std::vector<std::string>{"4", "5"}));
  EXPECT_EQ(field(reply, "tag"), (std::vector<std::string>{"company", "company"}));
  EXPECT_EQ(text(&at(reply, "view.status")), "2 domains in postoffice company");

  reply = console(R"({"do":"select","path":)" + machinePath({"Post Offices", "company", "Groups", "staff"}) + "}");
  EXPECT_EQ(text(&at(reply, "view.tag")), "groupmembers");
  EXPECT_EQ(column(reply), (std::vector<std::string>{"[SMTP:ann@example.org]", "[SF:company/sales]"}));
  EXPECT_EQ(text(&at(reply, "view.rows.0.tag")), "groupmember\tstaff\tcompany");
  EXPECT_EQ(text(&at(reply, "view.status")), "2 group members in group staff");
  reply = console(R"({"do":"select","path":)" + machinePath({"Post Offices", "company", "Groups", "empty"}) + "}");
  EXPECT_EQ(column(reply), std::vector<std::string>{});
  EXPECT_EQ(text(&at(reply, "view.tag")), "groupmembers");
  EXPECT_EQ(text(&at(reply, "view.status")), "0 group members in group empty");

  reply = console(R"({"do":"select","answers":["ok"],"path":)" + machinePath({"Post Offices", "company", "Directory"}) +
                  "}");
  EXPECT_EQ(text(&at(reply, "view.tag")), "directorymembers");
  EXPECT_EQ(column(reply, 0), (std::vector<std::string>{"Ann Example", "Bob Example"}));
  EXPECT_EQ(column(reply, 1), (std::vector<std::string>{"[SMTP:ann@example.org]", "[SMTP:bob@example.org]"}));
  EXPECT_EQ(text(&at(reply, "view.rows.0.tag")),
            "directorymember\tcompany\tAnn Example\t[SMTP:ann@example.org]");
  EXPECT_EQ(promptTexts(reply), (std::vector<std::string>{"Directory entry [SMTP:bob@example.org] seems to be a "
                                                          "duplicate in your directory so this has been ignored."}));
}

TEST_F(Lists, EmptyListsKeepTheirDesignTags) {
  Builder().postoffice("company");
  Console console;
  Json reply = console(R"({"do":"select","path":)" + machinePath({"Post Offices", "company", "Domains"}) + "}");
  EXPECT_EQ(text(&at(reply, "view.tag")), "domains");
  EXPECT_EQ(text(&at(reply, "view.status")), "0 domains in postoffice company");
  reply = console(R"({"do":"select","path":)" + machinePath({"Post Offices", "company", "Directory"}) + "}");
  EXPECT_EQ(text(&at(reply, "view.tag")), "");
  EXPECT_EQ(column(reply), std::vector<std::string>{});
  reply = console(R"({"do":"select","path":)" + mailboxes("company") + "}");
  EXPECT_EQ(text(&at(reply, "view.status")), "0 mailboxes in postoffice company");
}

TEST_F(Lists, BadMailQuarantineAndDebugLogs) {
  queueItem(store().badMail, "B1.MAI", "Status=Failed\r\n", "0123456789");
  queueItem(store().badMail, "B2.MAI", "Status=Failed\r\n", nullptr);
  queueItem(store().quarantine, "Q1.MAI", "Status=Quarantined\r\n", "abc");
  writeFile(store().debugLogs + "/admin-1.log", "12345");
  writeFile(store().debugLogs + "/with blank.log", "1");
  Console console;
  Json reply = console(R"({"do":"select","path":)" + machinePath({"Bad Mail"}) + "}");
  EXPECT_EQ(text(&at(reply, "view.tag")), "queueitems");
  EXPECT_EQ(text(&at(reply, "view.multiSelect")), "true");
  EXPECT_EQ(columnKeys(reply), (std::vector<std::string>{"t1=Filename", "n2=Size", "d3=Date"}));
  // The messages folder is no row; a missing message counts 0.
  EXPECT_EQ(column(reply), (std::vector<std::string>{"B1.MAI", "B2.MAI"}));
  EXPECT_EQ(column(reply, 1), (std::vector<std::string>{"10", "0"}));
  EXPECT_EQ(column(reply, 2)[0].size(), 19u);
  EXPECT_EQ(field(reply, "tag")[0], store().badMail + "/B1.MAI");
  EXPECT_EQ(field(reply, "icon")[0], "1");
  reply = console(R"({"do":"select","path":)" + machinePath({"Quarantine"}) + "}");
  EXPECT_EQ(column(reply), (std::vector<std::string>{"Q1.MAI"}));
  EXPECT_EQ(column(reply, 1), (std::vector<std::string>{"3"}));
  reply = console(R"({"do":"select","path":)" +
                  path({"Servers", "localhost", "Services", "Management", "Logs", "Debug"}) + "}");
  EXPECT_EQ(text(&at(reply, "view.tag")), "logitems");
  EXPECT_EQ(column(reply), (std::vector<std::string>{"admin-1.log", "with blank.log"}));
  EXPECT_EQ(column(reply, 1), (std::vector<std::string>{"5", "1"}));
  EXPECT_EQ(field(reply, "icon")[0], "16");

  // A missing folder: the message names it on its second line.
  testsupport::RemoveTree(store().badMail);
  reply = console(R"({"do":"select","answers":["ok"],"path":)" + machinePath({"Bad Mail"}) + "}");
  EXPECT_EQ(promptTexts(reply), std::vector<std::string>{"Could not find path:\r\n" + store().badMail});
  EXPECT_EQ(text(&at(reply, "view.tag")), "queueitems");
  EXPECT_EQ(column(reply), std::vector<std::string>{});
}

TEST_F(Lists, ServicesOfThisMachineFromTheRegistry) {
  const std::string agents = "SOFTWARE\\Zelvane\\Zelvane\\Agents";
  zv::reg::setString(Hive::LocalMachine, agents + "\\Without", "Description", "no service name");
  Console console;
  Json reply = console(R"({"do":"select","path":)" + path({"Servers", "localhost", "System", "Services"}) + "}");
  EXPECT_EQ(text(&at(reply, "view.tag")), "services");
  EXPECT_EQ(columnKeys(reply), (std::vector<std::string>{"t1=Service", "t2=Status"}));
  // Every listed service has a ServiceName below one of the four keys.
  std::vector<std::string> keys = field(reply, "key");
  std::vector<std::string> registered;
  for (const char* area : {"Agents", "Connectors", "Providers", "Services"})
    for (const auto& sub : zv::reg::subkeys(Hive::LocalMachine, "SOFTWARE\\Zelvane\\Zelvane\\" + std::string(area)))
      if (auto name = zv::reg::getString(Hive::LocalMachine,
                                         "SOFTWARE\\Zelvane\\Zelvane\\" + std::string(area) + "\\" + sub, "ServiceName");
          name && !name->empty())
        registered.push_back(*name);
  EXPECT_EQ(keys, registered);
  for (size_t i = 0; i < keys.size(); ++i) {
    const std::string tag = text(&at(reply, "view.rows." + std::to_string(i) + ".tag"));
    const std::string state = column(reply, 1)[i];
    EXPECT_EQ(tag, state == "Running" ? "running" : "stopped") << keys[i];
  }
  zv::reg::deleteKey(Hive::LocalMachine, agents + "\\Without");
}

}  // namespace
}  // namespace treetest
