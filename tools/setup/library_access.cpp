// What the services load, opened as the service user before they start.
#include "tools/setup/library_access.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "common/settings/tables/address_map_area.h"
#include "common/settings/tables/address_map_backend.h"
#include "common/settings/tables/root.h"
#include "platform/loader.h"
#include "platform/paths.h"
#include "platform/registry.h"

namespace zv::setup {
namespace {

// The backends the provider areas below key name, located as the fronts
// locate them: below the application directory, in a subfolder when the
// name has one. Every area and backend holds the same values.
void addProviderBackends(const std::string& key, const std::string& appDirectory, std::vector<std::string>& files) {
  using zv::settings::relocated;
  // An area whose key is K and whose current provider is P has its library name read under K\P. An
  // area with no provider or no library name adds nothing, but its subkeys are still visited.
  if (auto provider = zv::settings::rawText(relocated(zv::settings::address_map_area::CurrentProvider, key));
      provider && !provider->empty()) {
    const std::string backendKey = key + "\\" + *provider;
    if (auto dll = zv::settings::rawText(relocated(zv::settings::address_map_backend::ProviderDLL, backendKey));
        dll && !dll->empty()) {
      const std::string file = loader::locate(path::join(appDirectory, path::toNative(*dll)));
      // A backend that cannot be located is left out instead of being reported, and one that
      // several areas name is listed once.
      if (!file.empty() && std::find(files.begin(), files.end(), file) == files.end()) files.push_back(file);
    }
  }
  // Starting from the root key, this reaches areas at every depth.
  for (const std::string& sub : reg::subkeys(reg::Hive::LocalMachine, key))
    addProviderBackends(key + "\\" + sub, appDirectory, files);
}

// Why the caller cannot open file: errno's text, and the first folder on
// its way that the caller may not enter.
std::string reason(const std::string& file, int error) {
  std::string text = std::strerror(error);
  std::string walked;
  // The search starts at 1 to skip the leading slash. For /home/ann/bin/x.so it tests /home,
  // /home/ann and /home/ann/bin in turn, so the outermost closed folder is named. When all can be
  // entered, the cause lies with the file itself and errno's text stands alone.
  for (size_t at = 1; (at = file.find('/', at)) != std::string::npos; ++at) {
    walked = file.substr(0, at);
    if (::access(walked.c_str(), X_OK) != 0) return text + " (it cannot enter " + walked + ")";
  }
  return text;
}

// The first file of files that cannot be opened, "" when all can.
std::string firstRefused(const std::vector<std::string>& files) {
  for (const std::string& file : files) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return file + ": " + reason(file, errno);
    ::close(fd);
  }
  return {};
}

}  // namespace

std::vector<std::string> serviceLibraries(const std::string& appDirectory) {
  std::vector<std::string> files;
  std::error_code error;
  // With the error code passed, a folder that cannot be listed gives an empty loop instead of an
  // exception. Subfolders are not entered; backends inside them come from the registry walk below.
  for (const auto& entry : std::filesystem::directory_iterator(appDirectory, error)) {
    std::error_code ignored;
    if (entry.is_regular_file(ignored)) files.push_back(path::join(appDirectory, entry.path().filename().string()));
  }
  // Directory order is unspecified; sorting makes the first refused file the same on each run.
  std::sort(files.begin(), files.end());
  addProviderBackends(std::string(zv::settings::root::kKey), appDirectory, files);
  return files;
}

bool userCanOpen(const std::string& user, const std::vector<std::string>& files, std::string& error) {
  const std::string advice =
      "; install the suite into a folder that every user may read and enter (scripts/run.sh installs it into "
      "/opt/zelvane/bin) and name it with --app-dir";
  // Only root can become another user, so for any other caller the answer holds for the caller's
  // own rights, even when a user was named.
  if (user.empty() || ::geteuid() != 0) {
    const std::string refused = firstRefused(files);
    if (refused.empty()) return true;
    error = "the services cannot open " + refused + advice;
    return false;
  }
  // The strings of the passwd entry live in this buffer, so it must outlast the use of found.
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
    error = "no such user: " + user;
    return false;
  }
  const uid_t uid = found->pw_uid;
  const gid_t gid = found->pw_gid;
  int channel[2];
  if (::pipe2(channel, O_CLOEXEC) != 0) {
    error = std::string("cannot check what the services load: ") + std::strerror(errno);
    return false;
  }
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(channel[0]);
    ::close(channel[1]);
    error = std::string("cannot check what the services load: ") + std::strerror(errno);
    return false;
  }
  if (child == 0) {
    // As the services become the user.
    ::close(channel[0]);
    // The order matters: once the user id is given up, the process may no longer change its
    // groups. Supplementary groups shrink to the primary one, so a file readable through another
    // group counts as refused. Exit code 2 sends no text, which the parent reports as a check that
    // could not be made.
    if (::setgroups(1, &gid) != 0 || ::setresgid(gid, gid, gid) != 0 || ::setresuid(uid, uid, uid) != 0) ::_exit(2);
    const std::string refused = firstRefused(files);
    size_t written = 0;
    // A pipe may take fewer bytes than offered, so the rest is sent in further rounds.
    while (written < refused.size()) {
      const ssize_t n = ::write(channel[1], refused.data() + written, refused.size() - written);
      if (n <= 0) break;
      written += static_cast<size_t>(n);
    }
    ::_exit(refused.empty() ? 0 : 1);
  }
  ::close(channel[1]);
  std::string refused;
  char chunk[512];
  // The parent has closed its own write end, otherwise the end of the text would never arrive. It
  // reads before it waits, because a child blocked on a full pipe would never exit.
  for (;;) {
    const ssize_t n = ::read(channel[0], chunk, sizeof chunk);
    if (n > 0) {
      refused.append(chunk, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  ::close(channel[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // Only a normal exit with 0 means that every file opened; a child ended by a signal does not
  // pass.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  if (refused.empty()) {
    error = "cannot check what the services load as the user " + user;
    return false;
  }
  error = "the service user " + user + " cannot open " + refused + advice;
  return false;
}

}  // namespace zv::setup
