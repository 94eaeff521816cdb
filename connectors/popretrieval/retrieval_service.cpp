// Start and stop of the POP retrieval service.
#include "connectors/popretrieval/retrieval_service.h"

#include <array>
#include <mutex>
#include <string>

#include "common/event_report.h"
#include "connectors/popretrieval/master_thread.h"
#include "connectors/popretrieval/retrieval_logs.h"
#include "connectors/popretrieval/retrieval_settings.h"
#include "connectors/popretrieval/spool_files.h"
#include "platform/loader.h"
#include "services/runtime/framework_output.h"
#include "services/runtime/service_run_state.h"
#include "services/runtime/service_shell.h"

namespace {

constexpr const char* kEventSource = "POP Connector Service";
constexpr uint32_t kEventId = 1;

ServiceRunState g_runState;
// Set once the service thread has seen the stop flag and written its line.
ServiceRunState g_serviceThreadDone;
std::mutex g_stopLock;
bool g_stopping = false;

std::string readText(const char* key, const char* name) {
  std::array<char, 1024> value{};
  if (!ReadRegistryString(key, name, value)) return {};
  return value.data();
}

// The backend named by a provider key: `Current Provider`, then `Provider
// DLL` of the subkey of that name, loaded from the application directory.
void* loadBackend(const char* providerKey, std::string& fileName, std::string& providerName) {
  providerName = readText(providerKey, "Current Provider");
  if (providerName.empty()) return nullptr;
  fileName = readText((std::string(providerKey) + "\\" + providerName).c_str(), "Provider DLL");
  const std::string& folder = RetrievalOptions().ApplicationDirectory;
  if (fileName.empty() || folder.empty()) return nullptr;
  return zv::loader::load(folder + "\\" + fileName);
}

}  // namespace

void LoadRetrievalConfiguration() {
  RetrievalSettings& s = RetrievalOptions();
  s.MailRootDirectory = readText(ZV_ROOT_KEY "\\CONNECTORS\\SF", "Mail Root Directory");
  s.ApplicationDirectory = readText(ZV_ROOT_KEY, "Application Directory");
  std::string fileName, providerName;
  POPRetrievalBackend = loadBackend(POPC_PROVIDER_KEY, fileName, providerName);
  if (POPRetrievalBackend)
    ConsolePrint("Loaded Configuration Provider (%s) for (%s)\n", fileName.c_str(), providerName.c_str());
  else
    ConsolePrint("Unable to Load Configuration Provider\n");
  PostofficeBackend = loadBackend(POPC_POSTOFFICE_PROVIDER_KEY, fileName, providerName);
  if (PostofficeBackend)
    ConsolePrint("Loaded Postoffice Configuration Provider (%s)\n", fileName.c_str());
  else
    ConsolePrint("Unable to Load Postoffice Configuration Provider\n");
  ReadStartSettings();
}

void ReleaseRetrievalBackends() {
  if (POPRetrievalBackend) {
    zv::loader::unload(POPRetrievalBackend);
    POPRetrievalBackend = nullptr;
  }
  if (PostofficeBackend) {
    zv::loader::unload(PostofficeBackend);
    PostofficeBackend = nullptr;
  }
}

int StartRetrievalService(int, char**) {
  g_runState.starting();
  g_serviceThreadDone.starting();
  {
    std::lock_guard guard(g_stopLock);
    g_stopping = false;
  }
  RetrievalOptions().ConnectorRootDirectory = readText(ZV_ROOT_KEY "\\CONNECTORS", "Connector Root Directory");
  LoadRetrievalConfiguration();
  ClearRetrievalStop();
  ConfigureRetrievalLogs();
  OpenActivityLog();
  OpenW3CLog();
  OpenDebugLog();
  WriteDebugLog("Service Starting\n");
  WriteDebugLog("POP Retrieval Service Version 1.1\n");
  WriteDebugLog("Service Loading Agents\n");
  // Items a crash left half-written: their messages were never deleted on
  // the server and are fetched again.
  RemoveUnfinishedSpoolItems();
  ReportServiceStatus(SERVICE_RUNNING, 0, 0);

  StartMasterThread(GetInboundPollInterval());
  while (!WaitUnlessStopped(60000)) {
  }

  WriteDebugLog("Service Completed Loading Agents\n");
  ReportEventLog(EVENTLOG_INFORMATION_TYPE_CODE, kEventSource, "", kEventId, "Service Completed Loading Agents\n");
  g_serviceThreadDone.stopped();
  g_runState.waitUntilStopped();
  return 1;
}

void StopRetrievalService() {
  {
    std::lock_guard guard(g_stopLock);
    if (g_stopping) return;
    g_stopping = true;
  }
  SetServiceState(SERVICE_STOP_PENDING);
  RequestRetrievalStop();
  // The backends are freed only once nothing can call them any more.
  JoinMasterThread();
  g_serviceThreadDone.waitUntilStopped();
  ReleaseRetrievalBackends();
  WriteDebugLog("Service Stopped\n");
  ReleaseRetrievalLogs();
  CloseActivityLog();
  CloseW3CLog();
  CloseDebugLog();
  SetServiceState(SERVICE_STOPPED);
  ReportEventLog(EVENTLOG_INFORMATION_TYPE_CODE, kEventSource, "", kEventId, "Service Stopped\n");
  g_runState.stopped();
}
