// zelvane-admin script over the console: transcripts as administrators run
// them, with prompts answered in the request or afterwards.
#include <gtest/gtest.h>

#include "admin/console/tests/tree/tree_test_support.h"
#include "testsupport/files.h"

namespace treetest {
namespace {

class Script : public ::testing::Test {
 protected:
  void SetUp() override { freshStore(); }
  static Json parsed(const std::string& line) {
    auto reply = zv::parseJson(line);
    EXPECT_TRUE(reply) << line;
    return reply ? *reply : Json();
  }
};

TEST_F(Script, WalkTheTreeAndReadTheLists) {
  Builder().postoffice("company").mailbox("company", "sales", 100).domain("company", "example.org");
  auto run = consoletest::runScript(
      R"({"do":"select","path":)" + machinePath({"Post Offices"}) + "}\n" +
      R"({"do":"select","path":)" + machinePath({"Post Offices", "company", "Mailboxes"}) + "}\n" +
      R"({"do":"select","path":)" + machinePath({"Post Offices", "company", "Domains"}) + "}\n" +
      R"({"do":"menu","path":)" + machinePath({"Post Offices", "company", "Mailboxes"}) + R"(,"rows":["sales"]})" + "\n" +
      R"({"do":"tree"})" + "\n");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  ASSERT_EQ(run.replies.size(), 5u) << run.output;
  EXPECT_EQ(column(parsed(run.replies[0])), (std::vector<std::string>{"company"}));
  Json mailboxes = parsed(run.replies[1]);
  EXPECT_EQ(column(mailboxes), (std::vector<std::string>{"sales"}));
  EXPECT_EQ(text(&at(mailboxes, "view.status")), "1 mailboxes in postoffice company");
  EXPECT_EQ(column(parsed(run.replies[2])), (std::vector<std::string>{"example.org"}));
  EXPECT_EQ(menuStates(parsed(run.replies[3])),
            (std::vector<std::string>{"mnuMailboxDisable", "mnuMailboxEnable:inactive", "mnuMailboxSendMessage"}));
  EXPECT_TRUE(ok(parsed(run.replies[4])));
}

TEST_F(Script, ADeleteAnsweredAfterItsReply) {
  queueItem(store().badMail, "B1.MAI", "Status=Failed\r\n", "message");
  consoletest::ScriptProgram program;
  const std::string bad = machinePath({"Bad Mail"});
  Json reply = parsed(program.request(R"({"do":"select","path":)" + bad + "}"));
  EXPECT_EQ(column(reply), (std::vector<std::string>{"B1.MAI"}));
  reply = parsed(program.request(R"({"do":"verb","verb":"delete","path":)" + bad + R"(,"rows":["B1.MAI"]})"));
  EXPECT_EQ(text(&at(reply, "pending.text")), "Are you sure you want to delete this bad mail?");
  EXPECT_EQ(text(&at(reply, "pending.buttons")), "yesno");
  EXPECT_TRUE(testsupport::Exists(store().badMail + "/B1.MAI"));
  reply = parsed(program.request(R"({"do":"answer","answer":"yes"})"));
  EXPECT_TRUE(ok(reply));
  EXPECT_FALSE(testsupport::Exists(store().badMail + "/B1.MAI"));
  EXPECT_FALSE(testsupport::Exists(store().badMail + "/messages/B1.MAI"));
  reply = parsed(program.request(R"({"do":"select","path":)" + bad + "}"));
  EXPECT_EQ(column(reply), std::vector<std::string>{});
  EXPECT_EQ(program.finish(), 0);
}

}  // namespace
}  // namespace treetest
