// Retrieval end to end from a real zvpops on loopback: the queue items a
// poll leaves in POP/Inbound, the server's mailbox emptied or kept, the
// download history and a second poll that fetches nothing, APOP and
// USER/PASS, a refused password, expired history lines and the loop guard.
#include <ctime>
#include <regex>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connectors/popretrieval/tests/popc_test_support.h"
#include "testsupport/name_server.h"

namespace {

using namespace popctest;
using poptest::InboxFiles;
using poptest::InboxPath;
using poptest::KnownMessages;

// The message as spooled: Received line, headers, the loop guard before the
// empty line, then the body; every line ended by CR LF.
std::string spooledForm(const std::string& original, const std::string& loopId) {
  // A missing last line end is added because the spooler ends every line it writes with CR LF.
  std::string message = original;
  if (message.size() < 2 || message.compare(message.size() - 2, 2, "\r\n") != 0) message += "\r\n";
  // The search finds the last header's CR LF together with the empty line, and `headerEnd + 2`
  // cuts between them. For "A: b\r\n\r\nc\r\n" headerEnd is 4: the first six bytes stay in front,
  // then comes the guard line, then "\r\nc\r\n". The message must contain an empty line, or there
  // is no place to cut.
  const size_t headerEnd = message.find("\r\n\r\n");
  return message.substr(0, headerEnd + 2) + "X-ZelvanePOPC: " + loopId + "\r\n" + message.substr(headerEnd + 2);
}

// Cuts at the first CR LF without looking at the text, so it fits only items spooled with the
// Received header switched on; OpenSpoolFile writes that line before any message byte. The line
// carries a date and is therefore matched apart from the rest.
std::string withoutReceivedLine(const std::string& spooled, std::string* receivedLine = nullptr) {
  const size_t end = spooled.find("\r\n");
  if (receivedLine) *receivedLine = spooled.substr(0, end + 2);
  return end == std::string::npos ? spooled : spooled.substr(end + 2);
}

// 15 is the length of "X-ZelvanePOPC: " and 32 that of the id. The search minds case, so it finds
// the spelling the connector writes; the result is empty when there is no such line.
std::string loopIdOf(const std::string& spooled) {
  const size_t at = spooled.find("X-ZelvanePOPC: ");
  return at == std::string::npos ? "" : spooled.substr(at + 15, 32);
}

// Each test runs its own POP3 server and its own connector process. The test starts the server
// itself, after any server settings it needs, and then calls start() with the account to poll.
// Results are seen from outside only, in the queue folder, the mailbox, the history table and the
// logs.
class FetchTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetRetrievalConfiguration(); }
  // The polling side stops before the server it polls.
  void TearDown() override {
    service.stop();
    pop.stop();
  }
  // Takes the port from the server, so the tests call it after pop.start().
  Account account() {
    Account a;
    a.port = pop.port();
    return a;
  }
  // Accounts are written before the service starts. A failed assertion leaves only this helper,
  // not the test that called it.
  void start(const Account& a) {
    WriteAccounts({a});
    ASSERT_TRUE(service.start()) << service.output();
  }
  // Waits until `count` conversations have ended with QUIT.
  bool conversations(size_t count) {
    // Matches the command column and the text column of an activity line, both QUIT. The count
    // covers the whole log, so conversations(2) means two since the log began, not two more from
    // now.
    return WaitFor([&] { return Count(ActivityLog(), "\tQUIT\tQUIT\t") >= count; }, 20000);
  }
  // `times` counts over the whole debug log as well: to wait for a second equal line, pass 2.
  static bool logged(const std::string& text, size_t times = 1) {
    return WaitFor([&] { return Count(DebugLog(), text) >= times; }, 20000);
  }

  poptest::PopServer pop;
  RetrievalService service;
};

