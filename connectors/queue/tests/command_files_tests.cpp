// Command files: exact bytes after write, claim and reset; reading; claims
// racing between threads and processes; recipients.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "connectors/queue/command_files.h"
#include "connectors/queue/queue_file_lock.h"
#include "testsupport/files.h"
#include "testsupport/temp_home.h"

namespace {

using namespace zv::queue;

// Built on the first call and shared by every test of the process; the fixture asks for its queue
// folders below it.
testsupport::TempHome& Home() {
  static testsupport::TempHome home("queue-tests");
  return home;
}

// Gives each test a connector root with an Outgoing and an Inbound queue, and a record whose
// ConnectorName and MessageID together name the item file in either of them.
class CommandFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    root = testsupport::FreshFolder(Home().path("queues"));
    testsupport::MakeFolder(root + "/SF/Outgoing/Messages");
    testsupport::MakeFolder(root + "/SF/Inbound/Messages");
    outgoing = root + "/SF/Outgoing";
    // The expected bytes rest on this: a field the test leaves alone is an empty text or 0, which
    // gives lines such as "Server=" and "Retries=0".
    memset(&message, 0, sizeof message);
    SetFieldText(message.ConnectorName, "SF");
    SetFieldText(message.MessageID, kId);
  }

  // The same item name serves both queues, so a test can hold an outgoing and an inbound file at
  // once and tell which writer touched which.
  std::string itemFile(const char* queue = "Outgoing") const { return root + "/SF/" + queue + "/" + kId; }

  // 36 characters, well within the 63 that MessageID can hold, so SetFieldText does not cut it.
  static constexpr const char* kId = "0123456789ABCDEF0123456789ABCDEF.MAI";
  std::string root, outgoing;
  MessageContext message;
};

// Compares the whole file, so a changed key order, a missing empty value or a bare LF fails the
// test. Subject is set in the record and must not show up in the outgoing file.
TEST_F(CommandFiles, WriteCommandFileWritesTheKeysInOrderWithCrLf) {
  SetFieldText(message.Recipients, "[SF:po/alice];[SMTP:bob@example.org]");
  SetFieldText(message.Sender, "[SMTP:carol@example.org]");
  SetFieldText(message.ClientIP, "127.0.0.1");
  SetFieldText(message.Priority, "Normal");
  SetFieldText(message.Status, "Unsent");
  SetFieldText(message.Subject, "not written here");
  message.NextSendTime = 1700000001;
  message.TimeAcquired = 1700000000;
  message.AuthenticationStatus = 1;
  ASSERT_EQ(1, WriteCommandFile(root, message));
  EXPECT_EQ(
      "Recipients=[SF:po/alice];[SMTP:bob@example.org]\r\nServer=\r\nSender=[SMTP:carol@example.org]\r\n"
      "Retries=0\r\nNextSendTime=1700000001\r\nTimeAcquired=1700000000\r\nAuthenticationStatus=1\r\n"
      "MessageID=0123456789ABCDEF0123456789ABCDEF.MAI\r\nClientIP=127.0.0.1\r\nPriority=Normal\r\n"
      "Status=Unsent\r\n",
      testsupport::ReadBytes(itemFile()));
}

// The same record is written twice over the same file. With AuthenticationStatus 0 and a false
// last argument, the User and DSNFlags set above are left out; with 1 and true both lines appear,
// between AuthenticationStatus and Account.
TEST_F(CommandFiles, WriteInboundCommandFileWritesUserAndDsnOnlyWhenTheyApply) {
  SetFieldText(message.Recipients, "[SMTP:bob@example.org]");
  SetFieldText(message.Sender, "[SMTP:carol@example.org]");
  SetFieldText(message.Account, "po");
  SetFieldText(message.User, "alice");
  SetFieldText(message.DSNFlags, "RET=HDRS");
  SetFieldText(message.Status, "UnDelivered");
  SetFieldText(message.Subject, "Hello");
  message.TimeAcquired = 42;
  ASSERT_EQ(1, WriteInboundCommandFile(root, message, false));
  EXPECT_EQ(
      "Recipients=[SMTP:bob@example.org]\r\nServer=\r\nSender=[SMTP:carol@example.org]\r\nTimeAcquired=42\r\n"
      "ClientIP=\r\nAuthenticationStatus=0\r\nAccount=po\r\nStatus=UnDelivered\r\nCommandType=\r\n"
      "Subject=Hello\r\n",
      testsupport::ReadBytes(itemFile("Inbound")));

  message.AuthenticationStatus = 1;
  ASSERT_EQ(1, WriteInboundCommandFile(root, message, true));
  EXPECT_EQ(
      "Recipients=[SMTP:bob@example.org]\r\nServer=\r\nSender=[SMTP:carol@example.org]\r\nTimeAcquired=42\r\n"
      "ClientIP=\r\nAuthenticationStatus=1\r\nUser=alice\r\nDSNFlags=RET=HDRS\r\nAccount=po\r\n"
      "Status=UnDelivered\r\nCommandType=\r\nSubject=Hello\r\n",
      testsupport::ReadBytes(itemFile("Inbound")));
}

