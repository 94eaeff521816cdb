#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/registry.h"

namespace fs = std::filesystem;

namespace {

struct RunResult {
  int status;
  std::string output;
};

RunResult runSetup(const std::string& home) {
  std::string cmd = std::string(ZV_APP_DIR) + "/zvsetup --home " + home +
                    " --app-dir " + ZV_APP_DIR + " --run 2>&1";
  RunResult r{-1, {}};
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[512];
  while (fgets(buf, sizeof buf, p)) r.output += buf;
  r.status = pclose(p);
  return r;
}

class SetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zvsetup-test-XXXXXX";
    home_ = mkdtemp(tmpl);
    setenv("ZELVANE_HOME", home_.c_str(), 1);
    unsetenv("ZELVANE_REGISTRY");
  }
  void TearDown() override { fs::remove_all(home_); }
  std::string home_;
};

TEST_F(SetupTest, CreatesFoldersAndRegistryAndKeepsThemOnSecondRun) {
  RunResult first = runSetup(home_);
  ASSERT_EQ(first.status, 0) << first.output;
  for (const char* sub : {"registry", "config", "data/POSTOFFICES", "queues", "logs", "run", "certs"}) {
    EXPECT_TRUE(fs::is_directory(fs::path(home_) / sub)) << sub;
  }
  const fs::path cert = fs::path(home_) / "certs/zelvane-selfsigned.pem";
  ASSERT_TRUE(fs::exists(cert));
  EXPECT_EQ(fs::status(cert).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  const char* root = "SOFTWARE\\Zelvane\\Zelvane";
  EXPECT_EQ(zv::reg::getString(zv::reg::Hive::LocalMachine, root, "Configuration Directory").value_or(""),
            home_ + "/config");
  EXPECT_EQ(zv::reg::getString(zv::reg::Hive::LocalMachine, root, "Application Directory").value_or(""),
            ZV_APP_DIR);
  EXPECT_EQ(zv::reg::getString(zv::reg::Hive::LocalMachine,
                               "SOFTWARE\\Zelvane\\Zelvane\\Connectors\\SF\\Providers\\Configuration\\Tab Delimited",
                               "Provider DLL")
                .value_or(""),
            "ZVAIPOTD.DLL");

  // An administrator's change survives the next run.
  zv::reg::setString(zv::reg::Hive::LocalMachine, root, "Configuration Directory", "/elsewhere");
  RunResult second = runSetup(home_);
  ASSERT_EQ(second.status, 0) << second.output;
  EXPECT_EQ(second.output.find("created "), std::string::npos) << second.output;
  EXPECT_EQ(zv::reg::getString(zv::reg::Hive::LocalMachine, root, "Configuration Directory").value_or(""),
            "/elsewhere");
}

TEST_F(SetupTest, RefusesRelativeHome) {
  RunResult r = runSetup("relative/home");
  EXPECT_NE(r.status, 0);
}

}  // namespace
