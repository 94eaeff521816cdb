#include "tools/setup/start_services.h"

#include <cstdio>
#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "common/ascii.h"
#include "common/service_names.h"
#include "common/settings/tables/imap.h"
#include "common/settings/tables/list_connector.h"
#include "common/settings/tables/pop.h"
#include "common/settings/tables/postoffice_connector.h"
#include "common/settings/tables/retrieval.h"
#include "common/settings/tables/router.h"
#include "platform/eventlog.h"
#include "platform/paths.h"
#include "platform/service.h"
#include "tools/setup/port_owner.h"
#include "tools/setup/service_ports.h"

extern char** environ;

namespace zv::setup {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kPollInterval = std::chrono::milliseconds(100);
// The listeners of both services report under this source as well.
constexpr const char* kListenerSource = "Inbound Agent";

// Runs "<program> -install" and waits for it; no shell is involved.
bool runInstall(const std::string& program) {
  std::string arg0 = program;
  std::string arg1 = "-install";
  char* argv[] = {arg0.data(), arg1.data(), nullptr};
  pid_t pid = 0;
  // The program writes to our output: what we wrote goes first.
  std::fflush(nullptr);
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool allPortsServed(const std::string& program, const ServicePorts& ports) {
  for (const std::string& address : ports.addresses)
    for (uint32_t port : ports.ports())
      if (!portServedBy(program, address, port)) return false;
  return true;
}

using zv::ascii::startsWithNoCase;

std::string trimmed(const std::string& text) {
  size_t start = text.find_first_not_of(" \t\r\n");
  if (start == std::string::npos) return {};
  size_t end = text.find_last_not_of(" \t\r\n");
  return text.substr(start, end - start + 1);
}

// The texts of the error events the service wrote since the log held
// `before` events. The first string of an event names the error code
// ("ZVIMAPS error: 98"); the message follows it.
std::vector<std::string> errorTexts(const std::string& serviceName, size_t before) {
  std::vector<eventlog::Event> events = eventlog::readEvents();
  std::vector<std::string> texts;
  for (size_t i = events.size() < before ? 0 : before; i < events.size(); ++i) {
    const eventlog::Event& event = events[i];
    if (event.type != eventlog::EVENTLOG_ERROR_TYPE) continue;
    bool ours = strcasecmp(event.source.c_str(), serviceName.c_str()) == 0 || event.source == kListenerSource ||
                (!event.strings.empty() && startsWithNoCase(event.strings[0], serviceName + " "));
    if (!ours) continue;
    std::string text;
    for (size_t s = event.strings.size() > 1 ? 1 : 0; s < event.strings.size(); ++s) {
      std::string part = trimmed(event.strings[s]);
      if (!part.empty()) text += (text.empty() ? "" : " ") + part;
    }
    if (!text.empty()) texts.push_back(text);
  }
  return texts;
}

std::string joined(const std::vector<std::string>& texts) {
  std::string out;
  for (const std::string& text : texts) out += (out.empty() ? "" : "; ") + text;
  return out;
}

bool running(const char* serviceName) {
  service::Status status;
  return service::query(serviceName, status) && status.currentState != service::SERVICE_STOPPED;
}

bool reportsRunning(const char* serviceName) {
  service::Status status;
  return service::query(serviceName, status) && status.currentState == service::SERVICE_RUNNING;
}

// What counts as started, and the words for its absence.
struct StartSign {
  std::function<bool()> reached;
  std::string started;   // the result's detail when reached
  std::string stopped;   // the failure when the service stops first
  std::string timedOut;  // the failure at the deadline
};

// Waits for the started service to show the sign; fills result. A service
// that runs without showing it (without all its ports) would look started
// to the service layer; it is stopped so the next run starts it afresh.
void watchStart(const ServiceProgram& s, const StartSign& sign, size_t eventsBefore, int timeoutSeconds,
                StartedService& result) {
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);
  std::string failure;
  for (;;) {
    if (sign.reached()) {
      result.running = true;
      result.detail = sign.started;
      return;
    }
    std::vector<std::string> errors = errorTexts(s.serviceName, eventsBefore);
    if (!errors.empty()) {
      failure = joined(errors);
      break;
    }
    if (!running(s.serviceName)) {
      failure = sign.stopped;
      break;
    }
    if (Clock::now() >= deadline) {
      failure = sign.timedOut;
      break;
    }
    std::this_thread::sleep_for(kPollInterval);
  }
  if (running(s.serviceName)) service::stop(s.serviceName);
  result.running = false;
  result.detail = "failed: " + failure;
}

// A service without ports counts as started once it reports running.
StartSign reportsRunningSign(const ServiceProgram& s, int timeoutSeconds) {
  return {[&s] { return reportsRunning(s.serviceName); }, "started", "it stopped before it reported running",
          "it did not report running within " + std::to_string(timeoutSeconds) + " seconds"};
}

StartSign portsServedSign(const std::string& program, const ServicePorts& ports, int timeoutSeconds) {
  return {[&program, &ports] { return allPortsServed(program, ports); }, "started on " + ports.describe(),
          "it stopped before " + ports.describe() + " accepted connections",
          ports.describe() + " did not accept connections within " + std::to_string(timeoutSeconds) + " seconds"};
}

}  // namespace

