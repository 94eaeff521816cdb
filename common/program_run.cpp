// Starting, draining, waiting for and killing a program; where a program
// named by a setting may come from.
#include "common/program_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <strings.h>

#include "common/event_report.h"
#include "common/settings/tables/router.h"
#include "platform/home.h"
#include "platform/paths.h"
#include "platform/trusted_files.h"

namespace zv::programs {

namespace {

using Clock = std::chrono::steady_clock;

class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() { reset(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

// The program to exec: a name with a "/" as it is, a bare name from PATH.
// Found before the fork, as the child may only make async-signal-safe calls.
std::string programPath(const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos) return name;
  const char* variable = getenv("PATH");
  std::string search = variable && *variable ? variable : "/usr/local/bin:/usr/bin:/bin";
  size_t begin = 0;
  while (begin <= search.size()) {
    size_t end = search.find(':', begin);
    if (end == std::string::npos) end = search.size();
    std::string folder = search.substr(begin, end - begin);
    std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + name;
    struct stat info {};
    if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
    begin = end + 1;
  }
  return "";
}

int exitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

int waitChild(pid_t pid, int options) {
  for (;;) {
    int status = 0;
    pid_t done = ::waitpid(pid, &status, options);
    if (done == pid) return status;
    if (done == 0) return -1;
    if (errno != EINTR) return -2;
  }
}

// Keeps the first limit bytes of what the pipe holds now; false at its end.
bool drain(int fd, std::string& output, size_t limit) {
  char block[8192];
  for (;;) {
    ssize_t n = ::read(fd, block, sizeof block);
    if (n > 0) {
      size_t keep = std::min(static_cast<size_t>(n), limit - std::min(limit, output.size()));
      output.append(block, keep);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    return false;
  }
}

}  // namespace

namespace {

// Starts the program at path (already found, and checked where that is the
// rule) with argv, and waits for it.
ProcessOutcome startAndWait(const std::string& path, const std::vector<std::string>& argv, bool captureOutput,
                            uint32_t timeoutMs, size_t outputLimit) {
  ProcessOutcome outcome;
  std::vector<char*> args;
  for (const std::string& word : argv) args.push_back(const_cast<char*>(word.c_str()));
  args.push_back(nullptr);

  Descriptor outputRead, outputWrite;
  if (captureOutput) {
    int outputPipe[2];
    if (::pipe2(outputPipe, O_CLOEXEC) != 0) {
      outcome.startError = zv::path::win32Error(errno);
      return outcome;
    }
    outputRead.reset(outputPipe[0]);
    outputWrite.reset(outputPipe[1]);
  }

  // Spawned without copying this process (a host with its plug-ins loaded
  // is large): a group of its own, no signal blocked, nothing of the host
  // but standard input, output and error. An exec that fails is the
  // spawn's result.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (outputWrite.get() >= 0) posix_spawn_file_actions_adddup2(&actions, outputWrite.get(), STDOUT_FILENO);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  const int spawnError = ::posix_spawn(&pid, path.c_str(), &actions, &attributes, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  outputWrite.reset();
  if (spawnError != 0) {
    outcome.startError = zv::path::win32ErrorForPath(spawnError, path);
    return outcome;
  }

  Descriptor exitWatch(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
  if (outputRead.get() >= 0) ::fcntl(outputRead.get(), F_SETFL, ::fcntl(outputRead.get(), F_GETFL) | O_NONBLOCK);
  const bool limited = timeoutMs > 0;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int status = waitChild(pid, WNOHANG);
    if (status >= 0) {
      if (outputRead.get() >= 0) drain(outputRead.get(), outcome.output, outputLimit);
      outcome.kind = ProcessOutcome::Kind::Finished;
      outcome.exitCode = exitCodeOf(status);
      return outcome;
    }
    if (status == -2) {  // reaped elsewhere: no status to read
      outcome.kind = ProcessOutcome::Kind::Finished;
      outcome.exitCode = -1;
      return outcome;
    }
    int waitMs = -1;
    if (limited) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) {
        if (::killpg(pid, SIGKILL) != 0 && ::kill(pid, SIGKILL) != 0) outcome.killError = errno;
        waitChild(pid, 0);
        outcome.kind = ProcessOutcome::Kind::TimedOut;
        return outcome;
      }
      waitMs = static_cast<int>(std::min<long long>(left, INT_MAX));
    }
    // Without a process descriptor the exit is looked for in short steps.
    if (exitWatch.get() < 0) waitMs = waitMs < 0 ? 10 : std::min(waitMs, 10);
    pollfd watched[2];
    nfds_t count = 0;
    if (exitWatch.get() >= 0) watched[count++] = {exitWatch.get(), POLLIN, 0};
    if (outputRead.get() >= 0) watched[count++] = {outputRead.get(), POLLIN, 0};
    if (::poll(watched, count, waitMs) < 0 && errno != EINTR) waitMs = 10;
    if (outputRead.get() >= 0 && !drain(outputRead.get(), outcome.output, outputLimit)) outputRead.reset();
  }
}

}  // namespace

ProcessOutcome RunProcess(const std::vector<std::string>& argv, bool captureOutput, uint32_t timeoutMs,
                          size_t outputLimit) {
  ProcessOutcome outcome;
  if (argv.empty() || argv[0].empty()) {
    outcome.startError = zv::path::win32Error(ENOENT);
    return outcome;
  }
  std::string path = programPath(argv[0]);
  if (zv::trusted::checksCode()) {
    // A privileged process runs only what none but root could have put there.
    zv::trusted::Opened checked = zv::trusted::openProgram(argv[0]);
    if (!checked) {
      outcome.startError = checked.error ? checked.error : 5;
      outcome.refusal = checked.refusal;
      return outcome;
    }
    path = checked.path;
  }
  if (path.empty()) {
    outcome.startError = zv::path::win32Error(ENOENT);
    return outcome;
  }
  return startAndWait(path, argv, captureOutput, timeoutMs, outputLimit);
}

namespace {

// The real path, every link followed; empty when it does not exist.
std::string realPath(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return "";
  std::string text(real);
  free(real);
  return text;
}

bool inside(const std::string& path, const std::string& folder) {
  return path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

// The program folder as its last full check found it. A later run takes it
// as checked while the folder is still that folder (same file, owner and
// mode); every folder above it is checked again with the program itself.
struct CheckedFolder {
  std::string folder;
  std::string real;
  bool checksCode = false;
  struct stat seen {};
};
std::mutex checkedFolderGuard;
CheckedFolder checkedFolder;

bool sameFolderAsChecked(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_uid == b.st_uid && a.st_mode == b.st_mode;
}

// The folder, and every folder above it, pass the rule of what a
// privileged process runs: root owns them (an installation that never ran
// as root may own them itself) and nobody else may write to them. Walked
// once per process while the folder stays as it was.
std::string checkFolder(const std::string& folder, std::string& real) {
  const bool checksCode = zv::trusted::checksCode();
  {
    std::lock_guard<std::mutex> lock(checkedFolderGuard);
    struct stat now {};
    if (!checkedFolder.real.empty() && checkedFolder.folder == folder && checkedFolder.checksCode == checksCode &&
        ::lstat(checkedFolder.real.c_str(), &now) == 0 && sameFolderAsChecked(now, checkedFolder.seen)) {
      real = checkedFolder.real;
      return {};
    }
  }
  zv::trusted::Opened opened = zv::trusted::open(folder, zv::trusted::Kind::Folder);
  if (!opened) return opened.refusal.empty() ? "the folder " + folder + " does not exist" : opened.refusal;
  real = opened.path;
  struct stat seen {};
  if (::fstat(opened.fd.get(), &seen) == 0) {
    std::lock_guard<std::mutex> lock(checkedFolderGuard);
    checkedFolder = CheckedFolder{folder, real, checksCode, seen};
  }
  return {};
}

void reportRefusal(std::string_view setting, std::string_view program, const std::string& reason) {
  const std::string text = RefusalText(setting, program, reason) + "\n";
  ReportEventLog(EVENTLOG_ERROR_TYPE_CODE, GetLibraryDisplayName(), nullptr, ZV_EVENT_GENERAL, text.c_str());
}

}  // namespace

std::string RefusalText(std::string_view setting, std::string_view program, const std::string& reason) {
  return "The program (" + std::string(program) + ") named by the setting " + std::string(setting) +
         " was not run: it must be a file in the " + kFolderSetting + " (" + ProgramFolder() + "); " + reason + ".";
}

bool IsLocalOnlySetting(std::string_view valueName) {
  // The router hands mail to the system's own sendmail program, which lives
  // outside the folder: where it is and what it is given is set on the host.
  for (const zv::settings::Setting* setting :
       {&zv::settings::root::EventProgramDirectory, &zv::settings::root::ServiceUser,
        &zv::settings::router::SendmailProgram, &zv::settings::router::SendmailArguments})
    if (setting->name.size() == valueName.size() &&
        strncasecmp(valueName.data(), setting->name.data(), valueName.size()) == 0)
      return true;
  return false;
}

std::string ProgramFolder() {
  std::string folder = zv::settings::readText(zv::settings::root::EventProgramDirectory);
  if (folder.empty()) folder = zv::home::homeDirectory() + "/programs";
  return zv::path::resolve(folder);
}

Resolution ResolveProgram(std::string_view name) {
  Resolution result;
  const std::string folder = ProgramFolder();
  if (name.empty()) {
    result.error = 2;
    return result;
  }
  std::string realFolder;
  std::string refusal = checkFolder(folder, realFolder);
  if (!refusal.empty()) {
    result.error = 5;
    result.refusal = refusal;
    return result;
  }
  const bool bare = name.find('/') == std::string_view::npos && name.find('\\') == std::string_view::npos;
  // A relative name is taken from the folder; a full one (also a drive
  // path) as it is resolved.
  const bool full = name[0] == '/' || name[0] == '\\' || name.find(':') != std::string_view::npos;
  const std::string candidate = full ? zv::path::resolve(name) : folder + "/" + std::string(name);
  // The usual case: the name opens under the rule (each link it follows
  // checked) and leads to a file in the folder.
  if (zv::trusted::Opened opened = zv::trusted::open(candidate); opened && inside(opened.path, realFolder)) {
    result.path = opened.path;
    return result;
  }
  const std::string real = realPath(candidate);
  if (real.empty()) {
    // A missing file in the folder is one that cannot be started; a missing
    // one anywhere else is still outside.
    // The nearest folder above it that exists tells where it would be.
    std::string above = candidate;
    std::string existing;
    int missingLevels = 0;
    while (existing.empty()) {
      const size_t slash = above.rfind('/');
      if (slash == std::string::npos || slash == 0) break;
      above.resize(slash);
      ++missingLevels;
      existing = realPath(above);
    }
    if (bare || existing == realFolder || inside(existing, realFolder)) {
      result.error = missingLevels > 1 ? 3 : 2;
      return result;
    }
    result.error = 5;
    result.refusal = "it is outside that folder";
    return result;
  }
  if (!inside(real, realFolder)) {
    result.error = 5;
    result.refusal = "it leads to " + real + ", outside that folder";
    return result;
  }
  // Looked at again as it is opened, so what runs is what was checked.
  zv::trusted::Opened checked = zv::trusted::open(real);
  if (!checked || !inside(checked.path, realFolder)) {
    result.error = checked ? 5 : (checked.error ? checked.error : 5);
    if (result.error == 5) result.refusal = checked.refusal.empty() ? "it leads outside that folder" : checked.refusal;
    return result;
  }
  result.path = checked.path;
  return result;
}

ProcessOutcome RunSettingProgram(std::string_view setting, std::vector<std::string> argv, bool captureOutput,
                                 uint32_t timeoutMs, size_t outputLimit) {
  ProcessOutcome outcome;
  if (argv.empty() || argv[0].empty()) {
    outcome.startError = 2;
    return outcome;
  }
  Resolution where = ResolveProgram(argv[0]);
  if (where.path.empty()) {
    outcome.startError = where.error;
    outcome.refusal = where.refusal;
    if (!where.refusal.empty()) reportRefusal(setting, argv[0], where.refusal);
    return outcome;
  }
  // The path ResolveProgram gives was opened under the rule a moment ago,
  // and none but root (or the installation's user) can change it.
  argv[0] = where.path;
  return startAndWait(where.path, argv, captureOutput, timeoutMs, outputLimit);
}

}  // namespace zv::programs
