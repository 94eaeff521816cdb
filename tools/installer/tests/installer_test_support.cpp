// The installer tests' installation.
#include "tools/installer/tests/installer_test_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/registry.h"
#include "testsupport/files.h"
#include "testsupport/processes.h"
#include "testsupport/temp_home.h"

extern char** environ;

namespace installertest {
namespace {

using zv::reg::Hive;

testsupport::TempHome& installation() {
  static testsupport::TempHome folder("installer", {"registry", "run", "logs", "config"});
  static bool configured = [] {
    const char* root = "SOFTWARE\\Zelvane\\Zelvane";
    zv::reg::setString(Hive::LocalMachine, root, "Application Directory", ZV_APP_DIR);
    zv::reg::setString(Hive::LocalMachine, root, "Configuration Directory", folder.path("config"));
    // A held table block is given up on at once.
    zv::reg::setDword(Hive::LocalMachine, std::string(root) + "\\Providers", "Write Wait Timeout", 0);
    return true;
  }();
  (void)configured;
  return folder;
}
const testsupport::TempHome& kInstallation = installation();

constexpr int kRunTimeoutMs = 120000;

}  // namespace

const std::string& home() { return installation().root(); }
std::string home(const std::string& relative) { return installation().path(relative); }
std::string configFolder() { return installation().path("config"); }
std::string logPath() { return installation().path("logs/ZVInstall.Log"); }
void removeLog() { ::unlink(logPath().c_str()); }

Run runInstaller(const std::vector<std::string>& args, const std::string& input) {
  std::string inputFile = home("run/input.txt"), outputFile = home("run/output.txt");
  testsupport::WriteBytes(inputFile, input);
  std::vector<std::string> argv = {ZVINSTALLER_PROGRAM};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> pointers;
  for (auto& a : argv) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, inputFile.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  Run run;
  int failed = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) return run;
  run.exitCode = testsupport::WaitProgram(pid, kRunTimeoutMs);
  if (run.exitCode < 0) testsupport::StopProgram(pid, 5000);
  run.output = testsupport::ReadBytes(outputFile);
  return run;
}

std::vector<std::string> logMessages() {
  std::vector<std::string> out;
  std::string text;
  if (!testsupport::ReadBytes(logPath(), text)) return out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    size_t tab = line.find('\t');
    out.push_back(tab == std::string::npos ? line : line.substr(tab + 1));
    start = end + 2;
  }
  return out;
}

}  // namespace installertest
