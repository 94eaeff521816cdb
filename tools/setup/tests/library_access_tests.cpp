// zvsetup refuses an application directory whose programs and libraries the
// service user cannot open, naming the file, and the backend a provider area
// names in a subfolder of it; the services would start without their providers.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/registry.h"
#include "testsupport/files.h"
#include "testsupport/libraries.h"
#include "testsupport/processes.h"
#include "testsupport/temp_home.h"

namespace {

namespace fs = std::filesystem;
using zv::reg::Hive;

constexpr int kSetupTimeoutMs = 180000;
constexpr const char* kPostofficeArea = "SOFTWARE\\Zelvane\\Zelvane\\Connectors\\SF\\Providers\\Configuration";

bool mentions(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class SetupLibraryAccess : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to check as another user (the suite runs as root in CI)";
    ASSERT_TRUE(app_.complete()) << app_.error();
    home_ = testsupport::MakeTempFolder("zvsetup-access");
    setenv("ZELVANE_HOME", home_.c_str(), 1);
    unsetenv("ZELVANE_REGISTRY");
    unsetenv("ZELVANE_RUN_DIR");
    unsetenv("ZELVANE_EVENT_LOG");
  }
  void TearDown() override {
    if (home_.empty()) return;
    testsupport::RemoveTree(home_);
    std::remove(output().c_str());
  }
  testsupport::ProgramResult setup() {
    return testsupport::RunProgram(
        {ZV_APP_DIR "/zvsetup", "--home", home_, "--app-dir", app_.path(), "--service-user", "nobody"}, output(),
        kSetupTimeoutMs);
  }
  // Replaces the folder's link to the build's file by a copy of the mode
  // given (the link's own mode is the build's).
  void replaceByCopy(const std::string& name, mode_t mode) {
    const std::string file = app_.path() + "/" + name;
    ASSERT_TRUE(fs::remove(file));
    fs::copy_file(std::string(ZV_APP_DIR) + "/" + name, file);
    ASSERT_EQ(chmod(file.c_str(), mode), 0);
  }
  std::string output() const { return home_ + ".out"; }

  testsupport::ReadableAppFolder app_{ZV_APP_DIR};
  std::string home_;
};

TEST_F(SetupLibraryAccess, AFolderTheServiceUserCanReadIsTaken) {
  auto run = setup();
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_FALSE(mentions(run.output, "cannot open")) << run.output;
}

TEST_F(SetupLibraryAccess, AFolderTheServiceUserCannotEnterIsRefusedNamingAFileAndTheFolder) {
  ASSERT_EQ(chmod(app_.path().c_str(), 0700), 0);
  auto run = setup();
  chmod(app_.path().c_str(), 0755);
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_TRUE(mentions(run.output, "zvsetup: the service user nobody cannot open " + app_.path() + "/")) << run.output;
  EXPECT_TRUE(mentions(run.output, "Permission denied (it cannot enter " + app_.path() + ")")) << run.output;
}

TEST_F(SetupLibraryAccess, ALibraryTheServiceUserCannotReadIsRefusedByName) {
  replaceByCopy("ZVAIPOTD.so", 0600);
  auto run = setup();
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_TRUE(mentions(run.output, "the service user nobody cannot open " + app_.path() + "/ZVAIPOTD.so: Permission denied;"))
      << run.output;
}

// A provider area may name its backend in a subfolder of the application
// directory: that file is checked too.
TEST_F(SetupLibraryAccess, ABackendInASubfolderThatTheServiceUserCannotEnterIsRefused) {
  auto first = setup();
  ASSERT_EQ(first.exitCode, 0) << first.output;
  const std::string closed = app_.path() + "/closed";
  ASSERT_EQ(mkdir(closed.c_str(), 0700), 0);
  fs::copy_file(std::string(ZV_APP_DIR) + "/ZVAIPOTD.so", closed + "/ZVAIPOTD.so");
  ASSERT_EQ(chmod((closed + "/ZVAIPOTD.so").c_str(), 0644), 0);
  const auto provider = zv::reg::getString(Hive::LocalMachine, kPostofficeArea, "Current Provider");
  ASSERT_TRUE(provider.has_value());
  ASSERT_TRUE(zv::reg::setString(Hive::LocalMachine, std::string(kPostofficeArea) + "\\" + *provider, "Provider DLL",
                                 "closed\\ZVAIPOTD.DLL"));
  auto run = setup();
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_TRUE(mentions(run.output, "cannot open " + closed + "/ZVAIPOTD.so: Permission denied (it cannot enter " +
                                       closed + ")"))
      << run.output;
}

}  // namespace