// A line break inside a value would start a new line in the file, and with it a forged key such as
// Status; a MessageID or ConnectorName that is no plain name would lead out of the queue folder.
TEST_F(CommandFiles, ValuesWithLineBreaksAndBadNamesAreRefusedAndNothingIsWritten) {
  testsupport::WriteBytes(itemFile(), "Status=Unsent\r\n");
  testsupport::WriteBytes(itemFile("Inbound"), "Status=UnDelivered\r\n");
  struct Case {
    const char* field;
    const char* value;
  };
  for (Case c : {Case{"Subject", "Hi\r\nStatus=Unsent"}, Case{"Sender", "a\nb"}, Case{"Recipients", "x\ry"},
                 Case{"MessageID", "../evil.MAI"}, Case{"ConnectorName", ".."}, Case{"MessageID", ""}}) {
    SCOPED_TRACE(std::string(c.field) + "=" + c.value);
    // A copy for each case, so that one bad value does not carry over into the next.
    MessageContext bad = message;
    SetFieldText(bad.Status, "Unsent");
    char* field = !strcmp(c.field, "Subject")      ? bad.Subject
                  : !strcmp(c.field, "Sender")     ? bad.Sender
                  : !strcmp(c.field, "Recipients") ? bad.Recipients
                  : !strcmp(c.field, "MessageID")  ? bad.MessageID
                                                   : bad.ConnectorName;
    // Copied without a bound: the longest value has 17 characters and the smallest of these fields
    // holds 63.
    strcpy(field, c.value);
    bool subjectOnly = !strcmp(c.field, "Subject");  // the outgoing writer leaves Subject out
    EXPECT_EQ(subjectOnly ? 1 : 0, WriteCommandFile(root, bad));
    EXPECT_EQ(0, WriteInboundCommandFile(root, bad, false));
    // The refused write must leave the earlier file as it was, neither emptied nor half replaced.
    EXPECT_EQ("Status=UnDelivered\r\n", testsupport::ReadBytes(itemFile("Inbound")));
    // The Subject case has just replaced the outgoing file with a valid one, so the starting bytes
    // are put back for the next case.
    testsupport::WriteBytes(itemFile(), "Status=Unsent\r\n");
  }
  // Seen from a queue folder, "../evil.MAI" would land in SF; the root above it is looked at as
  // well.
  EXPECT_FALSE(testsupport::Exists(root + "/evil.MAI"));
  EXPECT_FALSE(testsupport::Exists(root + "/SF/evil.MAI"));
}

