// CREATE, DELETE and RENAME against zvimaps over loopback: the replies and
// the directories they leave, names that try to leave the mailbox or reach
// INBOX and the mailbox itself, links that are never followed, and missing
// parents made only when the path creation mode allows it.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "services/imap/tests/imap_test_support.h"

namespace imaptest {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Paths are built on the disk side, so the tests check what the server really left there and not
// only what it replied.
std::string folder(const std::string& name) { return MailboxDirectory() + "/" + name; }
// Lies under the mail root but not inside the mailbox, so clearing the mailbox leaves it alone and
// SetUp has to clear it separately.
std::string outside() { return MailRoot() + "/outside-the-mailbox"; }

// One server process serves a whole suite, while each test gets a freshly built folder tree and
// its own logged-in connection. The derived classes differ only in the path creation mode they
// start the server with.
class FolderTreeServer : public ::testing::Test {
 protected:
  // The order matters: ResetConfiguration deletes the registry tree and writes it anew, so the
  // port and the mode are set after it, and both must be in place before the server starts.
  static void startServer(uint32_t pathCreationMode) {
    ResetConfiguration(StandardLogins());
    port_ = ListenOnFreePort();
    SetImapDword("Path Creation Mode", pathCreationMode);
    server_ = new ImapServer;
    ASSERT_TRUE(server_->start(port_));
  }
  static void TearDownTestSuite() { StopSuiteServer(server_); }

  void SetUp() override {
    ASSERT_TRUE(RemoveMailboxDirectory());
    fs::remove_all(outside());
    fs::create_directories(folder("Inbox"));
    fs::create_directories(folder("Work/2024/Q1"));
    testsupport::WriteBytes(folder("Work/2024/1.MAI"), "Subject: kept\r\n\r\nbody\r\n");
    fs::create_directories(folder("Old Name"));
    fs::create_directories(folder("Taken"));
    fs::create_directories(outside() + "/precious");
    // A link within the mailbox to a real directory elsewhere. Since Away/precious does exist
    // through it, a refusal of that name cannot be put down to a missing folder.
    fs::create_symlink(outside(), folder("Away"));
    ASSERT_FALSE(ConnectGreeted(connection_, port_).empty());
    ASSERT_EQ(LastLine(connection_.command("a1", kAliceLogin)), "a1 OK LOGIN completed\r\n");
  }
  void TearDown() override {
    // When SetUp stopped before connecting there is no session to log out of. Otherwise the server
    // must close the connection itself after LOGOUT.
    if (connection_.connected()) {
      connection_.command("z9", "LOGOUT");
      EXPECT_TRUE(connection_.closedWithin(10000));
    }
  }

  // Keeps just the last line of the answer, and the fixed tag is why the expected replies in the
  // tables start with "t1".
  std::string run(const std::string& text) { return LastLine(connection_.command("t1", text)); }

