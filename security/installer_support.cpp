// The process table is /proc; a process is named by the base name of its
// executable link, else (a kernel thread, another account's process) by its
// command name.
#include "security/installer_support.h"

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "common/search.h"
#include "platform/registry.h"

namespace {

constexpr int kWaitRounds = 5;
constexpr int kRoundMs = 1000;

std::string executableName(pid_t pid) {
  const std::string base = "/proc/" + std::to_string(pid);
  char target[4096];
  const ssize_t n = ::readlink((base + "/exe").c_str(), target, sizeof target - 1);
  if (n > 0) {
    std::string path(target, static_cast<size_t>(n));
    // A replaced executable reads "<path> (deleted)".
    const std::string deleted = " (deleted)";
    if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
      path.resize(path.size() - deleted.size());
    return path.substr(path.rfind('/') + 1);
  }
  std::ifstream comm(base + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

// The pids of the table in ascending order; false when it cannot be read.
bool processTable(std::vector<pid_t>& pids) {
  DIR* dir = ::opendir("/proc");
  if (!dir) return false;
  while (dirent* entry = ::readdir(dir)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (end != entry->d_name && *end == '\0' && pid > 0) pids.push_back(static_cast<pid_t>(pid));
  }
  ::closedir(dir);
  std::sort(pids.begin(), pids.end());
  return !pids.empty();
}

// A second on the process's end per round, then a second's pause while it
// still runs.
void waitForEnd(int processHandle) {
  for (int round = 0; round < kWaitRounds; ++round) {
    pollfd ready{processHandle, POLLIN, 0};
    const int n = ::poll(&ready, 1, kRoundMs);
    if (n != 0) return;
    ::sleep(1);
  }
}

}  // namespace

int KillProcessesByFileName(const char* text) {
  // Without the rights for another account's process the signal is simply
  // refused; there is no privilege to switch on first.
  std::vector<pid_t> pids;
  if (!processTable(pids)) return 0;
  const pid_t self = ::getpid();
  for (const pid_t pid : pids) {
    const std::string name = executableName(pid);
    std::printf("%s\n", name.c_str());
    if (!text || !text[0] || !StrStrNoCase(name.c_str(), text)) continue;
    if (pid == self) continue;
    // A handle on the process first, so that the wait follows this process
    // even when its number is given to another.
    const int handle = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (handle < 0) continue;
    if (::kill(pid, SIGKILL) == 0) waitForEnd(handle);
    ::close(handle);
  }
  std::fflush(stdout);
  return 1;
}

int LocalMachineKeyExists(const char* path) {
  return zv::reg::keyExists(zv::reg::Hive::LocalMachine, path ? path : "") ? 1 : 0;
}