// One file mixes line ends, unknown keys and lookalikes. " Status=Delivering" starts with a space
// and "Subject=Status=Delivering" has the key inside a value, so neither may set Status; only the
// last line does.
TEST_F(CommandFiles, ReadCommandFileTakesKnownKeysAtLineStartsWithEitherLineEnd) {
  std::string dsn(1023, 'D');
  testsupport::WriteBytes(itemFile(),
                          "Recipients=[SF:po/alice]\nServer=mx.example.org\nSender=[SMTP:c@example.org]\r\n"
                          "Retries=3\nNextSendTime=17x\nTimeAcquired=-5\n\nMessageID=" +
                              std::string(kId) +
                              "\nClientIP=10.0.0.1\nSubject=Status=Delivering\nPriority=Normal\nCommandType=NDR\n"
                              "Account=other\nUser=mallory\nAuthenticationStatus=1\nX-Unknown=1\n"
                              " Status=Delivering\nDomainName=example.org\nDSNFlags=" +
                              dsn + "\nStatus=Unsent\n");
  ASSERT_EQ(1, ReadCommandFile(root, message, true));
  EXPECT_STREQ("[SF:po/alice]", message.Recipients);
  EXPECT_STREQ("", message.Server);  // not read from outgoing items
  EXPECT_STREQ("[SMTP:c@example.org]", message.Sender);
  EXPECT_EQ(3, message.Retries);
  // Digits are read up to the first other character: "17x" gives 17.
  EXPECT_EQ(17, message.NextSendTime);
  EXPECT_EQ(-5, message.TimeAcquired);
  EXPECT_STREQ(kId, message.MessageID);
  EXPECT_STREQ("10.0.0.1", message.ClientIP);
  EXPECT_STREQ("Status=Delivering", message.Subject);
  EXPECT_STREQ("Normal", message.Priority);
  EXPECT_STREQ("NDR", message.CommandType);
  // Account, User and AuthenticationStatus stand in the file with other values, but an outgoing
  // item does not supply them, so the record keeps what the fixture set.
  EXPECT_STREQ("", message.Account);
  EXPECT_STREQ("", message.User);
  EXPECT_EQ(0, message.AuthenticationStatus);
  EXPECT_STREQ("example.org", message.DomainName);
  // The value of 1023 characters is cut to the field's 128 less one.
  EXPECT_EQ(std::string(127, 'D'), message.DSNFlags);
  EXPECT_STREQ("Unsent", message.Status);

  // The copy already holds the flags from the first read, so they are emptied to show that a read
  // with false does not fill them.
  MessageContext withoutDsn = message;
  withoutDsn.DSNFlags[0] = '\0';
  ASSERT_EQ(1, ReadCommandFile(root, withoutDsn, false));
  EXPECT_STREQ("", withoutDsn.DSNFlags);

  // MessageID picks the file to read, so a name without a file gives 0.
  SetFieldText(message.MessageID, "MISSING.MAI");
  EXPECT_EQ(0, ReadCommandFile(root, message, false));
}

// "Subject=" and 24990 letters put the second "Status=" 24998 characters into its line. A reader
// that took long lines in pieces could meet it at the start of a piece and take it for a key.
TEST_F(CommandFiles, ATextInsideAnOverlongLineIsNoKey) {
  testsupport::WriteBytes(itemFile(), "Status=Unsent\nSubject=" + std::string(24990, 's') + "Status=Delivering\n");
  ASSERT_EQ(1, ReadCommandFile(root, message, false));
  EXPECT_STREQ("Unsent", message.Status);
  EXPECT_EQ(1023u, strlen(message.Subject));
}

// One claim: the file's bytes before it, the time handed in as the present, the expected result
// and the bytes expected afterwards.
struct ClaimCase {
  const char* name;
  std::string before;
  int64_t now;
  int result;
  std::string after;  // "" for unchanged
};

