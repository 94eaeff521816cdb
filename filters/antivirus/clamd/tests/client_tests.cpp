// zvclamdscan against a real clamd with a signature of the test's own: the
// verdicts, output and exit codes the antivirus presets read.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "testsupport/dependencies.h"
#include "testsupport/files.h"
#include "testsupport/processes.h"
#include "testsupport/temp_home.h"

namespace {

namespace fs = std::filesystem;

// Runs the client program as a separate process and compares its exit code and printed lines with
// what the presets rely on. One daemon serves the whole suite: the suite setup writes a signature
// and a configuration into a temporary home, starts clamd there and waits for its socket, and the
// suite teardown stops it. The static members carry the program path, the home and the process id
// to the tests, which write their own files below that home and call scan.
class ClamdClient : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    clamd_ = testsupport::FindExecutable({"/usr/sbin/clamd"});
    if (clamd_.empty()) return;
    home_ = new testsupport::TempHome("clamd-client-tests", {"db", "files"}, "CLAMD_CLIENT_TESTS_KEEP");
    // "ZVCLAMDCLIENTSIGNATURE" in hex.
    testsupport::WriteBytes(home_->path("db/client.ndb"),
                            "Zelvane.Client.Sig:0:*:5a56434c414d44434c49454e545349474e4154555245\n");
    // Foreground keeps the daemon in the process that was started, so pid_ is the one to stop.
    testsupport::WriteBytes(home_->path("clamd.conf"), "LocalSocket " + home_->path("clamd.sock") +
                                                           "\nForeground yes\nDatabaseDirectory " +
                                                           home_->path("db") + "\n");
    pid_ = testsupport::StartProgram({clamd_, "--config-file=" + home_->path("clamd.conf")}, home_->path("clamd.out"));
    // clamd makes its socket once its signatures are loaded.
    testsupport::WaitForFile(home_->path("clamd.sock"), 120000);
  }
  static void TearDownTestSuite() {
    // pid_ stays -1 when clamd was not found. The daemon is stopped before the home that holds its
    // socket and database is deleted.
    if (pid_ > 0) testsupport::StopProgram(pid_, 10000);
    delete home_;
  }
  void SetUp() override {
    // Has to stand before the socket check: without clamd the suite setup returned early and home_
    // is null.
    ZV_REQUIRE_DEPENDENCY(!clamd_.empty(), "clamd (package clamav-daemon)");
    ASSERT_TRUE(testsupport::Exists(home_->path("clamd.sock"))) << testsupport::ReadBytes(home_->path("clamd.out"));
  }
  // Exit code and output of zvclamdscan over the files.
  static std::pair<int, std::string> scan(std::vector<std::string> args) {
    args.insert(args.begin(), ZV_APP_DIR "/zvclamdscan");
    const std::string output = home_->path("scan.out");
    const auto result = testsupport::RunProgram(args, output, 60000);
    return {result.exitCode, testsupport::ReadBytes(output)};
  }
  static std::string config() { return "--config-file=" + home_->path("clamd.conf"); }

  static inline std::string clamd_;
  static inline testsupport::TempHome* home_ = nullptr;
  static inline pid_t pid_ = -1;
};

TEST_F(ClamdClient, CleanInfectedAndUnreadableFilesAsClamdscanReportsThem) {
  const std::string clean = home_->path("files/clean.txt");
  const std::string infected = home_->path("files/infected.bin");
  testsupport::WriteBytes(clean, "harmless bytes\n");
  testsupport::WriteBytes(infected, "header ZVCLAMDCLIENTSIGNATURE trailer");

  // The presets' parameters: the options of clamdscan are taken.
  auto [code, text] = scan({config(), "--fdpass", "--no-summary", "--stdout", clean});
  EXPECT_EQ(code, 0);
  EXPECT_EQ(text, clean + ": OK\n");

  std::tie(code, text) = scan({config(), "--no-summary", "--stdout", infected});
  EXPECT_EQ(code, 1);
  // ClamAV itself adds ".UNOFFICIAL" to the name of a signature that is not from its own signed
  // databases.
  EXPECT_EQ(text, infected + ": Zelvane.Client.Sig.UNOFFICIAL FOUND\n");

  // A virus anywhere wins over an error elsewhere.
  std::tie(code, text) = scan({config(), home_->path("files/missing"), infected, clean});
  // The missing file sets the client's result to 2, the infected one changes it to 1 and the clean
  // one leaves it there.
  EXPECT_EQ(code, 1);
  EXPECT_NE(text.find(home_->path("files/missing") + ": No such file or directory ERROR\n"), std::string::npos) << text;
  EXPECT_NE(text.find(clean + ": OK\n"), std::string::npos) << text;
}

TEST_F(ClamdClient, NoDaemonOrNoSocketIsAnErrorNeverClean) {
  const std::string clean = home_->path("files/clean2.txt");
  testsupport::WriteBytes(clean, "harmless bytes\n");
  testsupport::WriteBytes(home_->path("nosocket.conf"), "Foreground yes\n");
  // This configuration is readable but names no socket, so the client ends with 2 before it opens
  // a file to scan.
  EXPECT_EQ(scan({"--config-file=" + home_->path("nosocket.conf"), clean}).first, 2);
  testsupport::WriteBytes(home_->path("gone.conf"), "LocalSocket " + home_->path("gone.sock") + "\n");
  // Here the socket path is known but nothing listens on it, so the failure is reported for the
  // file itself.
  auto [code, text] = scan({"--config-file=" + home_->path("gone.conf"), clean});
  EXPECT_EQ(code, 2);
  EXPECT_EQ(text.find(": OK"), std::string::npos) << text;
  EXPECT_EQ(scan({"--config-file=" + home_->path("missing.conf"), clean}).first, 2);
}

}  // namespace
