// zelvane-admin script over the console: transcripts as administrators run
// them, with prompts answered in the request or afterwards.
#include <gtest/gtest.h>

#include "admin/console/tests/tree/page_test_support.h"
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


TEST_F(Script, AMailboxMadeAndEditedThroughItsSheet) {
  Builder().postoffice("company").domain("company", "example.org");
  const std::string mailboxes = machinePath({"Post Offices", "company", "Mailboxes"});
  consoletest::ScriptProgram program;
  program.request(R"({"do":"select","path":)" + mailboxes + "}");
  Json reply = parsed(program.request(R"({"do":"click","item":"mnuMailboxAdd","path":)" + mailboxes + "}"));
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  const std::string sheet = text(&at(reply, "sheet.id"));
  auto set = [&](const std::string& page, const std::string& control, const std::string& value) {
    return parsed(program.request(R"({"do":"set","sheet":)" + sheet + R"(,"page":")" + page + R"(","control":")" +
                                  control + R"(","value":)" + quoted(value) + "}"));
  };
  set("General", "txtMailbox", "sales");
  set("General", "txtPassword", "s3cret-pw");
  program.request(R"({"do":"page","sheet":)" + sheet + R"(,"page":"Redirection"})");
  set("Redirection", "chkRedirect", "1");
  reply = parsed(program.request(R"({"do":"press","sheet":)" + sheet +
                                 R"(,"page":"Redirection","control":"cmdAdd","answers":[{"set":{"txtAddress":"away@example.net"},"press":"cmdOK"}]})"));
  EXPECT_EQ(itemsOf(reply, "Redirection", "lstRedirections"), std::vector<std::string>{"away@example.net"});
  reply = parsed(program.request(R"({"do":"ok","sheet":)" + sheet + "}"));
  EXPECT_EQ(text(&at(reply, "applied")), "true") << zv::writeJson(reply) << program.output();
  // The list shows the new mailbox; its sheet opens with the marker.
  reply = parsed(program.request(R"({"do":"select","path":)" + mailboxes + "}"));
  EXPECT_EQ(column(reply), std::vector<std::string>{"sales"});
  reply = parsed(program.request(R"({"do":"verb","verb":"properties","path":)" + mailboxes + R"(,"rows":["sales"]})"));
  EXPECT_EQ(valueOf(reply, "General", "txtPassword"), "<password set>");
  reply = parsed(program.request(R"({"do":"page","sheet":)" + text(&at(reply, "sheet.id")) + R"(,"page":"Addresses"})"));
  EXPECT_EQ(itemsOf(reply, "Addresses", "lstMappings"), std::vector<std::string>{});
  EXPECT_EQ(program.finish(), 0);
  EXPECT_EQ(program.output().find("s3cret-pw"), std::string::npos);
  MailboxState state = mailboxRecord("company", "sales");
  EXPECT_EQ(state.redirectStatus, 1);
  EXPECT_EQ(state.redirectAddress, "[SMTP:away@example.net]");
  EXPECT_EQ(loginRecord("sales@company").password, "s3cret-pw");
}

}  // namespace
}  // namespace treetest
