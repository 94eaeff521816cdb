// Mail the connector cannot file, with zvpoc running as a real process:
// failure notices, the loop guard, bad mail, full mailboxes and item names
// that are no single name. Each test drops queue items and
// waits for the queue to empty, then reads what landed where.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "connectors/postoffice/tests/flow/flow_support.h"
#include "platform/registry.h"
#include "testsupport/files.h"
#include "testsupport/strict_notice.h"

namespace flowtest {
namespace {

TEST_F(Flow, UndeliverableRecipientsAreAnsweredWithAFailureNotice) {
  startConnector();
  const struct {
    const char* name;
    std::string recipients;
    std::string sender;
    std::string noticeFrom;   // the mailbox of the notice's From (its Sender is the null sender)
    std::string noticeTo;     // the notice's Recipients
    std::string failed;       // the address named in the notice
    std::string error;
  } cases[] = {
      {"unknown mailbox", "[SF:example.test/nobody]", "[SMTP:sender@remote.test]", "postmaster@example.test",
       "[SMTP:sender@remote.test]", "[SF:example.test/nobody]", "The mailbox is not available on this system"},
      {"disabled mailbox", "[SF:example.test/off]", "[SMTP:sender@remote.test]", "postmaster@example.test",
       "[SMTP:sender@remote.test]", "[SF:example.test/off]", "The mailbox is not available on this system"},
      {"disabled postoffice", "[SF:closed.test/anna];[SMTP:x@remote.test]", "[SMTP:sender@remote.test]",
       "postmaster@example.test", "[SMTP:sender@remote.test]",
       "x@remote.test", "The email address is not available on this system"},
      {"disabled group", "[SF:example.test/shut]", "[SMTP:sender@remote.test]", "postmaster@example.test",
       "[SMTP:sender@remote.test]", "[SF:example.test/shut]", "The email address is not available on this system"},
      // A sender of a local domain: its From is that domain's postmaster.
      {"local sender", "[SF:example.test/nobody]", "[SMTP:bob@example.test]", "POSTMASTER@example.test",
       "[SMTP:bob@example.test]", "[SF:example.test/nobody]", "The mailbox is not available on this system"},
  };
  for (const auto& c : cases) DropItem(c.recipients, c.sender, SimpleMessage(c.name));
  ASSERT_TRUE(WaitForEmptyQueue());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> notices = InboundItemsFor(c.noticeTo);
    std::string notice;
    for (const std::string& n : notices)
      if (Contains(ReadBytes(InboundPath("Messages/") + n), "Subject: " + std::string(c.name))) notice = n;
    ASSERT_FALSE(notice.empty());
    const std::string command = ReadBytes(InboundPath(notice));
    EXPECT_FALSE(Contains(command, "\r")) << command;
    EXPECT_EQ("[SMTP:]", CommandValue(InboundPath(notice), "Sender"));
    EXPECT_EQ("UnDelivered", CommandValue(InboundPath(notice), "Status"));
    const std::string text = ReadBytes(InboundPath("Messages/") + notice);
    EXPECT_TRUE(Contains(text, "From: <" + c.noticeFrom + ">\n")) << text;
    EXPECT_TRUE(Contains(text, "Subject: Message Delivery Failure\n")) << text;
    EXPECT_TRUE(Contains(text, "Precedence: bulk\n"));
    EXPECT_TRUE(Contains(text, "Message could not be delivered. Error was: " + c.error + "\n")) << text;
    EXPECT_TRUE(Contains(text, "The following recipient(s) could not be reached:\n\n\t" + c.failed + "\n")) << text;
    EXPECT_TRUE(Contains(text, "Message contents follow:\n\n" + SimpleMessage(c.name).substr(0, 26))) << text;
    EXPECT_EQ(testsupport::StrictNoticeFaults(InboundPath("Messages/") + notice), "") << text;
  }
}

// A message from the null sender is a notice itself: a recipient it cannot
// reach gets no notice back, only its own copy in bad mail, while the other
// recipients are delivered.
TEST_F(Flow, AFailureOfANullSenderMessageKeepsThatRecipientInBadMailWithoutANotice) {
  startConnector();
  const std::string message = SimpleMessage("from nobody");
  const std::string item = DropItem("[SF:example.test/alice];[SF:example.test/nobody];[SF:example.test/bob]",
                                    "[SMTP:]", message);
  ASSERT_TRUE(WaitForEmptyQueue());
  EXPECT_EQ(std::vector<std::string>{item}, MessageNames(InboxPath("alice")));
  EXPECT_EQ(std::vector<std::string>{item}, MessageNames(InboxPath("bob")));
  EXPECT_TRUE(MessageNames(InboundPath()).empty());
  const std::string badMail = HomePath("queues/BadMail/");
  EXPECT_FALSE(Exists(badMail + item));
  const std::vector<std::string> kept = MessageNames(badMail);
  ASSERT_EQ(1u, kept.size());
  EXPECT_EQ("[SF:example.test/nobody]", CommandValue(badMail + kept[0], "Recipients"));
  EXPECT_EQ("[SMTP:]", CommandValue(badMail + kept[0], "Sender"));
  // The message as the queue holds it (with the Return-Path delivery gave it).
  EXPECT_TRUE(Contains(ReadBytes(badMail + "Messages/" + kept[0]), message));
}

// A message over the suite's maximum size is not filed: its sender gets the
// failure notice; a smaller one to the same mailbox is filed.
TEST_F(Flow, AMessageOverTheMaximumSizeIsBouncedNotFiled) {
  SetDword(kRootKey, "Maximum Message Size", 4);  // KB
  startConnector();
  const struct {
    const char* name;
    size_t padding;
    bool filed;
  } cases[] = {{"too large", 8000, false}, {"small enough", 100, true}};
  std::vector<std::string> items;
  for (const auto& c : cases)
    items.push_back(DropItem("[SF:example.test/bob]", "[SMTP:sender@remote.test]",
                             SimpleMessage(c.name) + std::string(c.padding, 'x') + "\r\n"));
  ASSERT_TRUE(WaitForEmptyQueue());
  for (size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(Exists(InboxPath("bob") + "/" + items[i]), cases[i].filed);
    bool noticed = false;
    for (const std::string& n : InboundItemsFor("[SMTP:sender@remote.test]")) {
      const std::string text = ReadBytes(InboundPath("Messages/") + n);
      noticed = noticed || (Contains(text, "Subject: " + std::string(cases[i].name)) &&
                            Contains(text, "Error was: The message is larger than this system accepts\n"));
    }
    EXPECT_EQ(noticed, !cases[i].filed);
  }
}

TEST_F(Flow, ANoticeThatWouldReturnToItsOwnSenderSendsTheItemToBadMail) {
  startConnector();
  const std::string item = DropItem("[SF:example.test/nobody]", std::string("[SMTP:") + kPostmaster + "]",
                                    SimpleMessage("loop"));
  ASSERT_TRUE(WaitForEmptyQueue());
  EXPECT_TRUE(Exists(HomePath("queues/BadMail/") + item));
  EXPECT_EQ(SimpleMessage("loop"), ReadBytes(HomePath("queues/BadMail/Messages/") + item));
  EXPECT_TRUE(MessageNames(InboundPath()).empty());
}

TEST_F(Flow, MalformedRecipientsMoveTheItemToBadMail) {
  startConnector();
  std::vector<std::pair<std::string, std::string>> items;
  for (const char* recipient : {"[SF:example.test/alice", "[SF:example.test/]"})
    items.emplace_back(recipient, DropItem(recipient, "[SMTP:sender@remote.test]", SimpleMessage("bad")));
  ASSERT_TRUE(WaitForEmptyQueue());
  for (const auto& [recipient, item] : items) {
    SCOPED_TRACE(recipient);
    EXPECT_TRUE(Exists(HomePath("queues/BadMail/") + item));
    EXPECT_TRUE(Exists(HomePath("queues/BadMail/Messages/") + item));
    EXPECT_FALSE(Exists(InboxPath("alice") + "/" + item));
    // Logged once the item has moved: the queue may be empty a moment before.
    const std::string line = "Message " + item + " has corrupted recipient " + recipient + ". Recipient ignored.";
    EXPECT_TRUE(testsupport::WaitFor([&] { return Contains(ReadBytes(LogFile("POC-Debug-")), line); }, 10000));
  }
}

TEST_F(Flow, AFullMailboxRefusesTheMessageWithANoticeAndABounce) {
  startConnector();
  const std::string message = SimpleMessage("big", 3000);
  const std::string item = DropItem("[SF:example.test/full]", "[SMTP:sender@remote.test]", message);
  ASSERT_TRUE(WaitForEmptyQueue());
  // The owner's notice sits in the Inbox under the item's name; the message does not.
  const std::string notice = ReadBytes(InboxPath("full") + "/" + item);
  EXPECT_TRUE(Contains(notice, "Subject: Delivery to your mailbox was refused because it would exceed its quota\n"))
      << notice;
  EXPECT_TRUE(Contains(notice, "A message from [SMTP:sender@remote.test] was rejected."));
  // Real addresses: the postmaster of the local domain, the mailbox's own.
  EXPECT_TRUE(Contains(notice, "From: \"Postmaster\" <Postmaster@example.test>\nTo: <full@example.test>\n"))
      << notice;
  EXPECT_EQ(testsupport::StrictNoticeFaults(InboxPath("full") + "/" + item), "") << notice;
  std::vector<std::string> bounces = InboundItemsFor("[SMTP:sender@remote.test]");
  ASSERT_EQ(1u, bounces.size());
  const std::string bounce = ReadBytes(InboundPath("Messages/") + bounces[0]);
  EXPECT_EQ("[SMTP:]", CommandValue(InboundPath(bounces[0]), "Sender"));
  EXPECT_TRUE(Contains(bounce, "Subject: Delivery Failure\n"));
  EXPECT_TRUE(Contains(bounce, "The message you sent to example.test/full was rejected because it would exceed the "
                               "quota for the mailbox."));
  EXPECT_TRUE(Contains(bounce, "The subject of the message follows: \nSubject: big\r\n"));
  EXPECT_EQ(testsupport::StrictNoticeFaults(InboundPath("Messages/") + bounces[0]), "") << bounce;

  // A notice itself (the null sender) gets no bounce: the refused copy is
  // kept in bad mail.
  const std::string notice2 = DropItem("[SF:example.test/full]", "[SMTP:]", message);
  ASSERT_TRUE(WaitForEmptyQueue());
  EXPECT_TRUE(InboundItemsFor("[SMTP:]").empty());
  const std::string badMail = HomePath("queues/BadMail/");
  std::vector<std::string> kept;
  for (const std::string& name : MessageNames(badMail))
    if (CommandValue(badMail + name, "Recipients") == "[SF:example.test/full]") kept.push_back(name);
  ASSERT_EQ(1u, kept.size()) << notice2;
  EXPECT_EQ("[SMTP:]", CommandValue(badMail + kept[0], "Sender"));
  EXPECT_TRUE(Contains(ReadBytes(badMail + "Messages/" + kept[0]), message));

  // With the overflow mailbox on, the message lands with the postmaster.
  SetDword(kSFKey, "Postmaster Receives Mail When Quota Exceeded", 1);
  const std::string overflow = DropItem("[SF:example.test/full]", "[SMTP:sender@remote.test]", message);
  ASSERT_TRUE(WaitForEmptyQueue());
  EXPECT_EQ(std::vector<std::string>{overflow}, MessageNames(InboxPath("POSTMASTER")));
}

TEST_F(Flow, AMessageIdThatIsNoSingleNameIsReplacedByTheFileName) {
  startConnector();
  const std::string name = NewItemName();
  WriteBytes(OutgoingPath("Messages/") + name, SimpleMessage("named"));
  WriteBytes(OutgoingPath(".part"), "Recipients=[SF:example.test/alice]\r\nSender=[SMTP:a@remote.test]\r\n"
                                    "NextSendTime=0\r\nMessageID=../../escape.MAI\r\nStatus=Unsent\r\n");
  std::filesystem::rename(OutgoingPath(".part"), OutgoingPath(name));
  ASSERT_TRUE(WaitForEmptyQueue());
  EXPECT_EQ(std::vector<std::string>{name}, MessageNames(InboxPath("alice")));
}

TEST_F(Flow, AnItemWithoutItsMessageFileGoesToBadMail) {
  const std::string item = DropItem("[SF:example.test/alice]", "[SMTP:sender@remote.test]", SimpleMessage("gone"));
  // A transfer agent that lost the message: only the command file is left.
  std::filesystem::remove(OutgoingPath("Messages/") + item);
  startConnector();
  ASSERT_TRUE(WaitForEmptyQueue());
  EXPECT_TRUE(Exists(HomePath("queues/BadMail/") + item));
  EXPECT_TRUE(MessageNames(InboxPath("alice")).empty());
}

TEST_F(Flow, WithoutAConnectorRootTheOutboundQueueDirectoryIsTheQueue) {
  zv::reg::deleteValue(zv::reg::Hive::LocalMachine, std::string(kRootKey) + "\\CONNECTORS",
                       "Connector Root Directory");
  SetString(kSFKey, "Outbound Queue Directory", OutgoingPath());
  startConnector();
  const std::string item = DropItem("[SF:example.test/alice]", "[SMTP:sender@remote.test]", SimpleMessage("q"));
  ASSERT_TRUE(WaitForEmptyQueue());
  EXPECT_EQ(std::vector<std::string>{item}, MessageNames(InboxPath("alice")));
}

}  // namespace
}  // namespace flowtest
