// A postoffice with its own root (`PostofficeRoot`, with custom postoffice
// paths allowed): ZVAIPO makes and removes the mailbox folders there and
// works out a mailbox's size from them; removing the postoffice leaves the
// administrator's directory alone.
#include <filesystem>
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

}  // namespace
}  // namespace fronttest
