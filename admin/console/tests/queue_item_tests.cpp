// Queue items of the console's folder lists (deleted, put back into a queue
// with and without the filter bypass, status lines reset) and the mail
// folder sizes of the mailbox list.
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "admin/console/mail_folder_sizes.h"
#include "admin/console/mod_config.h"
#include "admin/console/queue_items.h"
#include "admin/console/tests/console_test_home.h"
#include "testsupport/files.h"

namespace consoletest {
namespace {

using namespace zv::console;

std::string folder(const std::string& name) { return testsupport::FreshFolder(home() + "/queue-items/" + name); }

TEST(QueueItems, StatusLinesWhateverTheirCaseOrLineEnds) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"Status=Quarantined\r\n", "Status=UnDelivered\r\n"},
      {"a=1\r\nstatus=Delivering\r\nb=2", "a=1\r\nStatus=UnDelivered\r\nb=2"},
      {"STATUS=x\nSender=[SMTP:a@b]\n", "Status=UnDelivered\nSender=[SMTP:a@b]\n"},
      // Only the whole key counts.
      {"X-Status=1\r\nStatusText=ok\r\n", "X-Status=1\r\nStatusText=ok\r\n"},
      {"Status\r\n", "Status\r\n"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(withStatusReset(c.in), c.out) << c.in;
}

TEST(QueueItems, DeleteLeavesAMessageWithoutItsCommandFile) {
  const std::string q = folder("delete");
  testsupport::WriteBytes(q + "/messages/A.MAI", "m");
  EXPECT_TRUE(deleteQueueItem(q + "/A.MAI"));
  EXPECT_TRUE(testsupport::Exists(q + "/messages/A.MAI"));
  testsupport::WriteBytes(q + "/A.MAI", "c");
  EXPECT_TRUE(deleteQueueItem(q + "/A.MAI"));
  EXPECT_FALSE(testsupport::Exists(q + "/A.MAI"));
  EXPECT_FALSE(testsupport::Exists(q + "/messages/A.MAI"));
}

TEST(QueueItems, RequeueCopiesBytesAndNeverReplaces) {
  const std::string q = folder("quarantine");
  const std::string target = folder("inbound");
  // 8-bit text and LF line ends stay as they were.
  const std::string message = "Subject: caf\xE9\nFrom: <a@b>\n\nbody\n";
  testsupport::WriteBytes(q + "/messages/A.MAI", message);
  testsupport::WriteBytes(q + "/A.MAI", "Status=Quarantined\r\n");
  ASSERT_TRUE(requeueQuarantinedMessageUnfiltered(q + "/A.MAI", target));
  EXPECT_EQ(testsupport::ReadBytes(target + "/messages/A.MAI"), "Subject: caf\xE9\nFrom: <a@b>\nX-ZVFilter: 1\r\n\nbody\n");
  EXPECT_EQ(testsupport::ReadBytes(target + "/A.MAI"), "Status=UnDelivered\r\n");
  // Without an empty line the message is copied as it is.
  testsupport::WriteBytes(q + "/messages/B.MAI", "Subject: x\r\nno body");
  testsupport::WriteBytes(q + "/B.MAI", "Status=Quarantined\r\n");
  ASSERT_TRUE(requeueQuarantinedMessageUnfiltered(q + "/B.MAI", target));
  EXPECT_EQ(testsupport::ReadBytes(target + "/messages/B.MAI"), "Subject: x\r\nno body");
  // A message already queued under the name: nothing moves, nothing is replaced.
  testsupport::WriteBytes(q + "/messages/A.MAI", "second");
  testsupport::WriteBytes(q + "/A.MAI", "Status=Quarantined\r\n");
  EXPECT_FALSE(requeueQuarantinedMessage(q + "/A.MAI", target));
  EXPECT_FALSE(requeueQuarantinedMessageUnfiltered(q + "/A.MAI", target));
  EXPECT_EQ(testsupport::ReadBytes(q + "/messages/A.MAI"), "second");
  EXPECT_EQ(testsupport::ReadBytes(target + "/messages/A.MAI"), "Subject: caf\xE9\nFrom: <a@b>\nX-ZVFilter: 1\r\n\nbody\n");
  // Only a message file left in the target, its command file gone meanwhile:
  // the message's name is still taken.
  testsupport::WriteBytes(target + "/messages/C.MAI", "left");
  testsupport::WriteBytes(q + "/messages/C.MAI", "mine");
  testsupport::WriteBytes(q + "/C.MAI", "Status=Quarantined\r\n");
  EXPECT_FALSE(requeueQuarantinedMessage(q + "/C.MAI", target));
  EXPECT_EQ(testsupport::ReadBytes(q + "/messages/C.MAI"), "mine");
  EXPECT_FALSE(testsupport::Exists(target + "/C.MAI"));
}

TEST(QueueItems, NodeFilesOfTheTwoLogNodesOnly) {
  useInstallation();
  const std::string bad = folder("bad");
  testsupport::WriteBytes(bad + "/A.MAI", "a");
  testsupport::WriteBytes(home() + "/queue-items/outside", "keep");
  ModConfig config(ModRegistry([](const std::string&, const std::string&, MessageIcon) {}));
  config.setText(Setting::BadMailDirectory, bad, "");
  EXPECT_EQ(deleteNodeFile(config, "", "nodQuarantine", "A.MAI"), 0);
  EXPECT_EQ(deleteNodeFile(config, "", "nodBadMail", "../outside"), 0);
  EXPECT_TRUE(testsupport::Exists(home() + "/queue-items/outside"));
  EXPECT_NE(deleteNodeFile(config, "", "nodBadMail", "A.MAI"), 0);
  EXPECT_FALSE(testsupport::Exists(bad + "/A.MAI"));
  EXPECT_EQ(deleteNodeFile(config, "", "nodBadMail", "A.MAI"), 0);
}

TEST(MailFolderSizes, CachesOfEveryFolderBelowTheMailbox) {
  const std::string box = folder("mailbox");
  // 10 + 5 + 2 kilobytes in three folders' caches; the mailbox's own files are not counted.
  testsupport::WriteBytes(box + "/Inbox/_DIRSIZE.TMP", "10");
  testsupport::WriteBytes(box + "/Sent Items/_DIRSIZE.TMP", "5");
  testsupport::WriteBytes(box + "/Inbox/Sub/_DIRSIZE.TMP", "2\r\n");
  testsupport::WriteBytes(box + "/mailbox.sys", std::string(5000, 'x'));
  EXPECT_EQ(getMailFolderSize(box), 17408);
  // A folder without a cache is scanned and gets one; one without messages gets none.
  testsupport::WriteBytes(box + "/Drafts/D.MAI", std::string(2048, 'd'));
  testsupport::MakeFolder(box + "/Empty");
  EXPECT_EQ(getMailFolderSize(box), 17408 + 2048);
  EXPECT_EQ(testsupport::ReadBytes(box + "/Drafts/_DIRSIZE.TMP"), "2\r\n");
  EXPECT_FALSE(testsupport::Exists(box + "/Empty/_DIRSIZE.TMP"));
  // Every file of the tree for the other measure.
  EXPECT_EQ(getFolderSize(box), 5000 + 2048 + 2 + 1 + 3 + 3);
  EXPECT_EQ(getMailFolderSize(box + "/missing"), 0);
  EXPECT_EQ(getFolderSize(box + "/missing"), 0);
  // A cache that is no number ends its level with what was summed.
  testsupport::WriteBytes(box + "/Inbox/_DIRSIZE.TMP", "ten");
  EXPECT_LT(getMailFolderSize(box), 17408 + 2048);
}

// The one-walk figures of a mailbox row are the two separate measures, for
// every shape of mailbox folder.
TEST(MailFolderSizes, MailboxFiguresAreTheSeparateMeasures) {
  const std::string root = folder("figures");
  const std::string outside = folder("figures-outside");
  testsupport::WriteBytes(outside + "/X.MAI", "outside");
  testsupport::WriteBytes(outside + "/Inbox/Y.MAI", "outside");
  struct Case {
    const char* name;
    void (*make)(const std::string& box, const std::string& outside);
  };
  const Case cases[] = {
      {"plain",
       [](const std::string& box, const std::string&) {
         testsupport::WriteBytes(box + "/Inbox/A.MAI", std::string(300, 'a'));
         testsupport::WriteBytes(box + "/Inbox/b.mai", "bb");
         testsupport::WriteBytes(box + "/Inbox/_DIRSIZE.TMP", "1");
         testsupport::WriteBytes(box + "/Inbox/notes.txt", "n");
         testsupport::WriteBytes(box + "/Inbox/Sub/C.MAI", "ccc");
         testsupport::WriteBytes(box + "/Sent Items/D.MAI", "dddd");
         testsupport::WriteBytes(box + "/Sent Items/Inbox/E.MAI", "e");
         testsupport::WriteBytes(box + "/MAILBOX.SYS", "q");
       }},
      {"inbox spelt otherwise",
       [](const std::string& box, const std::string&) { testsupport::WriteBytes(box + "/INBOX/A.MAI", "a"); }},
      {"no inbox", [](const std::string& box, const std::string&) { testsupport::MakeFolder(box + "/Drafts"); }},
      {"empty inbox", [](const std::string& box, const std::string&) { testsupport::MakeFolder(box + "/Inbox"); }},
      {"inbox is a link",
       [](const std::string& box, const std::string& outside) {
         testsupport::MakeFolder(box);
         ASSERT_EQ(::symlink((outside + "/Inbox").c_str(), (box + "/Inbox").c_str()), 0);
       }},
      {"message folder named like a message",
       [](const std::string& box, const std::string&) { testsupport::WriteBytes(box + "/Inbox/F.MAI/G.MAI", "g"); }},
      {"missing mailbox folder", [](const std::string&, const std::string&) {}},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string box = root + "/box" + std::to_string(index++);
    c.make(box, outside);
    const MailboxFigures figures = getMailboxFigures(root, box);
    EXPECT_EQ(figures.bytes, getFolderSize(root, box));
    EXPECT_EQ(figures.inboxMessages, getInboxMessageCount(root, box));
  }
  const MailboxFigures plain = getMailboxFigures(root, root + "/box0");
  EXPECT_EQ(plain.bytes, 300 + 2 + 1 + 1 + 3 + 4 + 1 + 1);
  EXPECT_EQ(plain.inboxMessages, 2);
  // The mailbox folder itself a link: neither measure reaches it.
  ASSERT_EQ(::symlink(outside.c_str(), (root + "/linked").c_str()), 0);
  const MailboxFigures linked = getMailboxFigures(root, root + "/linked");
  EXPECT_EQ(linked.bytes, 0);
  EXPECT_EQ(linked.inboxMessages, getInboxMessageCount(root, root + "/linked"));
  EXPECT_EQ(linked.inboxMessages, 0);
}

}  // namespace
}  // namespace consoletest
