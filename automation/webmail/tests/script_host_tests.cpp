// A script sends mail through the script host: the object created by its
// ProgID, filled and sent with one JSON request per line.
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "automation/webmail/tests/webmail_support.h"
#include "testsupport/files.h"
#include "testsupport/processes.h"

namespace webmailtest {
namespace {

TEST(ScriptHost, ScriptSendsAMessage) {
  Peer peer("store");
  const std::string requests = peer.folder() + "/requests.txt";
  auto putLine = [](const std::string& name, const std::string& valueJson) {
    return "{\"op\":\"put\",\"object\":1,\"name\":\"" + name + "\",\"value\":" + valueJson + "}\n";
  };
  testsupport::WriteBytes(requests, "{\"op\":\"create\",\"progid\":\"ZVMail.Message\"}\n" +
                                        putLine("Server", "\"127.0.0.1\"") +
                                        putLine("ServerPort", std::to_string(peer.port())) +
                                        putLine("MailFrom", "\"script@example.test\"") +
                                        putLine("MailTo", "\"ann@example.test\"") + putLine("Subject", "\"From a script\"") +
                                        putLine("MessageBody", "\"Line one\\nLine two\"") +
                                        "{\"op\":\"call\",\"object\":1,\"name\":\"SendMessage\",\"args\":[]}\n"
                                        "{\"op\":\"get\",\"object\":1,\"name\":\"ErrorString\"}\n");
  installation();
  testsupport::ProgramResult run = testsupport::RunProgram(
      {"/bin/sh", "-c", "exec \"$0\" < \"$1\"", std::string(ZV_APP_DIR) + "/autohost", requests},
      peer.folder() + "/host-output.txt", 60000);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  std::vector<std::string> replies;
  std::istringstream in(run.output);
  for (std::string line; std::getline(in, line);) replies.push_back(line);
  ASSERT_EQ(replies.size(), 9u) << run.output;
  EXPECT_EQ(replies[7], "{\"result\":-1,\"byref\":[]}");
  EXPECT_EQ(replies[8],
            "{\"result\":\"Sent email to (127.0.0.1) Msg From: script@example.test Msg To: ann@example.test\"}");
  std::string bytes = peer.messageBytes(1);
  EXPECT_NE(bytes.find("Subject: From a script\r\n"), std::string::npos) << bytes;
  EXPECT_NE(bytes.find("\r\n\r\nLine one\r\nLine two\r\n"), std::string::npos) << bytes;
}

}  // namespace
}  // namespace webmailtest
