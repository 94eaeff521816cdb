// Running outside programs without a shell.
#include "tools/common/tool_shell.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/change_batch.h"
#include "platform/home.h"
#include "platform/paths.h"
#include "platform/trusted_files.h"

extern char** environ;

namespace zv::tools {

namespace {

constexpr int kNotStarted = 1;

void closeQuietly(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Feeds the input and collects the output until both pipes are done.
void exchange(int toChild, int fromChild, const std::string& input, std::string* output) {
  size_t written = 0;
  if (input.empty()) closeQuietly(toChild);
  char buffer[4096];
  while (toChild >= 0 || fromChild >= 0) {
    pollfd fds[2];
    int n = 0;
    int inSlot = -1, outSlot = -1;
    if (toChild >= 0) {
      fds[n] = {toChild, POLLOUT, 0};
      inSlot = n++;
    }
    if (fromChild >= 0) {
      fds[n] = {fromChild, POLLIN, 0};
      outSlot = n++;
    }
    if (::poll(fds, static_cast<nfds_t>(n), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (inSlot >= 0 && fds[inSlot].revents != 0) {
      ssize_t put = ::write(toChild, input.data() + written, input.size() - written);
      if (put > 0) written += static_cast<size_t>(put);
      if (put < 0 && errno != EINTR && errno != EAGAIN) written = input.size();
      if (written >= input.size()) closeQuietly(toChild);
    }
    if (outSlot >= 0 && fds[outSlot].revents != 0) {
      ssize_t got = ::read(fromChild, buffer, sizeof buffer);
      if (got > 0) {
        if (output) output->append(buffer, static_cast<size_t>(got));
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        closeQuietly(fromChild);
      }
    }
  }
  closeQuietly(toChild);
  closeQuietly(fromChild);
}

}  // namespace

int runAndWait(const RunRequest& request) {
  if (request.started) *request.started = false;
  if (request.argv.empty() || request.argv[0].empty()) return kNotStarted;
  // The program may read or change the stores this thread's batch holds.
  zv::batch::ApplyHeld();
  std::vector<char*> args;
  for (const auto& a : request.argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // The program's own name stays argv[0]; a stand-in acts by it.
  std::string program = request.argv[0];
  if (zv::trusted::checksCode()) {
    // A privileged tool runs only what none but root could have put there.
    zv::trusted::Opened checked = zv::trusted::openProgram(program);
    if (!checked) {
      if (request.output) *request.output += program + " was not run: " + checked.refusal + "\n";
      return kNotStarted;
    }
    program = checked.path;
  }

  int inPipe[2] = {-1, -1}, outPipe[2] = {-1, -1};
  if (!request.input.empty() && ::pipe2(inPipe, O_CLOEXEC) != 0) return kNotStarted;
  if (request.output && ::pipe2(outPipe, O_CLOEXEC) != 0) {
    closeQuietly(inPipe[0]);
    closeQuietly(inPipe[1]);
    return kNotStarted;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (inPipe[0] >= 0) posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
  else posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (outPipe[1] >= 0) {
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  if (!request.workingFolder.empty())
    posix_spawn_file_actions_addchdir_np(&actions, zv::path::resolve(request.workingFolder).c_str());
  pid_t pid = -1;
  int failed = posix_spawnp(&pid, program.c_str(), &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  closeQuietly(inPipe[0]);
  closeQuietly(outPipe[1]);
  if (failed != 0) {
    closeQuietly(inPipe[1]);
    closeQuietly(outPipe[0]);
    return kNotStarted;
  }
  if (request.started) *request.started = true;
  // A program that stops reading its input must not end the tool.
  struct sigaction ignore {}, previous {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &previous);
  exchange(inPipe[1], outPipe[0], request.input, request.output);
  sigaction(SIGPIPE, &previous, nullptr);

  int status = 0;
  for (;;) {
    pid_t done = ::waitpid(pid, &status, 0);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) return kNotStarted;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : kNotStarted;
}

int runAndWait(const std::vector<std::string>& argv, const std::string& workingFolder) {
  return runAndWait(RunRequest{.argv = argv, .workingFolder = workingFolder});
}

RunRequest answeringYes(std::vector<std::string> argv) { return RunRequest{.argv = std::move(argv), .input = "y\n"}; }

std::string getWindowsFolder() {
  std::string folder = zv::path::join(zv::path::join(zv::home::homeDirectory(), "system"), "windows");
  const char* homePath = std::getenv("HOMEPATH");
  if (homePath && folder.find(homePath) != std::string::npos) {
    const char* winDir = std::getenv("WinDir");
    if (winDir && *winDir) return winDir;
  }
  return folder;
}

std::string getSystemFolder() { return zv::path::join(getWindowsFolder(), "system32"); }

}  // namespace zv::tools