// An item is due once NextSendTime is not later than now: 100 at time 100 is claimed, 101 is not,
// and a file without that line counts as due. "AuthenticationStatus=0" ends in the same letters as
// the key but must not be taken for Status. Line ends, key order and unknown lines stay as they
// were.
TEST_F(CommandFiles, LockCommandFileChangesOnlyTheStatusValue) {
  const std::vector<ClaimCase> cases = {
      {"lower case, due", "Sender=x\r\nNextSendTime=100\r\nStatus=unsent\r\nX-Other=keep\r\n", 100, 1,
       "Sender=x\r\nNextSendTime=100\r\nStatus=Delivering\r\nX-Other=keep\r\n"},
      {"one second early", "NextSendTime=101\r\nStatus=Unsent\r\n", 100, 0, ""},
      {"status first, LF ends", "Status=Unsent\nNextSendTime=5\nSubject=a\n", 100, 1,
       "Status=Delivering\nNextSendTime=5\nSubject=a\n"},
      {"authentication line first", "AuthenticationStatus=0\r\nStatus=Unsent\r\n", 100, 1,
       "AuthenticationStatus=0\r\nStatus=Delivering\r\n"},
      {"no final line end", "NextSendTime=1\r\nStatus=Unsent", 100, 1, "NextSendTime=1\r\nStatus=Delivering"},
      {"already delivering", "NextSendTime=1\r\nStatus=Delivering\r\n", 100, 0, ""},
      {"status only inside a value", "Subject=Status=Unsent\r\nNextSendTime=1\r\n", 100, 0, ""},
      {"no status", "NextSendTime=1\r\n", 100, 0, ""},
  };
  for (const ClaimCase& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::WriteBytes(itemFile(), c.before);
    EXPECT_EQ(c.result, LockCommandFile(outgoing, kId, "Delivering", c.now));
    // A refused claim is compared byte for byte with the file before it, so it may not even
    // normalise line ends.
    EXPECT_EQ(c.after.empty() ? c.before : c.after, testsupport::ReadBytes(itemFile()));
  }
  EXPECT_EQ(0, LockCommandFile(outgoing, "MISSING.MAI", "Delivering", 100));
  EXPECT_EQ(0, LockCommandFile(outgoing, "../SF/Outgoing/" + std::string(kId), "Delivering", 100));
}

// A flock belongs to the open file, not to the process, so a second open within this one process
// is already kept out and no child is needed. Once the holder lets go, the same claim succeeds.
TEST_F(CommandFiles, AClaimFailsWhileAnotherHolderHasTheFile) {
  testsupport::WriteBytes(itemFile(), "Status=Unsent\r\n");
  QueueFileLock held;
  ASSERT_EQ(QueueFileLock::Result::Locked, held.acquire(itemFile()));
  EXPECT_EQ(0, LockCommandFile(outgoing, kId, "Delivering", 100));
  EXPECT_EQ("Status=Unsent\r\n", testsupport::ReadBytes(itemFile()));
  held.release();
  EXPECT_EQ(1, LockCommandFile(outgoing, kId, "Delivering", 100));
}

// Each item is tried four times, by two threads in each of two processes, which covers exclusion
// inside a process as well as between processes.
TEST_F(CommandFiles, OfRacingClaimsOnlyOneWinsEachItem) {
  // Each child reports its wins as its exit status, which carries only 0 to 255, so the number of
  // items has to stay below that.
  constexpr int kItems = 60;
  std::vector<std::string> names;
  for (int i = 0; i < kItems; ++i) {
    names.push_back("ITEM" + std::to_string(i) + ".MAI");
    testsupport::WriteBytes(outgoing + "/" + names.back(), "NextSendTime=1\r\nStatus=Unsent\r\nSubject=s\r\n");
  }
  // Two processes, each with two threads, claim every item.
  auto claimAll = [&](std::atomic<int>& wins) {
    for (const std::string& name : names) wins += LockCommandFile(outgoing, name, "Delivering", 100);
  };
  std::vector<pid_t> children;
  // The pipe is a starting gate: no byte is ever sent, and the children wait in read until the
  // last write end is closed.
  int go[2];
  ASSERT_EQ(0, pipe(go));
  for (int p = 0; p < 2; ++p) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The child inherited a write end of its own; while that stayed open, its read below would
      // never see the end of the pipe.
      close(go[1]);
      char byte;
      // End of file gives 0 and lets the child go on. An error exits with 255, which spoils the
      // total and so fails the test.
      if (read(go[0], &byte, 1) < 0) _exit(255);
      std::atomic<int> wins{0};
      std::thread other([&] { claimAll(wins); });
      claimAll(wins);
      other.join();
      // Leaves without running static destructors, so the child does not tear down the Home()
      // object it shares with the parent by fork.
      _exit(wins.load());
    }
    children.push_back(pid);
  }
  close(go[0]);
  close(go[1]);  // both start at once
  int total = 0;
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    total += WEXITSTATUS(status);
  }
  // Two winners for one item would raise the sum above 60, and an item nobody got would lower it.
  EXPECT_EQ(kItems, total);
  for (const std::string& name : names)
    EXPECT_EQ("NextSendTime=1\r\nStatus=Delivering\r\nSubject=s\r\n", testsupport::ReadBytes(outgoing + "/" + name));
}