TEST_F(FetchTest, DeleteModeSpoolsEachMessageAsAQueueItemAndEmptiesTheMailbox) {
  // Must come before start(): the address belongs to the settings the service reads once, so a
  // later change would not reach it.
  poptest::SetString("SOFTWARE\\Zelvane\\Zelvane\\CONNECTORS\\SMTP", "Bad Mail Notification Sender Address", "");
  ASSERT_TRUE(pop.start()) << pop.output();
  start(account());
  ASSERT_TRUE(logged("Retrieved 3 messages for mailbox carol in post office example.test.\n")) << DebugLog();
  // The mailbox is waited for separately, since the server deletes the marked messages only at
  // QUIT.
  ASSERT_TRUE(WaitFor([] { return InboxFiles("alice").empty(); }, 10000));

  const std::vector<std::string> items = InboundItems();
  ASSERT_EQ(items.size(), 3u);
  std::vector<std::string> seen;
  for (const std::string& item : items) {
    // regex_match compares the whole file, so this also fixes the order of the lines, the closing
    // CR LF and a MessageID equal to the file name.
    const std::regex command("Recipients=\\[SF:example\\.test/carol\\]\r\nSender=\\[SMTP:\\]\r\nMessageID=" + item +
                             "\r\nTimeAcquired=[0-9]+\r\nStatus=UnDelivered\r\n");
    EXPECT_TRUE(std::regex_match(CommandFileOf(item), command)) << CommandFileOf(item);
    std::string received;
    const std::string spooled = MessageFileOf(item);
    const std::string rest = withoutReceivedLine(spooled, &received);
    EXPECT_TRUE(std::regex_match(
        received, std::regex("Received: from 127\\.0\\.0\\.1 \\(\\[127\\.0\\.0\\.1\\]\\) by mail\\.local\\.test "
                             "\\(\\[127\\.0\\.0\\.1\\]\\) with Zelvane POP Retriever; .+\r\n")))
        << received;
    const std::string id = loopIdOf(spooled);
    EXPECT_TRUE(std::regex_match(id, std::regex("[0-9A-F]{32}"))) << spooled;
    bool matched = false;
    // Item names are new GUIDs and say nothing about which message an item holds, so each item is
    // compared with every known message.
    for (const auto& known : KnownMessages())
      if (rest == spooledForm(known.bytes, id)) {
        matched = true;
        seen.push_back(known.name);
      }
    EXPECT_TRUE(matched) << rest;
  }
  EXPECT_EQ(seen.size(), 3u);
  EXPECT_EQ(InboundFiles().size(), 7u);  // three items, their messages and the folder

  // The logs are read once into strings below, so the conversation has to be over first.
  ASSERT_TRUE(conversations(1));
  const std::string activity = ActivityLog();
  const std::string w3c = W3CLog();
  // The W3C line, written first, turned the blanks of the texts into "+".
  EXPECT_NE(activity.find("\tPASS\tPASS+*\t+OK"), std::string::npos) << activity;
  EXPECT_NE(w3c.find(" PASS PASS+* +OK"), std::string::npos) << w3c;
  for (const std::string& log : {activity, w3c, DebugLog(), service.output()})
    EXPECT_EQ(log.find(poptest::kPassword), std::string::npos);
}

TEST_F(FetchTest, LeaveOnServerNewOnlyRecordsTheIdsAndTheNextPollFetchesNothing) {
  ASSERT_TRUE(pop.start()) << pop.output();
  Account a = account();
  a.leaveOnServer = 1;
  a.newOnly = 1;
  start(a);
  ASSERT_TRUE(logged("Retrieved 3 messages for mailbox carol in post office example.test.\n"));
  // The second QUIT proves that a second poll ran to its end; without it, the single "Retrieved "
  // line below could just mean that no further poll had happened yet.
  ASSERT_TRUE(conversations(2));
  EXPECT_EQ(InboundItems().size(), 3u);
  EXPECT_EQ(InboxFiles("alice").size(), 3u);
  EXPECT_EQ(Count(DebugLog(), "Retrieved "), 1u);
  const auto& known = KnownMessages();
  const std::string history = ReadFile(HistoryPath("HISTORY1"));
  // One line per message, time, tab and unique id, in the order of the known messages. CR LF
  // stands between lines and not after the last one.
  const std::regex expected("[0-9]+\t" + poptest::UniqueId(known[0]) + "\r\n[0-9]+\t" + poptest::UniqueId(known[1]) +
                            "\r\n[0-9]+\t" + poptest::UniqueId(known[2]));
  EXPECT_TRUE(std::regex_match(history, expected)) << history;
  // A new table has nothing before it to keep.
  EXPECT_FALSE(testsupport::Exists(HistoryPath("HISTORY1", ".BAK")));
  EXPECT_FALSE(testsupport::Exists(HistoryPath("HISTORY1", ".TMP")));
  EXPECT_FALSE(testsupport::Exists(HistoryPath("HISTORY1", ".BLK")));
  const std::string activity = ActivityLog();
  // Three RETR over both conversations: the second poll recognised the recorded ids without
  // downloading anything.
  EXPECT_EQ(Count(activity, "\tRETR\tRETR+"), 3u);

  // One more message: the table is written anew through .TMP and its last
  // contents are kept in .BAK.
  testsupport::WriteBytes(InboxPath("alice") + "/00000000000000000000000000000FFF.MAI",
                          "Subject: one more\r\n\r\nlater\r\n");
  ASSERT_TRUE(logged("Retrieved 1 messages for mailbox carol in post office example.test.\n")) << DebugLog();
  EXPECT_EQ(InboundItems().size(), 4u);
  EXPECT_EQ(ReadFile(HistoryPath("HISTORY1", ".BAK")), history);
  const std::string grown = ReadFile(HistoryPath("HISTORY1"));
  // rfind with position 0 tests for a prefix: the old lines stay byte for byte. As the old table
  // had no final CR LF, the new entry brings one in front of it.
  EXPECT_EQ(grown.rfind(history + "\r\n", 0), 0u) << grown;
  EXPECT_TRUE(std::regex_match(grown.substr(history.size()), std::regex("\r\n[0-9]+\t[^\r\n]+"))) << grown;
  EXPECT_FALSE(testsupport::Exists(HistoryPath("HISTORY1", ".TMP")));
}

