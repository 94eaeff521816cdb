// The installer's routines in this process: the postoffice table repair,
// the stored service password and the clearing of blocking files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>

#include "common/base64.h"
#include "platform/console/prompt_ui.h"
#include "platform/service.h"
#include "platform/registry.h"
#include "providers/tab/engine/table_block.h"
#include "testsupport/files.h"
#include "tools/common/command_line_prompts.h"
#include "tools/installer/blocking_files.h"
#include "tools/installer/installer.h"
#include "tools/installer/service_password.h"
#include "tools/installer/table_repair.h"
#include "tools/installer/tests/installer_test_support.h"

namespace {

using installertest::configFolder;
using zv::reg::Hive;

const std::string kHostingController = "SYSTEM\\CurrentControlSet\\Services\\HostingController";

struct Fixture : ::testing::Test {
  void SetUp() override {
    testsupport::FreshFolder(configFolder());
    installertest::removeLog();
    zv::reg::deleteKey(Hive::LocalMachine, kHostingController);
  }
  std::istringstream input;
  zv::tools::CommandLinePrompts prompts{nullptr, "Zelvane Installer", input, nullptr};
  zv::installer::Installer installer{prompts, true};
  std::string file(const std::string& name) { return configFolder() + "/" + name; }
};

using Repair = Fixture;

TEST_F(Repair, NotForcedWithoutTheHostingControlPanel) {
  testsupport::WriteBytes(file("POSTOFFICE.TAB"), "Main\t0\r\n");
  zv::installer::RepairPostofficeTable(installer, false);
  EXPECT_EQ(testsupport::ListBelow(configFolder()), std::vector<std::string>{"POSTOFFICE.TAB"});
  EXPECT_EQ(testsupport::ReadBytes(file("POSTOFFICE.TAB")), "Main\t0\r\n");
}

TEST_F(Repair, AccountsFilledFromTheNames) {
  const std::string before =
      "Main\t0\r\n"
      "\r\n"
      "Sales\t1\t\r\n"
      "  \t \r\n"
      "Kept\t0\tkeptaccount\textra\tmore\r\n"
      "Alone\r\n"
      "Other\t2\totheraccount";
  const std::string after =
      "Main\t0\tMain\r\n"
      "Sales\t1\tSales\r\n"
      "Kept\t0\tkeptaccount\textra\tmore\r\n"
      "Alone\t\tAlone\r\n"
      "Other\t2\totheraccount\r\n";
  testsupport::WriteBytes(file("POSTOFFICE.TAB"), before);
  zv::reg::setString(Hive::LocalMachine, kHostingController, "ImagePath", "/opt/hc/service");
  zv::installer::AutoRepairConfiguration(installer);
  EXPECT_EQ(testsupport::ReadBytes(file("POSTOFFICE.TAB")), after);
  EXPECT_EQ(testsupport::ReadBytes(file("POSTOFFICE.HC")), after);
  EXPECT_EQ(testsupport::ReadBytes(file("POSTOFFICE.BAK")), before);
  EXPECT_FALSE(testsupport::Exists(file("POSTOFFICE.BLK")));
  EXPECT_TRUE(installertest::logMessages().empty());

  // The mark stops a second repair, forced or not.
  testsupport::WriteBytes(file("POSTOFFICE.TAB"), "New\t0\r\n");
  zv::installer::RepairPostofficeTable(installer, true);
  EXPECT_EQ(testsupport::ReadBytes(file("POSTOFFICE.TAB")), "New\t0\r\n");
  // Without the mark it runs again.
  ::unlink(file("POSTOFFICE.HC").c_str());
  zv::installer::RepairPostofficeTable(installer, true);
  EXPECT_EQ(testsupport::ReadBytes(file("POSTOFFICE.TAB")), "New\t0\tNew\r\n");
  EXPECT_EQ(testsupport::ReadBytes(file("POSTOFFICE.BAK")), "New\t0\r\n");
}

TEST_F(Repair, NothingToRepair) {
  const std::string table = "Main\t0\tMain\r\nSales\t1\tsales\r\n";
  testsupport::WriteBytes(file("postoffice.tab"), table);
  zv::installer::RepairPostofficeTable(installer, true);
  EXPECT_EQ(testsupport::ReadBytes(file("postoffice.tab")), table);
  EXPECT_EQ(testsupport::ReadBytes(file("POSTOFFICE.HC")), table);
  EXPECT_FALSE(testsupport::Exists(file("POSTOFFICE.BAK")));
  // A second forced run does nothing.
  testsupport::WriteBytes(file("postoffice.tab"), "Main\t0\r\n");
  zv::installer::RepairPostofficeTable(installer, true);
  EXPECT_EQ(testsupport::ReadBytes(file("postoffice.tab")), "Main\t0\r\n");
}

TEST_F(Repair, MissingTableLeavesNoMark) {
  zv::installer::RepairPostofficeTable(installer, true);
  EXPECT_TRUE(testsupport::ListBelow(configFolder()).empty());
}

TEST_F(Repair, LongLinesStayWhole) {
  std::string name(100000, 'n');
  std::string extra(70000, 'x');
  testsupport::WriteBytes(file("POSTOFFICE.TAB"), name + "\t0\r\nB\t0\tb\t" + extra + "\r\n");
  zv::installer::RepairPostofficeTable(installer, true);
  EXPECT_EQ(testsupport::ReadBytes(file("POSTOFFICE.TAB")), name + "\t0\t" + name + "\r\nB\t0\tb\t" + extra + "\r\n");
}

TEST_F(Repair, AWriterAtWorkIsWaitedForAndThenLeftAlone) {
  testsupport::WriteBytes(file("POSTOFFICE.TAB"), "Main\t0\r\n");
  ASSERT_EQ(zv::tab::AcquireTableBlock(configFolder() + "/POSTOFFICE", nullptr, false), 1);
  zv::installer::RepairPostofficeTable(installer, true);
  EXPECT_EQ(testsupport::ReadBytes(file("POSTOFFICE.TAB")), "Main\t0\r\n");
  EXPECT_FALSE(testsupport::Exists(file("POSTOFFICE.HC")));
  zv::tab::ReleaseTableBlock(configFolder() + "/POSTOFFICE");
}

using ServicePassword = Fixture;

TEST_F(ServicePassword, StoredEncryptedAndReadBack) {
  zv::reg::deleteValue(Hive::LocalMachine, zv::installer::kSystemKey, zv::installer::kHashValue);
  EXPECT_EQ(zv::installer::GetServicePassword(), "");

  const std::string password = "Service-Pa55word";
  zv::installer::SetServicePassword(password);
  std::string hash = zv::reg::getString(Hive::LocalMachine, zv::installer::kSystemKey, "Hash").value_or("");
  ASSERT_FALSE(hash.empty());
  char plainBase64[256] = "";
  Base64Encode(reinterpret_cast<const unsigned char*>(password.data()), static_cast<int>(password.size()),
               plainBase64, sizeof plainBase64);
  EXPECT_NE(hash, password);
  EXPECT_NE(hash, plainBase64);
  EXPECT_EQ(hash.find(password), std::string::npos);
  EXPECT_EQ(zv::installer::GetServicePassword(), password);
  // The registry's whole text holds neither.
  std::string store = zv::reg::exportRegText(Hive::LocalMachine, "SOFTWARE");
  EXPECT_EQ(store.find(password), std::string::npos);
  EXPECT_EQ(store.find(plainBase64), std::string::npos);

  // An encryption that fails stores nothing: the former value stays.
  zv::installer::SetServicePassword("");
  zv::installer::SetServicePassword(std::string(800, 'p'));
  EXPECT_EQ(zv::reg::getString(Hive::LocalMachine, zv::installer::kSystemKey, "Hash").value_or(""), hash);

  // The stored one is used; without it the given one is stored and used.
  EXPECT_EQ(zv::installer::ServicePasswordFor(installer, "Another-Pa55"), password);
  zv::reg::deleteValue(Hive::LocalMachine, zv::installer::kSystemKey, "Hash");
  EXPECT_EQ(zv::installer::ServicePasswordFor(installer, "Another-Pa55"), "Another-Pa55");
  EXPECT_EQ(zv::installer::GetServicePassword(), "Another-Pa55");
  installer.writeLog("passwords Another-Pa55 and " + password);
  EXPECT_EQ(installertest::logMessages(), std::vector<std::string>{"passwords ******** and ********"});
}

using BlockingFiles = Fixture;

TEST_F(BlockingFiles, StaleBlocksRemovedLiveOnesAndLinksKept) {
  const std::string outside = installertest::home("outside");
  testsupport::FreshFolder(outside);
  testsupport::WriteBytes(outside + "/TARGET.BLK", "");
  testsupport::WriteBytes(outside + "/X.BLK", "");
  for (const char* stale : {"A.BLK", "sub/b.blk", "sub/deep/C.Blk"}) {
    testsupport::WriteBytes(file(stale), "");
    testsupport::SetAge(file(stale), 3600);
  }
  testsupport::WriteBytes(file("POSTOFFICE.TAB"), "Main\t0\tMain\r\n");
  testsupport::WriteBytes(file("sub/NOTABLK.TXT"), "");
  ASSERT_EQ(::symlink((outside + "/TARGET.BLK").c_str(), file("link.BLK").c_str()), 0);
  ASSERT_EQ(::symlink(outside.c_str(), file("linked").c_str()), 0);
  ASSERT_EQ(zv::tab::AcquireTableBlock(configFolder() + "/LIVE", nullptr, false), 1);
  testsupport::SetAge(file("LIVE.BLK"), 3600);

  zv::installer::ClearBlockingFiles(installer);

  for (const char* gone : {"A.BLK", "sub/b.blk", "sub/deep/C.Blk"}) EXPECT_FALSE(testsupport::Exists(file(gone))) << gone;
  for (const char* kept : {"LIVE.BLK", "POSTOFFICE.TAB", "link.BLK", "linked", "sub/NOTABLK.TXT", "sub/deep"})
    EXPECT_TRUE(testsupport::Exists(file(kept))) << kept;
  EXPECT_TRUE(testsupport::Exists(outside + "/TARGET.BLK"));
  EXPECT_TRUE(testsupport::Exists(outside + "/X.BLK"));
  EXPECT_TRUE(installertest::logMessages().empty());
  zv::tab::ReleaseTableBlock(configFolder() + "/LIVE");

  // A block a moment old may belong to a writer that has not locked it yet.
  testsupport::WriteBytes(file("FRESH.BLK"), "");
  zv::installer::ClearBlockingFiles(installer);
  EXPECT_TRUE(testsupport::Exists(file("FRESH.BLK")));
}

TEST_F(BlockingFiles, UnreadableFolderLogged) {
  const std::string root = "SOFTWARE\\Zelvane\\Zelvane";
  const std::string missing = installertest::home("no-such-config");
  zv::reg::setString(Hive::LocalMachine, root, "Configuration Directory", missing);
  zv::installer::ClearBlockingFiles(installer);
  zv::reg::setString(Hive::LocalMachine, root, "Configuration Directory", configFolder());
  EXPECT_EQ(installertest::logMessages(),
            std::vector<std::string>{"Unable to Execute - erase \"" + missing + "/*.BLK\" /Q /S"});
}

using ServiceLogon = Fixture;

TEST_F(ServiceLogon, AFailedChangeIsALogLineUnattendedAndABoxInAWindow) {
  ::setenv("ZELVANE_SERVICE_MANAGER", "pidfile", 1);
  zv::service::remove("ZVLOGONTEST");
  ASSERT_TRUE(zv::service::install({.name = "ZVLOGONTEST", .displayName = "Logon Test", .imagePath = "/bin/true",
                                    .startType = zv::service::SERVICE_DEMAND_START}));
  // The registry's writer lock made unusable: reads still work, writes fail.
  const std::string lock = installertest::home("registry/.lock");
  ::unlink(lock.c_str());
  ASSERT_EQ(::mkdir(lock.c_str(), 0700), 0);
  installer.services().setServiceLogon("ZVLOGONTEST", ".\\IZV_SYSTEM", "pw");
  zv::console::ScriptedUi windowUi;
  zv::installer::Installer window(windowUi, false);
  window.services().setServiceLogon("ZVLOGONTEST", ".\\IZV_SYSTEM", "pw");
  ::rmdir(lock.c_str());
  ::unsetenv("ZELVANE_SERVICE_MANAGER");

  auto lines = installertest::logMessages();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("Zelvane Installer: Could not put the ZVLOGONTEST under the Windows user .\\IZV_SYSTEM. Error ", 0), 0u)
      << lines[0];
  auto prompts = windowUi.takePrompts();
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_EQ(prompts[0].member("title")->text, "Zelvane Installer");
  EXPECT_EQ(prompts[0].member("text")->text.rfind("Could not put the ZVLOGONTEST under the Windows user", 0), 0u);
}

}  // namespace
