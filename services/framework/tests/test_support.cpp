// The temporary installation of the framework tests and process helpers.
#include "services/framework/tests/test_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace testsupport {
namespace {

// Set up while the program starts, before any test reads the variables.
struct Installation {
  std::string home;
  Installation() {
    char pattern[] = "/tmp/framework-tests-XXXXXX";
    home = ::mkdtemp(pattern);
    for (const char* sub : {"registry", "run", "logs", "certs"}) ::mkdir((home + "/" + sub).c_str(), 0755);
    ::setenv("ZELVANE_HOME", home.c_str(), 1);
    ::setenv("ZELVANE_REGISTRY", (home + "/registry").c_str(), 1);
    ::setenv("ZELVANE_RUN_DIR", (home + "/run").c_str(), 1);
    ::setenv("ZELVANE_EVENT_LOG", (home + "/logs/events.log").c_str(), 1);
    ::setenv("ZELVANE_SERVICE_MANAGER", "pidfile", 1);
    ::unsetenv("ZELVANE_SERVICE_NAME");
  }
  ~Installation() {
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
  }
};

Installation& installation() {
  static Installation instance;
  return instance;
}

// Forces the installation into place before main.
const bool g_ready = (installation(), true);

}  // namespace

const std::string& homeDirectory() { return installation().home; }

std::string homePath(const std::string& name) { return homeDirectory() + "/" + name; }

pid_t startProgram(const std::vector<std::string>& argv, const std::string& outputFile) {
  std::vector<std::string> words = argv;
  std::vector<char*> args;
  for (std::string& w : words) args.push_back(w.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

int waitProgram(pid_t pid, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int status = 0;
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (r < 0 || std::chrono::steady_clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

ProgramResult runProgram(const std::vector<std::string>& argv) {
  static int counter = 0;
  const std::string out = homePath("program-output-" + std::to_string(++counter));
  ProgramResult result;
  const pid_t pid = startProgram(argv, out);
  if (pid < 0) return result;
  result.exitCode = waitProgram(pid, 30000);
  result.output = readFileOr(out);
  return result;
}

bool readFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  out = s.str();
  return true;
}

std::string readFileOr(const std::string& path) {
  std::string text;
  readFile(path, text);
  return text;
}

void writeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

bool waitForFile(const std::string& path, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  struct stat st;
  while (::stat(path.c_str(), &st) != 0) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

std::string samplePath() { return std::string(ZV_TEST_BIN_DIR) + "/svc-sample"; }

}  // namespace testsupport