TEST_F(FetchTest, LogsInWithAPOP) {
  // Set before pop.start(), so that the server comes up with APOP switched on.
  poptest::SetPopDword("APOP Enabled", 1);
  ASSERT_TRUE(pop.start()) << pop.output();
  Account a = account();
  a.apop = 1;
  start(a);
  ASSERT_TRUE(logged("Retrieved 3 messages for mailbox carol in post office example.test.\n")) << DebugLog();
  // The digest, which with the logged greeting would let the password be
  // guessed, is not shown.
  EXPECT_NE(ActivityLog().find("\tAPOP\tAPOP+alice@example.test+*\t+OK"), std::string::npos) << ActivityLog();
}

// The account's server name is looked up through the installation's
// resolver, in the connector's own process.
TEST_F(FetchTest, TheServerNameGoesThroughTheInstallationsResolver) {
  ASSERT_TRUE(pop.start()) << pop.output();
  testsupport::LoopbackNameServer names("pop.zelvane.test", "127.0.0.1");
  // Stays in scope to the end of the test, so it covers both runs of the service.
  testsupport::ScopedResolverConfig config(
      (std::filesystem::path(LogFolder()).parent_path() / "resolv-popc.conf").string(), names.configLine());
  Account known = account();
  known.server = "pop.zelvane.test";
  Account unknown = account();
  unknown.server = "absent.zelvane.test";
  start(known);
  ASSERT_TRUE(logged("Retrieved 3 messages for mailbox carol in post office example.test.\n")) << DebugLog();
  // Shows that the name really was asked of this server. Later polls may ask again, hence no exact
  // count.
  EXPECT_GE(names.queries(), 1);
  // The account list is written by start(), so the second account needs a new run.
  service.stop();
  start(unknown);
  ASSERT_TRUE(logged("Communications Error: Could not get host information for absent.zelvane.test.\n"))
      << DebugLog();
}

TEST_F(FetchTest, ARefusedPasswordIsReportedWithoutThePassword) {
  ASSERT_TRUE(pop.start()) << pop.output();
  Account a = account();
  a.password = "Wr0ng-Secret";
  start(a);
  ASSERT_TRUE(logged("Password failure for 127.0.0.1, username alice@example.test. Server returned: -ERR"))
      << DebugLog();
  // Even a refused login ends with QUIT. Waiting for it makes the checks for an empty queue and a
  // full mailbox meaningful.
  ASSERT_TRUE(conversations(1));
  EXPECT_TRUE(InboundItems().empty());
  EXPECT_EQ(InboxFiles("alice").size(), 3u);
  for (const std::string& log : {ActivityLog(), W3CLog(), DebugLog(), service.output()})
    EXPECT_EQ(log.find("Wr0ng-Secret"), std::string::npos) << log;
}

