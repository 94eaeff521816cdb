// The control side of the service layer: install, remove, start, control,
// stop and query by service name, over the registry, the state file the
// running service keeps, signals, and systemctl when systemd runs.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/service.h"
#include "platform/service_state.h"
#include "platform/trusted_files.h"

extern char** environ;

namespace zv::service {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPollInterval = std::chrono::milliseconds(10);

bool fail(uint32_t code) {
  path::setLastError(code);
  return false;
}

// RemoteRegistry stands for the remote registry service of the system the
// suite came from: nothing runs, and it counts as running unless its
// service key's Start is 4 (disabled).
constexpr char kRemoteRegistry[] = "RemoteRegistry";
constexpr uint32_t kStartDisabled = 4;
constexpr uint32_t ERROR_SERVICE_DISABLED = 1058;

bool isPseudoService(std::string_view name) { return detail::equalsNoCase(name, kRemoteRegistry); }

uint32_t pseudoStartType() {
  return reg::getDword(reg::Hive::LocalMachine, detail::registryKey(kRemoteRegistry), "Start")
      .value_or(SERVICE_AUTO_START);
}

bool registered(std::string_view name) {
  if (isPseudoService(name)) return true;
  return isValidServiceName(name) && reg::keyExists(reg::Hive::LocalMachine, detail::registryKey(name));
}

// The state of the running service, or nothing when its process is gone.
bool liveState(std::string_view name, detail::StateRecord& rec) {
  if (!detail::readStateFile(name, rec)) return false;
  detail::reapIfChild(rec.pid);
  return detail::processAlive(rec.pid, rec.startTime);
}

Status stoppedStatus() {
  Status s;
  s.currentState = SERVICE_STOPPED;
  return s;
}

// The POSIX user a service runs as, when it has one and we may switch to it.
struct RunAs {
  uid_t uid = 0;
  gid_t gid = 0;
  std::vector<gid_t> groups;
};

bool runAsOf(const Definition& def, RunAs& out) {
  std::string user;
  if (::geteuid() != 0 || !logonUser(logonAccount(def.name), user)) return false;
  char buffer[16384];
  struct passwd entry, *found = nullptr;
  if (getpwnam_r(user.c_str(), &entry, buffer, sizeof buffer, &found) != 0 || !found) return false;
  out.uid = found->pw_uid;
  out.gid = found->pw_gid;
  int count = 64;
  out.groups.resize(static_cast<size_t>(count));
  if (getgrouplist(user.c_str(), found->pw_gid, out.groups.data(), &count) < 0) {
    out.groups.resize(static_cast<size_t>(count));
    if (getgrouplist(user.c_str(), found->pw_gid, out.groups.data(), &count) < 0) count = 0;
  }
  out.groups.resize(static_cast<size_t>(count));
  return true;
}

// fork and exec as another user: the child calls only what is safe between
// fork and exec in a process with threads.
bool spawnAs(const RunAs& as, const std::string& program, char** argv, char** envp, pid_t& pid) {
  int ready[2];
  if (::pipe2(ready, O_CLOEXEC) != 0) return fail(path::win32Error(errno));
  pid = ::fork();
  if (pid < 0) {
    ::close(ready[0]);
    ::close(ready[1]);
    return fail(path::win32Error(errno));
  }
  if (pid == 0) {
    sigset_t none;
    sigemptyset(&none);
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    for (int s : {SIGINT, SIGTERM, SIGPIPE, SIGUSR1, SIGCHLD}) ::sigaction(s, &defaults, nullptr);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::setsid();
    int null = ::open("/dev/null", O_RDWR);
    for (int fd = 0; fd < 3; ++fd) ::dup2(null, fd);
    int keep = ready[1] == 3 ? 3 : ::dup3(ready[1], 3, O_CLOEXEC);
    ::close_range(4, ~0U, 0);
    int failure = 0;
    if (::chdir("/") != 0 || ::setgroups(as.groups.size(), as.groups.data()) != 0 || ::setgid(as.gid) != 0 ||
        ::setuid(as.uid) != 0)
      failure = errno;
    else
      ::execve(program.c_str(), argv, envp);
    if (!failure) failure = errno;
    (void)!::write(keep, &failure, sizeof failure);
    ::_exit(127);
  }
  ::close(ready[1]);
  int failure = 0;
  ssize_t got;
  while ((got = ::read(ready[0], &failure, sizeof failure)) < 0 && errno == EINTR) {
  }
  ::close(ready[0]);
  if (got == static_cast<ssize_t>(sizeof failure)) {
    detail::reapIfChild(pid);
    return fail(path::win32Error(failure));
  }
  return true;
}

bool spawnDetached(const Definition& def, pid_t& pid) {
  std::vector<std::string> env;
  const std::string marker = "ZELVANE_SERVICE_NAME=";
  for (char** e = environ; e && *e; ++e) {
    if (std::strncmp(*e, marker.c_str(), marker.size()) != 0) env.emplace_back(*e);
  }
  env.push_back(marker + def.name);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = def.imagePath;
  if (trusted::checksCode()) {
    // Started by root, a service's program is one none but root could change.
    trusted::Opened checked = trusted::open(def.imagePath);
    if (!checked) return fail(checked.error ? checked.error : 5);
    program = checked.path;
  }
  // Taken once program holds its last text: the assignment above may move it.
  char* argv[] = {program.data(), nullptr};
  RunAs as;
  if (runAsOf(def, as)) return spawnAs(as, program, argv, envp.data(), pid);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int s : {SIGINT, SIGTERM, SIGPIPE, SIGUSR1, SIGCHLD}) sigaddset(&defaults, s);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // The service must not hold on to the starter's sockets and files.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawn_file_actions_addchdir_np(&actions, "/");
  const int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return fail(path::win32Error(rc));
  return true;
}

}  // namespace

