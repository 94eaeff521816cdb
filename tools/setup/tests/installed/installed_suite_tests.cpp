// scripts/install.sh over this build: the application directory becomes a
// link to a whole copy of the programs and libraries (not the tests'
// stand-ins), switched to a new copy only when the build changed, and the
// services that the setup registers from it are registered by the link, so
// a second run keeps them running and an install after it finds them.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "platform/registry.h"
#include "platform/service.h"
#include "testsupport/files.h"
#include "testsupport/ports.h"
#include "testsupport/processes.h"
#include "testsupport/temp_home.h"

namespace {

namespace fs = std::filesystem;
using zv::reg::Hive;

constexpr int kTimeoutMs = 180000;
const std::string kBuildDir = fs::path(ZV_TEST_BIN_DIR).parent_path().string();

bool mentions(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class InstalledSuite : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = testsupport::MakeTempFolder("installed-suite");
    ::chmod(root_.c_str(), 0755);
    appDir_ = root_ + "/bin";
    setenv("BUILD_DIR", kBuildDir.c_str(), 1);
    home_ = root_ + "/home";
    testsupport::MakeFolder(home_);
    setenv("ZELVANE_HOME", home_.c_str(), 1);
    unsetenv("ZELVANE_REGISTRY");
    unsetenv("ZELVANE_RUN_DIR");
    unsetenv("ZELVANE_EVENT_LOG");
    setenv("ZELVANE_SERVICE_MANAGER", "pidfile", 1);
  }
  void TearDown() override {
    if (testsupport::Exists(appDir_ + "/zvsetup"))
      testsupport::RunProgram({appDir_ + "/zvsetup", "--home", home_, "--stop"}, root_ + "/stop.out", kTimeoutMs);
    testsupport::RemoveTree(root_);
  }
  testsupport::ProgramResult install(const std::string& appDir) {
    return testsupport::RunProgram({ZV_SOURCE_DIR "/scripts/install.sh", appDir}, root_ + "/install.out", kTimeoutMs);
  }
  testsupport::ProgramResult setup() {
    return testsupport::RunProgram({appDir_ + "/zvsetup", "--home", home_, "--app-dir", appDir_, "--run"},
                                   root_ + "/setup.out", kTimeoutMs);
  }
  std::string copyName() const {
    std::error_code error;
    return fs::read_symlink(appDir_, error).string();
  }
  std::string root_, appDir_, home_;
};

TEST_F(InstalledSuite, TheLinkNamesAWholeCopyThatIsReplacedOnlyWhenTheBuildChanged) {
  auto first = install(appDir_);
  ASSERT_EQ(first.exitCode, 0) << first.output;
  const std::string copy = copyName();
  ASSERT_TRUE(copy.rfind("bin-", 0) == 0) << copy;
  EXPECT_EQ(fs::path(copy).parent_path(), fs::path()) << "a link beside its copy: " << copy;
  // Everything of the build's application directory but the stand-ins.
  std::set<std::string> built, installed;
  for (const auto& entry : fs::directory_iterator(ZV_APP_DIR)) built.insert(entry.path().filename().string());
  for (const auto& entry : fs::directory_iterator(appDir_ + "/")) installed.insert(entry.path().filename().string());
  for (const std::string& name : built) {
    const bool standIn = name.rfind("fake", 0) == 0 || name == "smtpprobebackend.so";
    EXPECT_EQ(installed.count(name), standIn ? 0u : 1u) << name << (standIn ? " is a test's stand-in" : "");
  }
  for (const std::string& name : installed) EXPECT_EQ(built.count(name), 1u) << name << " is not the build's";
  EXPECT_TRUE(fs::is_symlink(appDir_ + "/setacl"));
  struct stat info {};
  ASSERT_EQ(::stat((root_ + "/" + copy).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0755u);
  EXPECT_EQ(info.st_uid, ::geteuid());

  // The same build: the copy stays.
  ASSERT_EQ(install(appDir_).exitCode, 0);
  EXPECT_EQ(copyName(), copy);
  // A copy that differs from the build (here: a file lost) is replaced,
  // and the old one goes.
  ASSERT_TRUE(fs::remove(appDir_ + "/ZVDB-MySQL.sql"));
  ASSERT_EQ(install(appDir_).exitCode, 0);
  EXPECT_NE(copyName(), copy);
  EXPECT_TRUE(testsupport::Exists(appDir_ + "/ZVDB-MySQL.sql"));
  EXPECT_FALSE(testsupport::Exists(root_ + "/" + copy));
}

TEST_F(InstalledSuite, AFolderOthersMayWriteAFolderInPlaceAndARelativePathAreRefused) {
  const std::string open = root_ + "/open";
  testsupport::MakeFolder(open);
  ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
  auto refused = install(open + "/bin");
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_TRUE(mentions(refused.output, open + " may be written by other users (mode 777)")) << refused.output;
  EXPECT_FALSE(testsupport::Exists(open + "/bin"));
  // A folder there is not the install's to replace.
  const std::string folder = root_ + "/programs";
  testsupport::WriteBytes(folder + "/someone-elses", "kept");
  auto taken = install(folder);
  EXPECT_EQ(taken.exitCode, 1);
  EXPECT_TRUE(mentions(taken.output, folder + " is not a link to an installed copy")) << taken.output;
  EXPECT_EQ(testsupport::ReadBytes(folder + "/someone-elses"), "kept");
  auto relative = install("relative/bin");
  EXPECT_EQ(relative.exitCode, 1);
  EXPECT_TRUE(mentions(relative.output, "must be an absolute path")) << relative.output;
}

// The services are registered by the link's path, not by the copy's: a
// second run finds them running from it.
TEST_F(InstalledSuite, ServicesRunFromTheLinkAcrossRuns) {
  ASSERT_EQ(install(appDir_).exitCode, 0);
  std::set<int> ports;
  while (ports.size() < 4) ports.insert(testsupport::FreePort());
  auto next = ports.begin();
  const std::string imapKey = "SOFTWARE\\Zelvane\\Zelvane\\Services\\IMAP";
  const std::string popKey = "SOFTWARE\\Zelvane\\Zelvane\\Services\\POP";
  ASSERT_TRUE(zv::reg::setDword(Hive::LocalMachine, imapKey, "Listen Port", static_cast<uint32_t>(*next++)));
  ASSERT_TRUE(zv::reg::setDword(Hive::LocalMachine, imapKey, "Alternate Port", static_cast<uint32_t>(*next++)));
  ASSERT_TRUE(zv::reg::setDword(Hive::LocalMachine, popKey, "Listen Port", static_cast<uint32_t>(*next++)));
  ASSERT_TRUE(zv::reg::setDword(Hive::LocalMachine, popKey, "Alternate Port", static_cast<uint32_t>(*next++)));
  auto first = setup();
  ASSERT_EQ(first.exitCode, 0) << first.output;
  zv::service::Definition def;
  ASSERT_TRUE(zv::service::lookup("ZVIMAPS", def));
  EXPECT_EQ(def.imagePath, appDir_ + "/zvimaps");
  auto second = setup();
  ASSERT_EQ(second.exitCode, 0) << second.output;
  EXPECT_TRUE(mentions(second.output, "ZVIMAPS: started (already running)")) << second.output;
  EXPECT_TRUE(mentions(second.output, "ZVPOCS: started (already running)")) << second.output;
}

}  // namespace