TEST_F(FetchTest, AnExpiredHistoryLineStillBlocksTheCheckThatDropsIt) {
  const auto& known = KnownMessages();
  // Starts at 1: only the first known message stays in the mailbox.
  for (size_t i = 1; i < known.size(); ++i) std::filesystem::remove(InboxPath() + "/" + known[i].name);
  const std::string id = poptest::UniqueId(known[0]);
  // 31 days is 2678400 seconds, past the 30 days (2592000 seconds) set below. The line has no CR
  // LF, like the last line of a table the connector writes.
  const std::string expired = std::to_string(std::time(nullptr) - 31 * 86400) + "\t" + id;
  WriteFile(HistoryPath("HISTORY1"), expired);
  SetPopcDword("Days to keep email history", 30);
  ASSERT_TRUE(pop.start()) << pop.output();
  Account a = account();
  a.leaveOnServer = 1;
  a.newOnly = 1;
  start(a);
  ASSERT_TRUE(logged("Retrieved 1 messages for mailbox carol in post office example.test.\n")) << DebugLog();
  const std::string activity = ActivityLog();
  // The first conversation ends without a download; the next one fetches it.
  EXPECT_LT(activity.find("\tQUIT\t"), activity.find("\tRETR\t"));
  EXPECT_EQ(InboundItems().size(), 1u);
  // The whole table is one line, so the id was recorded anew and not added to the expired entry.
  EXPECT_TRUE(std::regex_match(ReadFile(HistoryPath("HISTORY1")), std::regex("[0-9]+\t" + id)));
  // Two rewrites: the drop of the expired line, then the fetched id; .BAK
  // holds the table as the second found it.
  EXPECT_TRUE(testsupport::Exists(HistoryPath("HISTORY1", ".BAK")));
  EXPECT_EQ(ReadFile(HistoryPath("HISTORY1", ".BAK")), "");
}

TEST_F(FetchTest, AMessageCarryingThisRunsIdIsDiscardedAndKeptAnotherIdIsReplaced) {
  const auto& known = KnownMessages();
  for (size_t i = 1; i < known.size(); ++i) std::filesystem::remove(InboxPath() + "/" + known[i].name);
  ASSERT_TRUE(pop.start()) << pop.output();
  start(account());
  ASSERT_TRUE(logged("Retrieved 1 messages"));
  ASSERT_EQ(InboundItems().size(), 1u);
  // The id is new at every configuration load, so the test can learn it only from an item this run
  // has spooled.
  const std::string id = loopIdOf(MessageFileOf(InboundItems()[0]));
  ASSERT_FALSE(id.empty());
  // The first message must be gone before the new ones are written, or the later count of one
  // remaining file would be unclear.
  ASSERT_TRUE(WaitFor([] { return InboxFiles("alice").empty(); }, 10000));

  const std::string looped = "Subject: looped\r\nX-ZelvanePOPC: " + id + "\r\n\r\nback again\r\n";
  // The lower-case name checks that the header is recognised without regard to case.
  const std::string other = "Subject: other\r\nx-zelvanepopc: 0123456789ABCDEF0123456789ABCDEF\r\n\r\nbody\r\n";
  WriteFile(InboxPath() + "/A0000000000000000000000000000001.MAI", looped);
  WriteFile(InboxPath() + "/A0000000000000000000000000000002.MAI", other);
  ASSERT_TRUE(logged("Message has already passed through Zelvane POP Retreiver. Message ignored. Remote Domain "
                     "127.0.0.1 User alice@example.test\n"));
  // Two, because the first poll already wrote one such line.
  ASSERT_TRUE(logged("Retrieved 1 messages", 2));
  // The ignored message is not deleted: it stays on the server while the other one is removed.
  ASSERT_TRUE(WaitFor([] { return InboxFiles("alice").size() == 1; }, 10000));
  EXPECT_EQ(InboxFiles("alice")[0], "A0000000000000000000000000000001.MAI");
  const std::vector<std::string> items = InboundItems();
  ASSERT_EQ(items.size(), 2u);
  int others = 0;
  for (const std::string& item : items) {
    const std::string rest = withoutReceivedLine(MessageFileOf(item));
    EXPECT_EQ(rest.find("looped"), std::string::npos);
    if (rest.find("Subject: other") != std::string::npos) {
      ++others;
      // The foreign guard line is gone and this run's stands at the end of the headers, so exactly
      // one remains.
      EXPECT_EQ(rest, "Subject: other\r\nX-ZelvanePOPC: " + id + "\r\n\r\nbody\r\n");
    }
  }
  EXPECT_EQ(others, 1);
}

}  // namespace