const std::vector<ServiceProgram>& suiteServices() {
  static const std::vector<ServiceProgram> services = {
      {"zvimaps", zv::services::kImapService, zv::settings::imap::ServiceName, &kImapPorts},
      {"zvpops", zv::services::kPop3Service, zv::settings::pop::ServiceName, &kPopPorts},
      // No port: started once the service reports running.
      {"zvpopc", zv::services::kPopRetrievalConnector, zv::settings::retrieval::ServiceName, nullptr},
      // Listens on nothing: it works the queue that a transfer agent fills.
      {"zvpoc", zv::services::kPostofficeConnector, zv::settings::postoffice_connector::ServiceName, nullptr},
      // Listens on nothing either: it works the list queue.
      {"zvlsc", zv::services::kListConnector, zv::settings::list_connector::ServiceName, nullptr},
      // Routes what the connectors leave in their inbound queues.
      {"zvrouter", "ZVROUTER", zv::settings::router::ServiceName, nullptr},
  };
  return services;
}

void registerServiceNames(const std::string& appDirectory) {
  for (const ServiceProgram& s : suiteServices()) {
    if (!path::exists(path::join(appDirectory, s.program))) continue;
    if (!zv::settings::rawText(s.serviceNameSetting))
      zv::settings::writeText(s.serviceNameSetting, s.serviceNameSetting.setupText);
  }
}

bool isRegisteredServiceName(const zv::settings::Setting& setting) {
  for (const ServiceProgram& s : suiteServices())
    if (&s.serviceNameSetting == &setting) return true;
  return false;
}

std::vector<StartedService> startServices(const std::string& appDirectory, int timeoutSeconds) {
  std::vector<StartedService> result;
  for (const ServiceProgram& s : suiteServices()) {
    const std::string program = path::join(appDirectory, s.program);
    if (!path::exists(program)) continue;
    StartedService started{s.serviceName, false, {}};
    service::Definition def;
    // A service registered from another build (an older checkout) is
    // registered again from this one, its logon account kept, so that the
    // programs that start are the ones this setup was run from.
    if (service::lookup(s.serviceName, def) && !def.imagePath.empty() && def.imagePath != program &&
        path::exists(program)) {
      const std::string account = service::logonAccount(s.serviceName);
      if (running(s.serviceName)) service::stop(s.serviceName);
      if (service::remove(s.serviceName) && runInstall(program) && !account.empty())
        service::setLogonAccount(s.serviceName, account);
    }
    if (!service::lookup(s.serviceName, def) && (!runInstall(program) || !service::lookup(s.serviceName, def))) {
      started.detail = "failed: cannot register the service";
      result.push_back(started);
      continue;
    }
    if (s.ports == nullptr) {
      if (reportsRunning(s.serviceName)) {
        started.running = true;
        started.detail = "started (already running)";
        result.push_back(started);
        continue;
      }
      const size_t eventsBefore = eventlog::readEvents().size();
      if (!service::start(s.serviceName)) {
        std::string events = joined(errorTexts(s.serviceName, eventsBefore));
        started.detail = "failed: " + (events.empty() ? "did not start (error " +
                                                            std::to_string(path::lastError()) + "); see the logs folder"
                                                      : events);
        if (running(s.serviceName)) service::stop(s.serviceName);
      } else {
        watchStart(s, reportsRunningSign(s, timeoutSeconds), eventsBefore, timeoutSeconds, started);
      }
      result.push_back(started);
      continue;
    }
    const ServicePorts ports = configuredPorts(*s.ports);
    const std::string image = def.imagePath.empty() ? program : def.imagePath;
    if (running(s.serviceName)) {
      if (allPortsServed(image, ports)) {
        started.running = true;
        started.detail = "started (already running) on " + ports.describe();
        result.push_back(started);
        continue;
      }
      // Running on other ports than configured (an administrator changed
      // them): start it again so it reads them.
      service::stop(s.serviceName);
    }
    const size_t eventsBefore = eventlog::readEvents().size();
    if (!service::start(s.serviceName)) {
      std::string events = joined(errorTexts(s.serviceName, eventsBefore));
      started.detail = "failed: " + (events.empty() ? "did not start (error " + std::to_string(path::lastError()) +
                                                          "); see the logs folder"
                                                    : events);
      if (running(s.serviceName)) service::stop(s.serviceName);
      result.push_back(started);
      continue;
    }
    watchStart(s, portsServedSign(image, ports, timeoutSeconds), eventsBefore, timeoutSeconds, started);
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