// Status, Retries and both times are set anew, here to 1234, while unknown keys and the order of
// lines stay. Every LF becomes CRLF, but a last line without an end does not gain one.
TEST_F(CommandFiles, ResetMessageStatusRewritesTheQueueKeysAndKeepsTheRest) {
  testsupport::WriteBytes(itemFile(),
                          "Recipients=[SF:po/a]\nAuthenticationStatus=0\r\nStatus=Delivering\nRetries=7\n"
                          "TimeAcquired=1\nNextSendTime=2\nX-Unknown=kept\nSubject=Status=odd\nlast");
  EXPECT_EQ(1, ResetMessageStatus(outgoing, kId, 1234));
  EXPECT_EQ(
      "Recipients=[SF:po/a]\r\nAuthenticationStatus=0\r\nStatus=Unsent\r\nRetries=0\r\n"
      "TimeAcquired=1234\r\nNextSendTime=1234\r\nX-Unknown=kept\r\nSubject=Status=odd\r\nlast",
      testsupport::ReadBytes(itemFile()));

  testsupport::WriteBytes(itemFile(), "Recipients=[SF:po/a]\n");
  // Without a Status line there is nothing to reset and the result is 0, yet the file has still
  // been rewritten with CRLF.
  EXPECT_EQ(0, ResetMessageStatus(outgoing, kId, 1234));
  EXPECT_EQ("Recipients=[SF:po/a]\r\n", testsupport::ReadBytes(itemFile()));
  EXPECT_EQ(0, ResetMessageStatus(outgoing, "MISSING.MAI", 1234));
}

TEST_F(CommandFiles, AnLfFileIsReadWholeAndGetsCrLfAfterTheReset) {
  testsupport::WriteBytes(itemFile(), "Recipients=[SF:po/a]\nSender=[SMTP:s@x]\nStatus=Delivering\nPriority=Normal\n");
  ASSERT_EQ(1, ReadCommandFile(root, message, false));
  EXPECT_STREQ("[SF:po/a]", message.Recipients);
  EXPECT_STREQ("[SMTP:s@x]", message.Sender);
  EXPECT_STREQ("Delivering", message.Status);
  EXPECT_STREQ("Normal", message.Priority);
  // The time 9 appears nowhere in the result: the reset changes the lines a file has and adds no
  // missing Retries or time lines.
  ASSERT_EQ(1, ResetMessageStatus(outgoing, kId, 9));
  EXPECT_EQ("Recipients=[SF:po/a]\r\nSender=[SMTP:s@x]\r\nStatus=Unsent\r\nPriority=Normal\r\n",
            testsupport::ReadBytes(itemFile()));
}

// The lock held here stands in for another process at work on the item. The write must give up
// with 0 and leave the old bytes, then succeed as soon as the lock is gone.
TEST_F(CommandFiles, WritingAFileAnotherHolderKeepsFailsAfterTheRetries) {
  testsupport::WriteBytes(itemFile(), "Status=Unsent\r\n");
  QueueFileLock held;
  ASSERT_EQ(QueueFileLock::Result::Locked, held.acquire(itemFile()));
  // Small values keep the blocked write short. The setting outlasts this test's fixture, so it is
  // set again at the end.
  SetQueueWriteRetry(3, 1);
  SetFieldText(message.Status, "Unsent");
  EXPECT_EQ(0, WriteCommandFile(root, message));
  EXPECT_EQ("Status=Unsent\r\n", testsupport::ReadBytes(itemFile()));
  held.release();
  EXPECT_EQ(1, WriteCommandFile(root, message));
  SetQueueWriteRetry(10, 2000);
}

