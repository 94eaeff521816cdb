// zelvane-admin script as its users run it: request lines in, reply lines
// out, over standard input or a file.
#include <gtest/gtest.h>

#include "platform/console/tests/console_test_support.h"

namespace {

using consoletest::at;
using consoletest::ok;
using consoletest::text;
using zv::Json;

// Drives the admin program's script mode as a child process and checks its replies by dotted path
// into the parsed JSON. SetUp rebuilds the installation before each test, so a test may delete
// mailboxes or add post offices without affecting the next. Input known up front goes through
// runScript; a conversation whose later requests need earlier replies goes through ScriptProgram.
class ConsoleScript : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(consoletest::resetInstallation({}, &why)) << why;
  }
};

// A line that does not parse is recorded as a failure and gives an empty value, so the caller's
// own checks still run.
Json parsed(const std::string& line) {
  auto reply = zv::parseJson(line);
  EXPECT_TRUE(reply) << line;
  return reply ? *reply : Json();
}

std::vector<std::string> firstCells(const Json& reply) {
  std::vector<std::string> out;
  for (const auto& row : at(reply, "view.rows").items) out.push_back(text(&row.member("cells")->items.at(0)));
  return out;
}

// The README's example, line for line.
TEST_F(ConsoleScript, ListCreateThroughTheDialogAndListAgain) {
  auto run = consoletest::runScript(
      R"({"do":"select","path":["Zelvane Management","Duzozuvez Uvezadi","Post Offices"]})" "\n"
      R"({"do":"task","path":["Zelvane Management","Duzozuvez Uvezadi"],"task":"createpostoffice","answers":[{"set":{"txtPostOffice":"company2","txtPassword":"s3cret-pw","txtConfirmPassword":"s3cret-pw"},"press":"cmdOK"}]})" "\n"
      R"({"do":"select","path":["Zelvane Management","Duzozuvez Uvezadi","Post Offices"]})" "\n");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  ASSERT_EQ(run.replies.size(), 3u) << run.output;
  EXPECT_EQ(firstCells(parsed(run.replies[0])), (std::vector<std::string>{"Main", "company"}));
  Json created = parsed(run.replies[1]);
  EXPECT_TRUE(ok(created)) << run.replies[1];
  EXPECT_EQ(text(&at(created, "prompts.0.kind")), "form");
  EXPECT_EQ(firstCells(parsed(run.replies[2])), (std::vector<std::string>{"Main", "company", "company2"}));
  // The password travelled in the request, so finding it here would mean that a reply echoes the
  // submitted form.
  EXPECT_EQ(run.output.find("s3cret-pw"), std::string::npos);
}

TEST_F(ConsoleScript, PendingPromptOverStandardInput) {
  consoletest::ScriptProgram program;
  const std::string mailboxes = R"(["Zelvane Management","Duzozuvez Uvezadi","Post Offices","Main","Mailboxes"])";
  Json reply = parsed(program.request(R"({"do":"verb","path":)" + mailboxes + R"(,"rows":["bob"],"verb":"properties"})"));
  ASSERT_TRUE(ok(reply));
  std::string sheet = text(&at(reply, "sheet.id"));
  // Bob's sheet is still open while alice is deleted, which sets up the check on the sheet further
  // down.
  reply = parsed(program.request(R"({"do":"verb","path":)" + mailboxes + R"(,"rows":["alice"],"verb":"delete"})"));
  EXPECT_EQ(text(&at(reply, "pending.text")),
            "Are you sure you wish to delete the mailbox? All messages for this mailbox will be deleted.");
  reply = parsed(program.request(R"({"do":"answer","answer":"yes"})"));
  EXPECT_TRUE(ok(reply));
  reply = parsed(program.request(R"({"do":"select","path":)" + mailboxes + "}"));
  EXPECT_EQ(firstCells(reply), (std::vector<std::string>{"postmaster", "bob"}));
  // The sheet opened before stays open across the other requests.
  reply = parsed(program.request(R"({"do":"page","sheet":)" + sheet + R"(,"page":"Addresses"})"));
  EXPECT_TRUE(ok(reply));
  // This prompt is left waiting on purpose: finish() closes the input, and the next process must
  // still find bob in the store.
  reply = parsed(program.request(R"({"do":"verb","path":)" + mailboxes + R"(,"rows":["bob"],"verb":"delete"})"));
  EXPECT_TRUE(reply.member("pending"));
  EXPECT_EQ(program.finish(), 0);
  // The end of the input closed the waiting prompt with No.
  auto run = consoletest::runScript(R"({"do":"select","path":)" + mailboxes + "}\n");
  EXPECT_EQ(firstCells(parsed(run.replies.at(0))), (std::vector<std::string>{"postmaster", "bob"}));
  // This is the password the seed stores for bob, whose property sheet was opened above.
  EXPECT_EQ(program.output().find("stored-bob-secret"), std::string::npos);
}

TEST_F(ConsoleScript, BadLinesAndUnknownRequests) {
  auto run = consoletest::runScript(
      "{\"do\":\"fly\"}\n"
      "\n"
      "{\"do\":\"tree\"}\n");
  EXPECT_EQ(run.exitCode, 1);
  // Three lines give two replies: the blank line is skipped, and the refused request does not stop
  // the one after it.
  ASSERT_EQ(run.replies.size(), 2u) << run.output;
  EXPECT_EQ(text(&at(parsed(run.replies[0]), "error")), "unknown do \"fly\"");
  EXPECT_TRUE(ok(parsed(run.replies[1])));

  run = consoletest::runScript(
      "{\"do\":\"tree\"}\n"
      "{\"do\":\"tree\"\n"
      "{\"do\":\"tree\"}\n");
  EXPECT_EQ(run.exitCode, 1);
  // Malformed JSON ends the run, so the third line gets no reply, unlike after an unknown "do".
  ASSERT_EQ(run.replies.size(), 2u) << run.output;
  Json bad = parsed(run.replies[1]);
  EXPECT_FALSE(ok(bad));
  // rfind with position 0 tests for a prefix, leaving the parser's own detail after it open.
  EXPECT_EQ(text(bad.member("error")).rfind("the request line is not JSON: ", 0), 0u) << run.replies[1];

  // A carriage return before the newline must not spoil the request.
  run = consoletest::runScript("{\"do\":\"tree\"}\r\n");
  EXPECT_EQ(run.exitCode, 0);
  ASSERT_EQ(run.replies.size(), 1u);
}

}  // namespace
