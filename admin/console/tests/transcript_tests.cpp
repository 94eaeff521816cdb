// zelvane-admin script over the test installation with a console library
// whose taskpad calls the operations: the requests a front end sends, the
// prompts the operations raise and the answers they take, and what is then
// in the stores.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "admin/console/bound_object.h"
#include "admin/console/tests/console_test_home.h"
#include "platform/console/snapin_catalog.h"
#include "platform/json_text.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "testsupport/files.h"
#include "testsupport/processes.h"

namespace consoletest {
namespace {

using zv::Json;

std::string text(const Json* value) { return value && value->kind == Json::Kind::String ? value->text : ""; }

// Runs the requests (one a line) and returns the replies, parsed.
std::vector<Json> runScript(const std::vector<std::string>& requests) {
  const std::string input = home() + "/transcript.jsonl";
  std::string lines;
  for (const std::string& r : requests) lines += r + "\n";
  testsupport::WriteBytes(input, lines);
  testsupport::ProgramResult run =
      testsupport::RunProgram({CONSOLE_ADMIN_PROGRAM, "script", input}, home() + "/transcript.out", 60000);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  std::vector<Json> replies;
  size_t start = 0;
  while (start < run.output.size()) {
    size_t end = run.output.find('\n', start);
    std::string line = run.output.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty() && line[0] == '{') {
      std::optional<Json> reply = zv::parseJson(line);
      EXPECT_TRUE(reply.has_value()) << line;
      if (reply) replies.push_back(std::move(*reply));
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  EXPECT_EQ(replies.size(), requests.size()) << run.output;
  return replies;
}

// The prompts of a reply as "kind|title|text|answer" lines.
std::vector<std::string> promptsOf(const Json& reply) {
  std::vector<std::string> out;
  if (const Json* prompts = reply.member("prompts"))
    for (const Json& p : prompts->items) {
      const Json* answer = p.member("answer");
      std::string answered = answer && answer->kind == Json::Kind::String ? answer->text : "";
      out.push_back(text(p.member("kind")) + "|" + text(p.member("title")) + "|" + text(p.member("text")) + "|" +
                    answered);
    }
  return out;
}

bool ok(const Json& reply) {
  const Json* value = reply.member("ok");
  return value && value->kind == Json::Kind::Boolean && value->boolean;
}

class Transcripts : public ::testing::Test {
 protected:
  void SetUp() override {
    useInstallation();
    std::string why;
    ASSERT_TRUE(zv::console::registerLibrary(OPERATIONS_TEST_CONSOLE, &why)) << why;
    zv::reg::setString(zv::reg::Hive::LocalMachine, zv::console::kConsoleKey, "Console",
                       "{8A31C2D4-5E6F-4A7B-8C9D-0E1F2A3B4C5D}");
  }
  static std::string task(const std::string& key, const std::string& answers) {
    return R"({"do":"task","path":["Zelvane Operations"],"task":")" + key + R"(","answers":)" + answers + "}";
  }
};

int32_t mailboxStatus(const std::string& postoffice, const std::string& mailbox) {
  zv::console::BoundObject box("ZVAOPO.Mailbox", "");
  box.setText("Postoffice", postoffice);
  box.setText("Mailbox", mailbox);
  box.setText("RedirectAddress", "");
  for (const char* p : {"RedirectStatus", "Status", "Limit", "Size"}) box.setNumber(p, -1);
  return box.call("GetMailbox") == 0 ? -1 : box.number("Status");
}

TEST_F(Transcripts, CreateAndDeleteThroughTheTaskpad) {
  const std::string mail = home() + "/mail";
  std::vector<Json> replies = runScript({
      task("createpostoffice", R"([{"text":"Script"},"ok"])"),
      task("createpostoffice", R"([{"text":"Script"},"ok"])"),
      task("deletemailbox", R"([{"text":"Script/postmaster"},"no"])"),
      task("deletemailbox", R"([{"text":"Script/postmaster"}])"),
      R"({"do":"answer","answer":"yes"})",
      task("deletepostoffice", R"([{"text":"Script"},"yes"])"),
  });
  ASSERT_EQ(replies.size(), 6u);
  for (const Json& reply : replies) EXPECT_TRUE(ok(reply)) << zv::writeJson(reply);
  EXPECT_EQ(promptsOf(replies[0]), (std::vector<std::string>{
                                       "input|New Post Office|Post office name:|",
                                       "message|Zelvane|The Post Office Script was created.|ok",
                                   }));
  EXPECT_EQ(promptsOf(replies[1])[1], "message|Error|A Post Office with that name already exists.|ok");
  EXPECT_EQ(promptsOf(replies[2])[1],
            "message|Delete|Are you sure you wish to delete the mailbox? All messages for this mailbox will be "
            "deleted.|no");
  // Out of answers: the question waits, and the next request answers it.
  const Json* pending = replies[3].member("pending");
  ASSERT_NE(pending, nullptr);
  EXPECT_EQ(text(pending->member("buttons")), "yesno");
  EXPECT_EQ(promptsOf(replies[5]).back(), "message|Delete|Are you sure you wish to delete the postoffice Script?|yes");
  // What the stores say afterwards.
  EXPECT_EQ(mailboxStatus("Script", "postmaster"), -1);
  EXPECT_FALSE(zv::path::exists(mail + "/Script"));
  EXPECT_FALSE(zv::path::exists(home() + "/config/POSTOFFICES/Script"));
}

TEST_F(Transcripts, TheServiceControlAndDirectoryDialogs) {
  std::vector<Json> replies = runScript({
      task("startservice", R"([{"text":"ZVNOTINSTALLED"},"ok"])"),
      task("selectdirectory", R"([{"press":"cmdOK"},"ok"])"),
      task("selectdirectory", R"([{"set":{"txtPath":"/srv/typed"},"press":"cmdOK"},"ok"])"),
  });
  ASSERT_EQ(replies.size(), 3u);
  // The dialog shows, driven by its timer (no answer); its first check finds no such service.
  EXPECT_EQ(promptsOf(replies[0]),
            (std::vector<std::string>{
                "input|Start Service|Service:|", "form|Service Control||",
                "message|Error|Error - 1060: The specified service does not exist as an installed service.|ok"}));
  std::vector<std::string> picked = promptsOf(replies[1]);
  ASSERT_EQ(picked.size(), 2u);
  EXPECT_EQ(picked[0].rfind("form|Select Directory|", 0), 0u) << picked[0];
  EXPECT_EQ(picked[1], "message|Select Directory|Chosen: " + home() + "/mail|ok");
  EXPECT_EQ(promptsOf(replies[2])[1], "message|Select Directory|Chosen: /srv/typed|ok");
}

}  // namespace
}  // namespace consoletest
