// Starting, draining, waiting for and killing a scanner process.
#include "filters/antivirus/scanner_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>

#include "platform/paths.h"

namespace zv::antivirus {

namespace {

using Clock = std::chrono::steady_clock;

// Runs one external program and reports whether it failed to start, finished or was killed at its
// time limit. RunProcess does everything that allocates memory before the fork, childExec turns
// the child into the program and sends a failed exec back through a pipe, and a loop then watches
// exit, output and deadline together. Descriptor closes the parent's pipe ends on every return
// path.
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
  // The "<=" lets an empty last entry count: for "/a:" the second round starts at 3, the size, and
  // looks in ".".
  while (begin <= search.size()) {
    size_t end = search.find(':', begin);
    if (end == std::string::npos) end = search.size();
    std::string folder = search.substr(begin, end - begin);
    std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + name;
    struct stat info {};
    // Folders can carry the execute bit as well, so only regular files are accepted.
    if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
    begin = end + 1;
  }
  return "";
}

// Death by a signal is given the shell's way: signal 9 becomes 137.
int exitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Returns the wait status, which is not negative, or -1 while the child still runs (with WNOHANG),
// or -2 when there is no status to get. Interrupted waits are repeated.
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
      // With a limit of 10000 and 8192 bytes held, a block of 8192 adds 1808. Once the limit is
      // reached nothing is added, but reading goes on so that the child does not block on a full
      // pipe.
      size_t keep = std::min(static_cast<size_t>(n), limit - std::min(limit, output.size()));
      output.append(block, keep);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // Reached only on a non-blocking descriptor, which RunProcess sets up; otherwise the read
    // would wait for more output.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    return false;
  }
}

[[noreturn]] void childExec(const char* path, char* const* argv, int errorWrite, int outputWrite) {
  // The signal mask survives exec, so signals blocked in the host thread would stay blocked in the
  // scanner.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // A process group of its own lets the timeout kill reach the scanner's children too. The parent
  // sets it as well, so it holds whichever of the two runs first.
  setpgid(0, 0);
  if (outputWrite >= 0) dup2(outputWrite, STDOUT_FILENO);
  // Nothing of the host process but standard input, output and error.
  if (errorWrite > 3) syscall(SYS_close_range, 3u, static_cast<unsigned>(errorWrite - 1), 0u);
  // The two ranges leave out only the error pipe: at 7, they close 3 to 6 and 8 upward. This has
  // to follow dup2, as it closes the original output descriptor.
  syscall(SYS_close_range, static_cast<unsigned>(errorWrite + 1), UINT_MAX, 0u);
  execv(path, argv);
  int error = errno;
  // Reached only when execv failed; the parent reads this number as the start error.
  ssize_t ignored = ::write(errorWrite, &error, sizeof error);
  (void)ignored;
  // Unlike exit, this runs no exit handlers of the host and does not flush its copied buffers.
  _exit(127);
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
  if (path.empty()) {
    outcome.startError = zv::path::win32Error(ENOENT);
    return outcome;
  }
  // The pointers refer to the strings in argv, which outlives them, and are collected now because
  // the child must not allocate.
  std::vector<char*> args;
  for (const std::string& word : argv) args.push_back(const_cast<char*>(word.c_str()));
  args.push_back(nullptr);

  int errorPipe[2];
  // Close-on-exec makes the pipe end by itself when exec succeeds, which is how the parent learns
  // of it.
  if (::pipe2(errorPipe, O_CLOEXEC) != 0) {
    outcome.startError = zv::path::win32Error(errno);
    return outcome;
  }
  Descriptor errorRead(errorPipe[0]), errorWrite(errorPipe[1]);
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
  // The error pipe sits above every other descriptor the child keeps.
  if (errorWrite.get() < 3) {
    // With the pipe at 1, for example, childExec would close everything from 2 upward, standard
    // error included.
    outcome.startError = zv::path::win32Error(EBADF);
    return outcome;
  }

  pid_t pid = ::fork();
  if (pid < 0) {
    outcome.startError = zv::path::win32Error(errno);
    return outcome;
  }
  if (pid == 0) childExec(path.c_str(), args.data(), errorWrite.get(), outputWrite.get());

  ::setpgid(pid, pid);
  // The parent's own write end must go first, or the read below would never see the pipe end.
  errorWrite.reset();
  outputWrite.reset();
  int execError = 0;
  ssize_t got;
  do {
    got = ::read(errorRead.get(), &execError, sizeof execError);
  } while (got < 0 && errno == EINTR);
  // A whole number means exec failed, and the child is then reaped; no bytes at all mean the
  // program is running.
  if (got == static_cast<ssize_t>(sizeof execError)) {
    waitChild(pid, 0);
    outcome.startError = zv::path::win32ErrorForPath(execError, path);
    return outcome;
  }

  // The process descriptor becomes readable when the child exits, so poll can wait for exit and
  // output at once.
  Descriptor exitWatch(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
  if (outputRead.get() >= 0) ::fcntl(outputRead.get(), F_SETFL, ::fcntl(outputRead.get(), F_GETFL) | O_NONBLOCK);
  const bool limited = timeoutMs > 0;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int status = waitChild(pid, WNOHANG);
    if (status >= 0) {
      // Takes what was written just before the exit. As the pipe does not block, a grandchild that
      // still holds it open cannot hold this up.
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
        // The whole group is killed, or the child alone if that fails. An error is recorded only
        // when both fail.
        if (::killpg(pid, SIGKILL) != 0 && ::kill(pid, SIGKILL) != 0) outcome.killError = errno;
        waitChild(pid, 0);
        outcome.kind = ProcessOutcome::Kind::TimedOut;
        return outcome;
      }
      // A 32-bit limit can exceed what poll takes, so the wait is capped; the next round works out
      // the time left again.
      waitMs = static_cast<int>(std::min<long long>(left, INT_MAX));
    }
    // Without a process descriptor the exit is looked for in short steps.
    if (exitWatch.get() < 0) waitMs = waitMs < 0 ? 10 : std::min(waitMs, 10);
    pollfd watched[2];
    nfds_t count = 0;
    if (exitWatch.get() >= 0) watched[count++] = {exitWatch.get(), POLLIN, 0};
    if (outputRead.get() >= 0) watched[count++] = {outputRead.get(), POLLIN, 0};
    if (::poll(watched, count, waitMs) < 0 && errno != EINTR) waitMs = 10;
    // At its end the pipe is dropped from the watch, or poll would return at once every time and
    // the loop would spin until the child exits.
    if (outputRead.get() >= 0 && !drain(outputRead.get(), outcome.output, outputLimit)) outputRead.reset();
  }
}

}  // namespace zv::antivirus

