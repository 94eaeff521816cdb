#include "tools/setup/start_services.h"

#include <spawn.h>
#include <sys/wait.h>

#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/service.h"

extern char** environ;

namespace zv::setup {
namespace {

constexpr const char* kRoot = "SOFTWARE\\Zelvane\\Zelvane";

// Runs "<program> -install" and waits for it; no shell is involved.
bool runInstall(const std::string& program) {
  std::string arg0 = program;
  std::string arg1 = "-install";
  char* argv[] = {arg0.data(), arg1.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

const std::vector<ServiceProgram>& suiteServices() {
  static const std::vector<ServiceProgram> services = {
      {"zvimaps", "ZVIMAPS", "Services\\IMAP"},
      {"zvpops", "ZVPOPS", "Services\\POP"},
  };
  return services;
}

void registerServiceNames(const std::string& appDirectory) {
  for (const ServiceProgram& s : suiteServices()) {
    if (!path::exists(path::join(appDirectory, s.program))) continue;
    const std::string key = std::string(kRoot) + "\\" + s.areaKey;
    if (!reg::getValue(reg::Hive::LocalMachine, key, "ServiceName"))
      reg::setString(reg::Hive::LocalMachine, key, "ServiceName", s.serviceName);
  }
}

std::vector<StartedService> startServices(const std::string& appDirectory) {
  std::vector<StartedService> result;
  for (const ServiceProgram& s : suiteServices()) {
    const std::string program = path::join(appDirectory, s.program);
    if (!path::exists(program)) continue;
    StartedService started{s.serviceName, false, {}};
    service::Definition def;
    if (!service::lookup(s.serviceName, def) && !runInstall(program)) {
      started.detail = "cannot register the service";
      result.push_back(started);
      continue;
    }
    service::Status status;
    if (service::query(s.serviceName, status) && status.currentState == service::SERVICE_RUNNING) {
      started.running = true;
      started.detail = "already running";
    } else if (service::start(s.serviceName)) {
      started.running = true;
      started.detail = "started";
    } else {
      started.detail = "did not start (error " + std::to_string(path::lastError()) + "); see the logs folder";
    }
    result.push_back(started);
  }
  return result;
}

std::vector<StartedService> stopServices() {
  std::vector<StartedService> result;
  for (const ServiceProgram& s : suiteServices()) {
    service::Status status;
    if (!service::query(s.serviceName, status) || status.currentState == service::SERVICE_STOPPED) continue;
    StartedService stopped{s.serviceName, true, {}};
    if (service::stop(s.serviceName)) {
      stopped.running = false;
      stopped.detail = "stopped";
    } else {
      stopped.detail = "did not stop (error " + std::to_string(path::lastError()) + ")";
    }
    result.push_back(stopped);
  }
  return result;
}

}  // namespace zv::setup