  static int port_;
  static ImapServer* server_;
  ImapConnection connection_;
};

int FolderTreeServer::port_ = 0;
ImapServer* FolderTreeServer::server_ = nullptr;

class ImapFolderTreeTest : public FolderTreeServer {
 protected:
  // With mode 1 a missing parent makes CREATE fail.
  static void SetUpTestSuite() { startServer(1); }
};

class ImapFolderTreeParentsTest : public FolderTreeServer {
 protected:
  // With mode 0 missing parents are made along the way.
  static void SetUpTestSuite() { startServer(0); }
};

TEST_F(ImapFolderTreeTest, CreateMakesOneLevelAndRefusesNamesThatLeaveTheMailbox) {
  struct Case {
    const char* command;
    const char* reply;
    const char* made;  // directory that must exist afterwards, or ""
  };
  // The cases share one mailbox and run in order: the second and third are refused only because
  // the first made Projects, and the third shows that letter case does not make a name new.
  const Case cases[] = {
      {"CREATE Projects", "t1 OK CREATE completed\r\n", "Projects"},
      {"CREATE Projects", "t1 NO CREATE folder already exists\r\n", "Projects"},  // already there
      {"CREATE projects", "t1 NO CREATE folder already exists\r\n", "Projects"},
      {"CREATE \"Sent Items\"", "t1 OK CREATE completed\r\n", "Sent Items"},
      {"CREATE Work/2024/Q2/", "t1 OK CREATE completed\r\n", "Work/2024/Q2"},
      {"CREATE Deep/Er", "t1 NO Could not create folder\r\n", ""},
      {"CREATE ../escape", "t1 BAD Invalid parameters.\r\n", ""},
      {"CREATE Work/..", "t1 BAD Invalid parameters.\r\n", ""},
      {"CREATE \"bad\x01name\"", "t1 NO CREATE folder name refused\r\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(run(c.command), c.reply);
    if (*c.made) {
      EXPECT_TRUE(fs::is_directory(folder(c.made)));
    }
  }
  // The refused Deep/Er must not leave its first level behind.
  EXPECT_FALSE(fs::exists(folder("Deep")));
  // Where ../escape would have landed: beside the mailbox directory, one level up.
  EXPECT_FALSE(fs::exists(MailRoot() + "/" + kPostoffice + "/MAILROOT/escape"));
  // Masked to the permission bits, the mode must be exactly 0700, with nothing for group or
  // others.
  EXPECT_EQ(fs::status(folder("Projects")).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(ImapFolderTreeParentsTest, CreateMakesMissingParentsWhenAllowed) {
  EXPECT_EQ(run("CREATE Deep/Er/Est"), "t1 OK CREATE completed\r\n");
  EXPECT_TRUE(fs::is_directory(folder("Deep/Er/Est")));
}

TEST_F(ImapFolderTreeTest, DeleteRemovesTheWholeTreeButNeverTheMailboxInboxOrWhatALinkReaches) {
  // Work holds nested folders and a message file, so this succeeds only if the removal is
  // recursive.
  EXPECT_EQ(run("DELETE Work"), "t1 OK DELETE Success\r\n");
  EXPECT_FALSE(fs::exists(folder("Work")));
  struct Case {
    const char* command;
    const char* reply;
  };
  // No case here may change the tree, so their order is free; the checks after the loop look at
  // the disk because a refusal in the reply alone would not prove that nothing was removed.
  const Case refused[] = {
      {"DELETE INBOX", "t1 NO DELETE folder name refused\r\n"},
      {"DELETE inbox", "t1 NO DELETE folder name refused\r\n"},
      {"DELETE \"\"", "t1 BAD DELETE Bad Source Parameter\r\n"},
      {"DELETE Old**", "t1 BAD DELETE Parent\r\n"},
      {"DELETE ../MAILROOT", "t1 BAD DELETE Parent\r\n"},
      {"DELETE \"Old Name", "t1 BAD DELETE Bad Parameters\r\n"},
      {"DELETE Away/precious", "t1 NO DELETE folder name refused\r\n"},
      {"DELETE Missing", "t1 NO DELETE folder does not exist\r\n"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(run(c.command), c.reply);
  }
  EXPECT_TRUE(fs::is_directory(folder("Inbox")));
  EXPECT_TRUE(fs::is_directory(folder("Old Name")));
  EXPECT_TRUE(fs::is_directory(outside() + "/precious"));
  // A link itself goes with its folder; what it points at stays.
  fs::create_directories(folder("Holder"));
  // Unlike Away, this link is met during the recursive removal and not named in the command.
  fs::create_symlink(outside(), folder("Holder/link"));
  EXPECT_EQ(run("DELETE Holder"), "t1 OK DELETE Success\r\n");
  EXPECT_FALSE(fs::exists(folder("Holder")));
  EXPECT_TRUE(fs::is_directory(outside() + "/precious"));
}

TEST_F(ImapFolderTreeTest, RenameMovesAFolderOnlyOntoAFreeName) {
  EXPECT_EQ(run("RENAME \"Old Name\" \"New Name\""), "t1 OK RENAME Success\r\n");
  EXPECT_TRUE(fs::is_directory(folder("New Name")));
  EXPECT_FALSE(fs::exists(folder("Old Name")));
  EXPECT_EQ(run("RENAME Work/2024 Work/Archive"), "t1 OK RENAME Success\r\n");
  // The message file came along with the renamed folder.
  EXPECT_TRUE(fs::exists(folder("Work/Archive/1.MAI")));
  struct Case {
    const char* command;
    const char* reply;
  };
  // The number in the reply tells the failures apart: 183 when the new name is taken, 2 when the
  // old one is missing.
  const Case cases[] = {
      {"RENAME \"New Name\" Taken", "t1 BAD RENAME command failed with error (183)\r\n"},
      {"RENAME Missing Other", "t1 BAD RENAME command failed with error (2)\r\n"},
      {"RENAME INBOX Mine", "t1 NO RENAME folder name refused\r\n"},
      {"RENAME Taken INBOX", "t1 NO RENAME folder name refused\r\n"},
      {"RENAME Taken ../Stolen", "t1 BAD Invalid parameters.\r\n"},
      {"RENAME Taken Away/Stolen", "t1 NO RENAME folder name refused\r\n"},
      {"RENAME \"Taken", "t1 BAD Incorrect parameters.\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(run(c.command), c.reply);
  }
  // Taken was the target of one refused rename and the source of others, and must have outlived
  // them all.
  EXPECT_TRUE(fs::is_directory(folder("Taken")));
  EXPECT_TRUE(fs::is_directory(folder("Inbox")));
  EXPECT_FALSE(fs::exists(outside() + "/Stolen"));
}

}  // namespace
}  // namespace imaptest
