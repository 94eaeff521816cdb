// A postoffice with its own root (`PostofficeRoot`, with custom postoffice
// paths allowed): ZVAIPO makes and removes the mailbox folders there and
// works out a mailbox's size from them; removing the postoffice leaves the
// administrator's directory alone.
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "platform/registry.h"
#include "providers/interfaces/postoffice/tests/postoffice_ops_support.h"
#include "testsupport/dependencies.h"

namespace fronttest {
namespace {

namespace fs = std::filesystem;
using zv::reg::Hive;

TEST(CustomPostofficeRoot, FoldersAndSizesFollowThePostofficeRoot) {
  ZV_REQUIRE_BUILT(haveTabBackend(), "ZVAIPOTD");
  ChildOutcome outcome = runInChild([] {
    TabInstallation installation = configureTabInstallation();
    configureArea("SOFTWARE\\Zelvane\\Zelvane\\Providers\\System", "TAB", "ZVAISOTD.DLL");
    const std::string custom = std::string(getenv("ZELVANE_HOME")) + "/custom/sales";
    fs::create_directories(custom);
    writeFile(installation.config + "/POSTOFFICES/Sales/POSTOFFICE.SYS",
              "[General]\r\nPostofficeRoot=" + custom + "\r\n");
    EXPECT_TRUE(zv::reg::setDword(Hive::LocalMachine, "SOFTWARE\\Zelvane\\Zelvane", "Allow Custom Postoffice Paths", 1));
    void* front = openPostofficeFront();

    PostofficeRecord postoffice = postofficeRecord("Sales", "Sales");
    EXPECT_EQ(callExport(front, "PostofficeAdd", &postoffice), 1);
    EXPECT_TRUE(fs::is_directory(custom + "/MAILROOT"));
    MailboxRecord alice = mailboxRecord("Sales", "alice");
    EXPECT_EQ(callExport(front, "MailboxAdd", &alice), 1);
    EXPECT_TRUE(fs::is_directory(custom + "/MAILROOT/alice/Inbox"));
    EXPECT_FALSE(fs::exists(installation.mailRoot + "/Sales"));

    // The quota figure comes from the mailbox below the custom root.
    writeFile(custom + "/MAILROOT/alice/Inbox/A.MAI", std::string(3072, 'a'));
    MailboxRecord asked = mailboxRecord("Sales", "alice");
    asked.Size = -1;
    EXPECT_EQ(callExport(front, "MailboxGet", &asked), 1);
    EXPECT_EQ(asked.Size, 3);
    EXPECT_EQ(readFile(custom + "/MAILROOT/alice/Inbox/_DIRSIZE.TMP"), "3");

    MailboxRecord removed = mailboxRecord("Sales", "alice");
    EXPECT_EQ(callExport(front, "MailboxRemove", &removed), 1);
    EXPECT_FALSE(fs::exists(custom + "/MAILROOT/alice"));
    EXPECT_EQ(callExport(front, "PostofficeRemove", &postoffice), 1);
    EXPECT_TRUE(fs::is_directory(custom + "/MAILROOT"));
  });
  EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
}

// The custom root is the administrator's own: a link there is followed (as
// the store follows it). A root configured below the mail root is walked
// from the mail root, so a link the service user planted above it leads
// nowhere.
TEST(CustomPostofficeRoot, TheRootItselfMayBeALinkButNoLinkBelowTheMailRootIsFollowed) {
  ZV_REQUIRE_BUILT(haveTabBackend(), "ZVAIPOTD");
  ChildOutcome outcome = runInChild([] {
    TabInstallation installation = configureTabInstallation();
    configureArea("SOFTWARE\\Zelvane\\Zelvane\\Providers\\System", "TAB", "ZVAISOTD.DLL");
    const std::string home = getenv("ZELVANE_HOME");
    fs::create_directories(home + "/real/sales");
    fs::create_directory_symlink(home + "/real/sales", home + "/sales");
    fs::create_directories(home + "/outside");
    fs::create_directory_symlink(home + "/outside", installation.mailRoot + "/planted");
    writeFile(installation.config + "/POSTOFFICES/Sales/POSTOFFICE.SYS",
              "[General]\r\nPostofficeRoot=" + home + "/sales\r\n");
    writeFile(installation.config + "/POSTOFFICES/Below/POSTOFFICE.SYS",
              "[General]\r\nPostofficeRoot=" + installation.mailRoot + "/planted/below\r\n");
    EXPECT_TRUE(zv::reg::setDword(Hive::LocalMachine, "SOFTWARE\\Zelvane\\Zelvane", "Allow Custom Postoffice Paths", 1));
    void* front = openPostofficeFront();

    for (const char* name : {"Sales", "Below"}) {
      PostofficeRecord postoffice = postofficeRecord(name, name);
      EXPECT_EQ(callExport(front, "PostofficeAdd", &postoffice), 1);
      MailboxRecord alice = mailboxRecord(name, "alice");
      EXPECT_EQ(callExport(front, "MailboxAdd", &alice), 1);
    }
    EXPECT_TRUE(fs::is_directory(home + "/real/sales/MAILROOT/alice/Inbox"));
    EXPECT_EQ(treeBelow(home + "/outside"), std::set<std::string>{});

    MailboxRecord removed = mailboxRecord("Sales", "alice");
    EXPECT_EQ(callExport(front, "MailboxRemove", &removed), 1);
    EXPECT_FALSE(fs::exists(home + "/real/sales/MAILROOT/alice"));
    EXPECT_TRUE(fs::is_directory(home + "/real/sales/MAILROOT"));
  });
  EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
}

}  // namespace
}  // namespace fronttest
