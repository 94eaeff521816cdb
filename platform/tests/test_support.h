// Helpers for the platform tests: a fresh installation folder per test, and
// running a piece of a test in a child process.
#pragma once

#include <ftw.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace zvtest {

// Points every location of the installation at a new temporary folder and
// removes it again.
class TempHome {
 public:
  TempHome() {
    char pattern[] = "/tmp/platform-test-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = made;
    setenv("ZELVANE_HOME", root_.c_str(), 1);
    setenv("ZELVANE_REGISTRY", (root_ + "/registry").c_str(), 1);
    setenv("ZELVANE_RUN_DIR", (root_ + "/run").c_str(), 1);
    setenv("ZELVANE_EVENT_LOG", (root_ + "/logs/events.log").c_str(), 1);
  }
  ~TempHome() {
    nftw(root_.c_str(), [](const char* p, const struct stat*, int, FTW*) { return ::remove(p); }, 16,
         FTW_DEPTH | FTW_PHYS);
  }
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const std::string& root() const { return root_; }
  std::string path(const std::string& relative) const { return root_ + "/" + relative; }

 private:
  std::string root_;
};

// Runs body in a forked child; the child's exit status (0 when body returns
// true). gtest assertions in the child do not reach the parent, so bodies
// report through their result.
inline int inChild(const std::function<bool()>& body) {
  pid_t pid = fork();
  if (pid == 0) _exit(body() ? 0 : 1);
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace zvtest