Manager currentManager() {
  const char* forced = std::getenv("ZELVANE_SERVICE_MANAGER");
  if (forced && detail::equalsNoCase(forced, "pidfile")) return Manager::PidFile;
  if (forced && detail::equalsNoCase(forced, "systemd")) return Manager::Systemd;
  struct stat st;
  return ::stat("/run/systemd/system", &st) == 0 && S_ISDIR(st.st_mode) ? Manager::Systemd : Manager::PidFile;
}

bool isValidServiceName(std::string_view name) {
  if (name.empty() || name.size() > 200 || name[0] == '.' || name[0] == '-') return false;
  for (unsigned char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                    c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}

std::string errorText(uint32_t code) {
  switch (code) {
    case ERROR_SERVICE_REQUEST_TIMEOUT:
      return "The service did not respond to the start or control request in a timely fashion.";
    case ERROR_SERVICE_ALREADY_RUNNING:
      return "An instance of the service is already running.";
    case ERROR_SERVICE_DOES_NOT_EXIST:
      return "The specified service does not exist as an installed service.";
    case ERROR_SERVICE_CANNOT_ACCEPT_CTRL:
      return "The service cannot accept control messages at this time.";
    case ERROR_SERVICE_NOT_ACTIVE:
      return "The service has not been started.";
    case ERROR_FAILED_SERVICE_CONTROLLER_CONNECT:
      return "The service process could not connect to the service controller.";
    case ERROR_SERVICE_EXISTS:
      return "The specified service already exists.";
    default:
      return path::errorText(code);
  }
}

bool install(const Definition& def) {
  if (!isValidServiceName(def.name)) return fail(ERROR_INVALID_NAME);
  if (def.imagePath.empty() || def.imagePath[0] != '/') return fail(ERROR_INVALID_NAME);
  const std::string key = detail::registryKey(def.name);
  if (reg::keyExists(reg::Hive::LocalMachine, key)) return fail(ERROR_SERVICE_EXISTS);
  if (currentManager() == Manager::Systemd && !detail::installUnit(def)) return false;
  const bool ok = reg::setString(reg::Hive::LocalMachine, key, "DisplayName", def.displayName) &&
                  reg::setValue(reg::Hive::LocalMachine, key, "ImagePath",
                                reg::Value::fromString(def.imagePath, reg::REG_EXPAND_SZ)) &&
                  reg::setDword(reg::Hive::LocalMachine, key, "Start", def.startType) &&
                  reg::setDword(reg::Hive::LocalMachine, key, "Type", SERVICE_WIN32_OWN_PROCESS) &&
                  reg::setDword(reg::Hive::LocalMachine, key, "ErrorControl", 1) &&
                  reg::setString(reg::Hive::LocalMachine, key, "ObjectName", "LocalSystem");
  if (!ok) {
    const uint32_t code = path::lastError() ? path::lastError() : 5;
    reg::deleteKey(reg::Hive::LocalMachine, key);
    if (currentManager() == Manager::Systemd) detail::removeUnit(def.name);
    return fail(code);
  }
  return true;
}

bool remove(std::string_view name) {
  if (!registered(name) || isPseudoService(name)) return fail(ERROR_SERVICE_DOES_NOT_EXIST);
  if (currentManager() == Manager::Systemd) detail::removeUnit(name);
  if (!reg::deleteKey(reg::Hive::LocalMachine, detail::registryKey(name))) {
    return fail(path::lastError() ? path::lastError() : 5);
  }
  return true;
}

bool lookup(std::string_view name, Definition& out) {
  if (!registered(name)) return fail(ERROR_SERVICE_DOES_NOT_EXIST);
  if (isPseudoService(name)) {
    out = Definition{kRemoteRegistry, "Remote Registry", "", pseudoStartType()};
    return true;
  }
  const std::string key = detail::registryKey(name);
  Definition def;
  def.name = std::string(name);
  def.displayName = reg::getString(reg::Hive::LocalMachine, key, "DisplayName").value_or("");
  if (auto image = reg::getValue(reg::Hive::LocalMachine, key, "ImagePath")) def.imagePath = image->asString();
  def.startType = reg::getDword(reg::Hive::LocalMachine, key, "Start").value_or(SERVICE_DEMAND_START);
  out = def;
  return true;
}

bool query(std::string_view name, Status& out) {
  if (!registered(name)) return fail(ERROR_SERVICE_DOES_NOT_EXIST);
  if (isPseudoService(name)) {
    out = stoppedStatus();
    if (pseudoStartType() != kStartDisabled) out.currentState = SERVICE_RUNNING;
    return true;
  }
  detail::StateRecord rec;
  if (liveState(name, rec)) {
    out = rec.status;
    return true;
  }
  out = stoppedStatus();
  // The exit codes of a service that stopped with an error outlive it.
  if (detail::readStateFile(name, rec) && rec.status.currentState == SERVICE_STOPPED) {
    out.win32ExitCode = rec.status.win32ExitCode;
    out.serviceSpecificExitCode = rec.status.serviceSpecificExitCode;
  }
  return true;
}

bool start(std::string_view name, int timeoutMs) {
  Definition def;
  if (!lookup(name, def)) return false;
  if (isPseudoService(name))
    return fail(def.startType == kStartDisabled ? ERROR_SERVICE_DISABLED : ERROR_SERVICE_ALREADY_RUNNING);
  detail::StateRecord rec;
  if (liveState(name, rec) && rec.status.currentState != SERVICE_STOPPED) return fail(ERROR_SERVICE_ALREADY_RUNNING);
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  // A service that reported STOPPED may still be ending; its successor
  // waits for it.
  while (liveState(name, rec)) {
    if (Clock::now() >= deadline) return fail(ERROR_SERVICE_ALREADY_RUNNING);
    std::this_thread::sleep_for(kPollInterval);
  }
  if (currentManager() == Manager::Systemd) return detail::systemctl({"start", unitFileName(name)});
  if (def.imagePath.empty() || def.imagePath[0] != '/') return fail(2);
  detail::removeStateFile(name);
  pid_t pid = 0;
  if (!spawnDetached(def, pid)) return false;
  // Started means the new process has connected as the service.
  for (;;) {
    if (detail::readStateFile(name, rec) && rec.pid == pid) return true;
    detail::reapIfChild(pid);
    if (!detail::processAlive(pid, 0) || Clock::now() >= deadline) return fail(ERROR_SERVICE_REQUEST_TIMEOUT);
    std::this_thread::sleep_for(kPollInterval);
  }
}

bool control(std::string_view name, uint32_t controlCode, Status& out, int timeoutMs) {
  if (!registered(name)) return fail(ERROR_SERVICE_DOES_NOT_EXIST);
  if (isPseudoService(name)) {
    query(name, out);
    return fail(out.currentState == SERVICE_RUNNING ? ERROR_SERVICE_CANNOT_ACCEPT_CTRL : ERROR_SERVICE_NOT_ACTIVE);
  }
  if (controlCode != SERVICE_CONTROL_STOP && controlCode != SERVICE_CONTROL_INTERROGATE) return fail(1052);
  detail::StateRecord rec;
  if (!liveState(name, rec) || rec.status.currentState == SERVICE_STOPPED) {
    out = stoppedStatus();
    return fail(ERROR_SERVICE_NOT_ACTIVE);
  }
  if (controlCode == SERVICE_CONTROL_STOP && !(rec.status.controlsAccepted & SERVICE_ACCEPT_STOP)) {
    out = rec.status;
    return fail(ERROR_SERVICE_CANNOT_ACCEPT_CTRL);
  }
  const uint64_t before = rec.sequence;
  if (controlCode == SERVICE_CONTROL_STOP && currentManager() == Manager::Systemd) {
    if (!detail::systemctl({"stop", "--no-block", unitFileName(name)})) return false;
  } else if (::kill(rec.pid, controlCode == SERVICE_CONTROL_STOP ? SIGTERM : SIGUSR1) != 0) {
    return fail(path::win32Error(errno));
  }
  // The control has been handled once the service reported again.
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (!liveState(name, rec)) {
      out = stoppedStatus();
      return true;
    }
    if (rec.sequence != before) {
      out = rec.status;
      return true;
    }
    if (Clock::now() >= deadline) {
      out = rec.status;
      return fail(ERROR_SERVICE_REQUEST_TIMEOUT);
    }
    std::this_thread::sleep_for(kPollInterval);
  }
}

bool stop(std::string_view name, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  Status status;
  if (!control(name, SERVICE_CONTROL_STOP, status, timeoutMs)) return false;
  // Stopped means the process is gone too: a start right after a stop must
  // not find the old process still holding its ports and files.
  for (;;) {
    detail::StateRecord rec;
    if (!liveState(name, rec)) return true;
    if (Clock::now() >= deadline) return fail(ERROR_SERVICE_REQUEST_TIMEOUT);
    std::this_thread::sleep_for(kPollInterval);
  }
}

}  // namespace zv::service
