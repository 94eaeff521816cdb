// The installer library: programs started under names made up for the run
// are ended by a caller whose own name matches too, and registry keys are
// tested for present, missing and empty paths.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "platform/registry.h"
#include "testsupport/libraries.h"
#include "testsupport/processes.h"
#include "testsupport/temp_home.h"

namespace {

namespace fs = std::filesystem;

testsupport::TempHome& home() {
  static testsupport::TempHome h("security-installer");
  return h;
}

void* installer() {
  static void* module = testsupport::OpenLibraryOrDie(ZV_APP_DIR "/ZVINSTALLER.so");
  return module;
}

// A prefix no other process on the machine has.
std::string uniquePrefix() {
  std::random_device random;
  return "kpf" + std::to_string(::getpid()) + "x" + std::to_string(random() % 1000000);
}

std::string copyProgram(const std::string& from, const std::string& name) {
  const std::string to = home().path(name);
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
  fs::permissions(to, fs::perms::owner_all);
  return to;
}

std::string sleepProgram() { return fs::exists("/usr/bin/sleep") ? "/usr/bin/sleep" : "/bin/sleep"; }

TEST(InstallerTest, MatchingProgramsEndWhileTheCallerSurvives) {
  const std::string prefix = uniquePrefix();
  // The matching name in another case: letters are compared without case.
  const std::string target = copyProgram(sleepProgram(), prefix + "-TARGET");
  const std::string other = copyProgram(sleepProgram(), "kpfother" + std::to_string(::getpid()));
  const std::string caller = copyProgram(INSTALLER_PROBE, prefix + "-caller");
  const pid_t targetPid = testsupport::StartProgram({target, "600"}, home().path("target.out"));
  const pid_t otherPid = testsupport::StartProgram({other, "600"}, home().path("other.out"));
  ASSERT_GT(targetPid, 0);
  ASSERT_GT(otherPid, 0);

  // The text matches the caller's own name too.
  const auto result = testsupport::RunProgram({caller, ZV_APP_DIR "/ZVINSTALLER.so", prefix},
                                              home().path("caller.out"), 60000);
  // 10 + 1: the caller walked the table and lived on.
  EXPECT_EQ(result.exitCode, 11) << result.output;
  EXPECT_EQ(testsupport::WaitProgram(targetPid, 30000), 128 + SIGKILL);
  EXPECT_NE(result.output.find(prefix + "-TARGET\n"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find(prefix + "-caller\n"), std::string::npos) << result.output;

  // A name that does not contain the text is left alone.
  EXPECT_EQ(testsupport::WaitProgram(otherPid, 0), -1);
  EXPECT_EQ(testsupport::StopProgram(otherPid, 10000), 128 + SIGTERM);
}

TEST(InstallerTest, AnEmptyTextListsEveryProcessAndEndsNone) {
  const std::string prefix = uniquePrefix();
  const std::string target = copyProgram(sleepProgram(), prefix + "-listed");
  const pid_t targetPid = testsupport::StartProgram({target, "600"}, home().path("listed.out"));
  ASSERT_GT(targetPid, 0);
  auto kill = reinterpret_cast<int (*)(const char*)>(testsupport::ExportOrDie(installer(), "KillProcessByFileName"));
  // The program is listed once it runs under its own name.
  std::string output;
  for (int attempt = 0; attempt < 1000 && output.find(prefix + "-listed\n") == std::string::npos; ++attempt) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(kill(""), 1);
    output = testing::internal::GetCapturedStdout();
  }
  EXPECT_NE(output.find(prefix + "-listed\n"), std::string::npos);
  EXPECT_EQ(testsupport::WaitProgram(targetPid, 0), -1);
  testsupport::StopProgram(targetPid, 10000);
}

TEST(InstallerTest, RegistryKeysArePresentOrMissing) {
  home();
  ASSERT_TRUE(zv::reg::setString(zv::reg::Hive::LocalMachine, "SOFTWARE\\Zelvane\\Zelvane\\Installed", "Version", "1"));
  auto exists = reinterpret_cast<int (*)(const char*)>(testsupport::ExportOrDie(installer(), "RegistryKeyExists"));
  const struct {
    const char* path;
    int result;
  } cases[] = {
      {"SOFTWARE\\Zelvane\\Zelvane\\Installed", 1},
      {"software\\zelvane\\zelvane\\INSTALLED", 1},
      {"SOFTWARE\\Zelvane", 1},
      {"SOFTWARE\\Zelvane\\Zelvane\\Missing", 0},
      {"SOFTWARE\\Nobody\\Here", 0},
      {"", 1},  // the hive itself
  };
  for (const auto& c : cases) EXPECT_EQ(exists(c.path), c.result) << c.path;
}

}  // namespace
