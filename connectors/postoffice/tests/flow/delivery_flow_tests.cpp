// Mail flowing from the connector's queue into mailboxes, with zvpoc (and
// the IMAP and POP3 services) running as real processes: queue items are
// dropped as a transfer agent drops them and each test waits for what a
// user would see (a file in a folder, an item in the inbound queue, EXISTS
// over IMAP, STAT over POP3).
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "connectors/postoffice/tests/flow/flow_support.h"
#include "testsupport/files.h"

namespace flowtest {
namespace {

TEST_F(Flow, ADroppedMessageReachesTheMailboxAndItsImapAndPopClients) {
  Service imap("zvimaps"), pop("zvpops");
  ASSERT_TRUE(imap.start());
  ASSERT_TRUE(pop.start());
  startConnector();
  ImapClient client;
  ASSERT_TRUE(client.logIn(imap.port()));
  ASSERT_TRUE(client.waitForExists(0));

  const std::string message = SimpleMessage("first");
  const std::string item = DropItem("[SMTP:carl@remote.test];[SF:example.test/alice]", "[SMTP:sender@remote.test]",
                                    message);
  ASSERT_TRUE(WaitForFile(InboxPath("alice") + "/" + item, 20000));
  ASSERT_TRUE(WaitForEmptyQueue());
  EXPECT_FALSE(Exists(OutgoingPath("Messages/") + item));
  // The copy carries the return path first and nothing else changed.
  const std::string delivered = ReadBytes(InboxPath("alice") + "/" + item);
  EXPECT_EQ("Return-Path: <sender@remote.test>\r\nFrom: <sender@remote.test>\r\nTo: <alice@example.test>\r\n"
            "Subject: first\r\n\r\nHello there.\r\n",
            delivered);
  EXPECT_TRUE(client.waitForExists(1));

  const std::string second = DropItem("[SF:example.test/alice]", "[SMTP:sender@remote.test]", SimpleMessage("two"));
  EXPECT_TRUE(client.waitForExists(2));
  client.command("LOGOUT");

  testsupport::LineClient popClient;
  ASSERT_TRUE(popClient.connect(pop.port()));
  EXPECT_EQ(0u, popClient.readLine().rfind("+OK", 0));
  popClient.send(std::string("USER ") + kUser + "\r\n");
  EXPECT_EQ(0u, popClient.readLine().rfind("+OK", 0));
  popClient.send(std::string("PASS ") + kPassword + "\r\n");
  EXPECT_EQ(0u, popClient.readLine().rfind("+OK", 0));
  popClient.send("STAT\r\n");
  EXPECT_EQ(0u, popClient.readLine().rfind("+OK 2 ", 0));
  popClient.send("QUIT\r\n");
  popClient.readLine();

  const std::string log = ReadBytes(LogFile("POC-Debug-"));
  EXPECT_TRUE(Contains(log, "[" + item + "] Delivered message from [SMTP:sender@remote.test] to PO=example.test "
                            "MBX=alice FLD=\\Inbox"))
      << log;
  EXPECT_TRUE(Contains(ReadBytes(LogFile("POC-Activity-")), "# [" + second + "] Delivered message"));
  EXPECT_EQ(0, pop.stop());
  EXPECT_EQ(0, imap.stop());
}

// Runs the script host with the request lines given; its reply lines.
std::vector<std::string> RunScriptHost(const std::vector<std::string>& requests) {
  int in[2], out[2];
  if (::pipe(in) != 0 || ::pipe(out) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::close(in[1]);
    ::close(out[0]);
    const std::string program = std::string(ZV_APP_DIR) + "/autohost";
    ::execl(program.c_str(), "autohost", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  std::string text;
  for (const std::string& request : requests) text += request + "\n";
  if (::write(in[1], text.data(), text.size()) != static_cast<ssize_t>(text.size())) text.clear();
  ::close(in[1]);
  std::string replies;
  char chunk[4096];
  for (ssize_t got; (got = ::read(out[0], chunk, sizeof chunk)) > 0;) replies.append(chunk, static_cast<size_t>(got));
  ::close(out[0]);
  ::waitpid(child, nullptr, 0);
  std::vector<std::string> lines;
  for (size_t at = 0, end; (end = replies.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(replies.substr(at, end - at));
  return lines;
}

// A postoffice with its own root holds everything of its mailboxes: the
// auto-responder the mailbox object writes is the one delivery answers
// with, and delivery, IMAP and POP3 all find the same Inbox there.
TEST_F(Flow, ACustomPostofficeRootHoldsTheAutoResponderAndTheFoldersForEveryone) {
  const std::string root = HomePath("data/custom-roots/example");
  std::filesystem::remove_all(root);
  testsupport::MakeFolder(root + "/MAILROOT/alice/Inbox");
  writeConfig(std::string("POSTOFFICES/") + kPostoffice + "/POSTOFFICE.SYS",
              "[General]\r\nPostofficeRoot=" + root + "\r\n");
  SetDword(kRootKey, "Allow Custom Postoffice Paths", 1);
  SetDword(kSFKey, "Auto Responders Enabled", 1);
  // The mailbox object's classes, registered as their installer does.
  void* objects = ::dlopen((std::string(ZV_APP_DIR) + "/ZVAOPO.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(objects, nullptr) << ::dlerror();
  auto registerServer = reinterpret_cast<int32_t (*)()>(::dlsym(objects, "DllRegisterServer"));
  ASSERT_NE(registerServer, nullptr);
  ASSERT_EQ(registerServer(), 0);
  const std::vector<std::string> replies = RunScriptHost({
      R"({"op":"create","progid":"ZVAOPO.Mailbox"})",
      R"({"op":"put","object":1,"name":"Postoffice","value":"example.test"})",
      R"({"op":"put","object":1,"name":"Mailbox","value":"alice"})",
      R"({"op":"call","object":1,"name":"SetAutoResponderContents","args":["Subject: Away","I am away."]})",
      R"({"op":"call","object":1,"name":"SetAutoResponderStatus","args":[true]})",
  });
  ASSERT_EQ(replies.size(), 5u);
  EXPECT_TRUE(Contains(replies[0], "\"object\":1")) << replies[0];
  EXPECT_TRUE(Contains(replies[3], "\"result\":1")) << replies[3];
  EXPECT_EQ(ReadBytes(root + "/MAILROOT/alice/AUTORESPOND.CFG"), "Subject: Away\r\n\r\nI am away.");
  EXPECT_FALSE(Exists(MailboxPath("alice") + "/AUTORESPOND.CFG"));

  Service imap("zvimaps"), pop("zvpops");
  ASSERT_TRUE(imap.start());
  ASSERT_TRUE(pop.start());
  startConnector();
  const std::string item = DropItem("[SF:example.test/alice]", "[SMTP:ann@remote.test]", SimpleMessage("hello"));
  ASSERT_TRUE(WaitForEmptyQueue());
  EXPECT_TRUE(Exists(root + "/MAILROOT/alice/Inbox/" + item));
  EXPECT_FALSE(Exists(InboxPath("alice") + "/" + item));
  const std::vector<std::string> responses = InboundItemsFor("[SMTP:ann@remote.test]");
  ASSERT_EQ(1u, responses.size());
  EXPECT_TRUE(ReadBytes(InboundPath("Messages/") + responses[0]).ends_with("\nSubject: Away\r\n\r\nI am away."));

  ImapClient client;
  ASSERT_TRUE(client.logIn(imap.port()));
  EXPECT_TRUE(client.waitForExists(1));
  client.command("LOGOUT");
  testsupport::LineClient popClient;
  ASSERT_TRUE(popClient.connect(pop.port()));
  EXPECT_EQ(0u, popClient.readLine().rfind("+OK", 0));
  popClient.send(std::string("USER ") + kUser + "\r\n");
  EXPECT_EQ(0u, popClient.readLine().rfind("+OK", 0));
  popClient.send(std::string("PASS ") + kPassword + "\r\n");
  EXPECT_EQ(0u, popClient.readLine().rfind("+OK", 0));
  popClient.send("STAT\r\n");
  EXPECT_EQ(0u, popClient.readLine().rfind("+OK 1 ", 0));
  popClient.send("QUIT\r\n");
  popClient.readLine();
  EXPECT_EQ(0, pop.stop());
  EXPECT_EQ(0, imap.stop());
  SetDword(kRootKey, "Allow Custom Postoffice Paths", 0);
}

TEST_F(Flow, ASessionThatHasTheInboxSelectedIsToldOfTheDelivery) {
  const std::string imapKey = std::string(kRootKey) + "\\Services\\IMAP";
  SetDword(imapKey, "Remote Notification Mode", 1);
  SetDword(kSFKey, "Remote Notification Mode", 1);
  Service imap("zvimaps");
  ASSERT_TRUE(imap.start());
  startConnector();
  ImapClient client;
  ASSERT_TRUE(client.logIn(imap.port()));
  ASSERT_TRUE(client.waitForExists(0));
  const std::string item = DropItem("[SF:example.test/alice]", "[SMTP:sender@remote.test]", SimpleMessage("told"));
  // The request reaches the session's notification thread through the
  // service's command endpoint; the session takes the message in at its
  // next command.
  EXPECT_TRUE(WaitFor([&] { return Contains(imap.output(), "Method: NEW"); }, 20000)) << imap.output();
  EXPECT_TRUE(client.waitForExists(1));
  client.command("LOGOUT");
  EXPECT_EQ(0, imap.stop());
}

TEST_F(Flow, AnIdleSessionHearsOfTheDeliveryFromTheConnectorsNotice) {
  const std::string imapKey = std::string(kRootKey) + "\\Services\\IMAP";
  SetDword(imapKey, "Remote Notification Mode", 1);
  SetDword(kSFKey, "Remote Notification Mode", 1);
  // The session's own check would come only after ten minutes: what it
  // hears comes from the connector's notice.
  SetDword(imapKey, "Idle Check Interval", 600000);
  Service imap("zvimaps");
  ASSERT_TRUE(imap.start());
  startConnector();
  ImapClient client;
  ASSERT_TRUE(client.logIn(imap.port()));
  ASSERT_TRUE(client.waitForExists(0));
  ASSERT_TRUE(client.send("i1 IDLE\r\n"));
  ASSERT_EQ(client.readLine(10000).rfind("+ ", 0), 0u);
  DropItem("[SF:example.test/alice]", "[SMTP:sender@remote.test]", SimpleMessage("heard at once"));
  std::string heard;
  EXPECT_TRUE(WaitFor(
      [&] {
        heard += client.readLine(200);
        return Contains(heard, "* 1 EXISTS\r\n");
      },
      30000, 1))
      << heard;
  ASSERT_TRUE(client.send("DONE\r\n"));
  EXPECT_TRUE(Contains(client.readUntil("i1 OK", 10000), "i1 OK"));
  client.command("LOGOUT");
  EXPECT_EQ(0, imap.stop());
}

TEST_F(Flow, TheMailboxGetsANewMessageMarkerPerDelivery) {
  // With index files on, mode 0 marks the folder changed as well.
  SetDword(kSFKey, "Index Files Enabled", 1);
  startConnector();
  const std::string item = DropItem("[SF:example.test/bob]", "[SMTP:sender@remote.test]", SimpleMessage("m"));
  ASSERT_TRUE(WaitForEmptyQueue());
  EXPECT_TRUE(Exists(InboxPath("bob") + "/" + item));
  EXPECT_TRUE(Exists(MailboxPath("bob") + "/_1.NEW"));
  EXPECT_EQ("This file is a flag file that denotes that this folder has been changed",
            ReadBytes(InboxPath("bob") + "/_CHANGE.DTY"));
  DropItem("[SF:example.test/bob]", "[SMTP:sender@remote.test]", SimpleMessage("n"));
  ASSERT_TRUE(WaitForEmptyQueue());
  EXPECT_TRUE(Exists(MailboxPath("bob") + "/_2.NEW"));
  EXPECT_FALSE(Exists(MailboxPath("bob") + "/_1.NEW"));
}

TEST_F(Flow, KillingTheConnectorDuringABurstLosesNoMessage) {
  constexpr int kMessages = 150;
  SetDword(kSFKey, "Maximum Pickup Threads", 8);
  // A short pause after each claim keeps the burst going while it is killed.
  SetDword(kSFKey, "Post Delivery Thread Creation Delay", 5);
  std::set<std::string> items;
  for (int n = 0; n < kMessages; ++n) {
    const std::string to = n % 3 == 0 ? "[SF:example.test/alice];[SF:example.test/bob]" : "[SF:example.test/alice]";
    items.insert(DropItem(to, "[SMTP:sender@remote.test]", SimpleMessage("burst " + std::to_string(n), 200)));
  }
  startConnector();
  ASSERT_TRUE(WaitFor([] { return MessageNames(InboxPath("alice")).size() >= 20; }, 30000));
  connector_.kill9();
  started_ = false;
  RecordProperty("delivered_before_kill", static_cast<int>(MessageNames(InboxPath("alice")).size()));

  startConnector();
  ASSERT_TRUE(WaitForEmptyQueue(60000));
  // Every message once: a copy made again after the restart replaces the
  // one of the same item name.
  std::vector<std::string> alice = MessageNames(InboxPath("alice"));
  EXPECT_EQ(std::vector<std::string>(items.begin(), items.end()), alice);
  size_t bobExpected = (kMessages + 2) / 3;
  EXPECT_EQ(bobExpected, MessageNames(InboxPath("bob")).size());
  for (const std::string& name : alice) {
    const std::string text = ReadBytes(InboxPath("alice") + "/" + name);
    ASSERT_EQ(text.rfind("Return-Path: <sender@remote.test>\r\n", 0), 0u) << name;
    ASSERT_TRUE(Contains(text, "\r\n\r\nHello there.\r\n")) << name;
    ASSERT_EQ(text.size() - text.find("\r\n\r\n"), SimpleMessage("x", 200).size() - SimpleMessage("x", 200).find("\r\n\r\n"));
  }
  // Nothing else a client could see: a copy cut short by the kill stays a
  // hidden temporary file, which no listing shows.
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(InboxPath("alice"), ignored)) {
    const std::string name = entry.path().filename().string();
    if (name.front() == '.' && name.ends_with(".zvtmp")) continue;
    EXPECT_TRUE(items.count(name)) << name;
  }
  EXPECT_TRUE(MessageNames(OutgoingPath("Messages")).empty());
}

}  // namespace
}  // namespace flowtest
