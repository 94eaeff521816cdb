// Programs and child processes of the tests.
#include "testsupport/processes.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "testsupport/files.h"

extern char** environ;

namespace testsupport {

pid_t StartProgram(const std::vector<std::string>& argv, const std::string& outputFile) {
  if (argv.empty()) return -1;
  std::vector<std::string> words = argv;
  std::vector<char*> args;
  for (std::string& word : words) args.push_back(word.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

int WaitProgram(pid_t pid, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int status = 0;
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (r < 0 || std::chrono::steady_clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

int StopProgram(pid_t pid, int timeoutMs) {
  if (pid <= 0) return -1;
  ::kill(pid, SIGTERM);
  const int code = WaitProgram(pid, timeoutMs);
  if (code == -1) {
    ::kill(pid, SIGKILL);
    WaitProgram(pid, 5000);
  }
  return code;
}

ProgramResult RunProgram(const std::vector<std::string>& argv, const std::string& outputFile, int timeoutMs) {
  ProgramResult result;
  const pid_t pid = StartProgram(argv, outputFile);
  if (pid <= 0) return result;
  result.exitCode = WaitProgram(pid, timeoutMs);
  if (result.exitCode == -1) {
    ::kill(pid, SIGKILL);
    WaitProgram(pid, 5000);
  }
  result.output = ReadBytes(outputFile);
  return result;
}

ChildOutcome RunInChild(const std::function<int()>& body, const std::string& captureFile) {
  std::fflush(stdout);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (!captureFile.empty()) {
      const int fd = ::open(captureFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (fd < 0) ::_exit(3);
      ::dup2(fd, STDOUT_FILENO);
      ::close(fd);
    }
    const int code = body();
    std::fflush(stdout);
    ::_exit(code);
  }
  ChildOutcome outcome;
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return outcome;
  outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (!captureFile.empty()) outcome.output = ReadBytes(captureFile);
  return outcome;
}

std::string PrintedBy(const std::function<void()>& body) {
  std::fflush(stdout);
  std::fflush(stderr);
  char path[] = "/tmp/printed-XXXXXX";
  const int file = mkstemp(path);
  if (file < 0) return "<no capture file>";
  unlink(path);
  const int savedOut = dup(1), savedError = dup(2);
  dup2(file, 1);
  dup2(file, 2);
  body();
  std::fflush(stdout);
  std::fflush(stderr);
  dup2(savedOut, 1);
  dup2(savedError, 2);
  close(savedOut);
  close(savedError);
  std::string text;
  char chunk[4096];
  lseek(file, 0, SEEK_SET);
  for (ssize_t n; (n = read(file, chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<size_t>(n));
  close(file);
  return text;
}

}  // namespace testsupport
