// Where an installation lives: the root folder and the single locations that
// the environment may override. Nothing is created here; writers create the
// folders they need when they first write.
#include "platform/home.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

namespace zv::home {
namespace {

constexpr char kDefaultHome[] = "/var/lib/zelvane";

std::string fromEnvironment(const char* variable, std::string fallback) {
  const char* value = std::getenv(variable);
  if (value != nullptr && *value != '\0') return value;
  return fallback;
}

std::string below(const std::string& folder, std::string_view name) {
  if (!folder.empty() && folder.back() == '/') return folder + std::string(name);
  return folder + "/" + std::string(name);
}

}  // namespace

std::string homeDirectory() { return fromEnvironment("ZELVANE_HOME", kDefaultHome); }

std::string registryDirectory() {
  std::string folder;
  appendRegistryDirectory(folder);
  return folder;
}

void appendRegistryDirectory(std::string& out) {
  if (const char* value = std::getenv("ZELVANE_REGISTRY"); value != nullptr && *value != '\0') {
    out += value;
    return;
  }
  const char* home = std::getenv("ZELVANE_HOME");
  out += home != nullptr && *home != '\0' ? home : kDefaultHome;
  if (out.back() != '/') out += '/';
  out += "registry";
}

std::string runDirectory() { return fromEnvironment("ZELVANE_RUN_DIR", below(homeDirectory(), "run")); }

std::string logDirectory() { return below(homeDirectory(), "logs"); }

std::string odbcSystemFolder() { return fromEnvironment("ODBCSYSINI", below(homeDirectory(), "odbc")); }

void useOdbcSystemFolder() {
  const char* set = std::getenv("ODBCSYSINI");
  if (set == nullptr || *set == '\0') ::setenv("ODBCSYSINI", below(homeDirectory(), "odbc").c_str(), 1);
}

std::string eventLogFile() {
  return fromEnvironment("ZELVANE_EVENT_LOG", below(logDirectory(), "events.log"));
}

namespace {

std::string readProgramName() {
  char buffer[4096];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  std::string path;
  if (n > 0) {
    path.assign(buffer, static_cast<size_t>(n));
    // A program whose file was replaced while it runs reads back with this tail.
    constexpr std::string_view deleted = " (deleted)";
    if (path.size() > deleted.size() && path.ends_with(deleted)) path.resize(path.size() - deleted.size());
  } else {
    path = program_invocation_name;
  }
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// The executable does not change while the process runs (exec starts afresh).
std::string programName() {
  static const std::string name = readProgramName();
  return name;
}

bool isSuiteProgram() {
  std::string name = programName();
  return name.size() >= 2 && (name[0] == 'z' || name[0] == 'Z') && (name[1] == 'v' || name[1] == 'V');
}

}  // namespace zv::home