// The first Recipients line takes the new list in place and the second is dropped, so one list
// remains. The bare LF after X-Unknown and the open last line are kept, unlike in a reset.
TEST_F(CommandFiles, RewriteRecipientsChangesOnlyThatLine) {
  testsupport::WriteBytes(itemFile("Inbound"), "Recipients=[SF:po/a]\r\nX-Unknown=1\nRecipients=[SF:po/b]\r\nSubject=s");
  ASSERT_EQ(1, RewriteRecipients(itemFile("Inbound"), "[SF:po/a];[SF:po/c]"));
  EXPECT_EQ("Recipients=[SF:po/a];[SF:po/c]\r\nX-Unknown=1\nSubject=s", testsupport::ReadBytes(itemFile("Inbound")));
  // A list with a line break is refused, as it would add a Status line of its own.
  EXPECT_EQ(0, RewriteRecipients(itemFile("Inbound"), "[SF:po/a]\r\nStatus=Unsent"));
  EXPECT_EQ(0, RewriteRecipients(root + "/SF/Inbound/MISSING.MAI", "[SF:po/a]"));
}

// The record's names alone pick the file. No message file was made for this item, and the result
// is 1 all the same.
TEST_F(CommandFiles, DeleteCommandFileRemovesTheOutgoingItem) {
  testsupport::WriteBytes(itemFile(), "Status=Unsent\r\n");
  EXPECT_EQ(1, DeleteCommandFile(root, message));
  EXPECT_FALSE(testsupport::Exists(itemFile()));
}

TEST(MessageRecord, AddRecipientStopsAtTheCountAndTheSize) {
  MessageContext message{};
  EXPECT_EQ(1, AddRecipient(message, "[SF:po/a]", 1));
  // The second address takes the count to 2, past the limit of 1, and the list keeps only the
  // first.
  EXPECT_EQ(kRecipientsFull, AddRecipient(message, "[SF:po/b]", 1));
  EXPECT_STREQ("[SF:po/a]", message.Recipients);

  // Starts afresh because the refused address has left the count at 2.
  message = MessageContext{};
  EXPECT_EQ(1, AddRecipient(message, "[SF:po/a]", 10));
  EXPECT_EQ(1, AddRecipient(message, "[SMTP:b@example.org]", 10));
  EXPECT_STREQ("[SF:po/a];[SMTP:b@example.org]", message.Recipients);
  EXPECT_EQ(2, message.RecipientCount);
  // Either text would smuggle something in: a further line in the command file, or two entries
  // counted as one.
  EXPECT_EQ(0, AddRecipient(message, "[SF:po/x]\r\nStatus=Unsent", 10));
  EXPECT_EQ(0, AddRecipient(message, "[SF:po/x];[SF:po/y]", 10));

  struct SizeCase {
    size_t existing;
    size_t address;
    int result;
  };
  // Recipients holds 23999 characters. 23978 + 1 + 20 fills it exactly, 23979 is one too long, and
  // 23990 would run well past the end.
  for (SizeCase c : {SizeCase{23990, 20, kRecipientsFull}, SizeCase{23978, 20, 1}, SizeCase{23979, 20, kRecipientsFull}}) {
    SCOPED_TRACE(c.existing);
    message = MessageContext{};
    // Filled directly, so RecipientCount is still 0 and the limit of 1000 plays no part; only the
    // size decides.
    SetFieldText(message.Recipients, std::string(c.existing, 'r'));
    EXPECT_EQ(c.result, AddRecipient(message, std::string(c.address, 'a'), 1000));
    EXPECT_EQ(c.result == 1 ? c.existing + 1 + c.address : c.existing, strlen(message.Recipients));
  }
}

// Clearing spares Server, Status and Retries, so a caller that reuses a record must set those
// itself.
TEST(MessageRecord, ClearAndUnsent) {
  MessageContext message{};
  SetFieldText(message.Sender, "s");
  SetFieldText(message.Server, "kept");
  SetFieldText(message.Status, "UNSENT");
  message.RecipientCount = 4;
  message.AuthenticationStatus = 1;
  message.Retries = 2;
  EXPECT_EQ(1, IsMessageUnsent(message));
  EXPECT_EQ(1, ClearMessageRecord(message));
  EXPECT_STREQ("", message.Sender);
  EXPECT_STREQ("kept", message.Server);
  EXPECT_EQ(0, message.RecipientCount);
  EXPECT_EQ(0, message.AuthenticationStatus);
  EXPECT_EQ(2, message.Retries);
  // The whole text is compared, so a value that merely begins with "Unsent" does not count.
  SetFieldText(message.Status, "Unsent2");
  EXPECT_EQ(0, IsMessageUnsent(message));
}

}  // namespace
