// The systemd side of the service layer: the unit file install writes and
// the systemctl calls of start, stop and remove. Used only when systemd runs.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/paths.h"
#include "platform/service.h"
#include "platform/service_state.h"

extern char** environ;

namespace zv::service {
namespace {

// The variables that choose an installation; the unit keeps those of the
// installing process so the service finds the same installation.
const char* const kInstallationVariables[] = {"ZELVANE_HOME", "ZELVANE_REGISTRY", "ZELVANE_RUN_DIR",
                                              "ZELVANE_EVENT_LOG"};

// A double-quoted word of a unit file: backslash and quote escaped, "%"
// doubled so systemd does not expand it as a specifier.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    if (c == '%') out += '%';
    out += c;
  }
  return out + "\"";
}

bool hasControlCharacters(std::string_view text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f) return true;
  }
  return false;
}

std::string unitDirectory() {
  const char* dir = std::getenv("ZELVANE_SYSTEMD_UNIT_DIR");
  return dir && *dir ? dir : "/etc/systemd/system";
}

}  // namespace

std::string unitFileName(std::string_view name) { return detail::lowerName(name) + ".service"; }

std::string unitFileText(const Definition& def) {
  std::string text;
  text += "[Unit]\n";
  text += "Description=" + def.displayName + "\n";
  text += "After=network.target\n\n";
  text += "[Service]\n";
  text += "Type=simple\n";
  text += "ExecStart=" + quoted(def.imagePath) + "\n";
  text += "Environment=" + quoted("ZELVANE_SERVICE_NAME=" + def.name) + "\n";
  for (const char* var : kInstallationVariables) {
    const char* value = std::getenv(var);
    if (value && *value && !hasControlCharacters(value))
      text += "Environment=" + quoted(std::string(var) + "=" + value) + "\n";
  }
  std::string user;
  if (logonUser(logonAccount(def.name), user)) text += "User=" + user + "\n";
  text += "KillSignal=SIGTERM\n";
  text += "TimeoutStopSec=60\n\n";
  text += "[Install]\n";
  text += "WantedBy=multi-user.target\n";
  return text;
}

namespace detail {

bool systemctl(std::initializer_list<std::string> args) {
  std::vector<std::string> words{"systemctl"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, "systemctl", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    path::setLastError(path::win32Error(rc));
    return false;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    path::setLastError(ERROR_SERVICE_REQUEST_TIMEOUT);
    return false;
  }
  return true;
}

bool installUnit(const Definition& def) {
  const std::string file = unitDirectory() + "/" + unitFileName(def.name);
  const std::string text = unitFileText(def);
  const std::string temp = file + ".tmp";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    path::setLastError(path::win32Error(errno));
    return false;
  }
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  if (::close(fd) != 0 || !written || ::rename(temp.c_str(), file.c_str()) != 0) {
    path::setLastError(path::win32Error(errno));
    ::unlink(temp.c_str());
    return false;
  }
  systemctl({"daemon-reload"});
  if (def.startType == SERVICE_AUTO_START) systemctl({"enable", unitFileName(def.name)});
  return true;
}

bool removeUnit(std::string_view name) {
  systemctl({"disable", unitFileName(name)});
  const std::string file = unitDirectory() + "/" + unitFileName(name);
  const bool removed = ::unlink(file.c_str()) == 0 || errno == ENOENT;
  systemctl({"daemon-reload"});
  return removed;
}

}  // namespace detail
}  // namespace zv::service
