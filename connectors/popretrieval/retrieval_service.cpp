// Start and stop of the POP retrieval service.
#include "connectors/popretrieval/retrieval_service.h"

#include <mutex>
#include <string>

#include "common/event_report.h"
#include "common/service_names.h"
#include "common/settings/tables/configuration_area.h"
#include "common/settings/tables/connectors.h"
#include "common/settings/tables/postoffice_backend.h"
#include "common/settings/tables/postoffice_connector.h"
#include "common/settings/tables/retrieval_backend.h"
#include "common/settings/tables/root.h"
#include "connectors/popretrieval/master_thread.h"
#include "connectors/popretrieval/retrieval_logs.h"
#include "connectors/popretrieval/retrieval_settings.h"
#include "connectors/popretrieval/spool_files.h"
#include "platform/loader.h"
#include "services/runtime/framework_output.h"
#include "services/runtime/service_run_state.h"
#include "services/runtime/service_shell.h"

using namespace zv::runtime;

namespace zv::popc {

namespace {

constexpr const char* kEventSource = "POP Connector Service";
constexpr uint32_t kEventId = 1;

ServiceRunState g_runState;
// Set once the service thread has seen the stop flag and written its line.
ServiceRunState g_serviceThreadDone;
std::mutex g_stopLock;
bool g_stopping = false;

using zv::settings::readText;
namespace area = zv::settings::configuration_area;

// The configuration areas of the two fronts the connector loads
// (<connector>\Providers\Configuration).
constexpr std::string_view kRetrievalArea = "Connectors\\POP";
constexpr std::string_view kPostofficeArea = "Connectors\\SF";

// The backend named by a configuration area: `Current Provider`, then
// `Provider DLL` of the backend of that name (as the front's backend table
// declares it), loaded from the application directory; why not in failure.
void* loadBackend(std::string_view areaName, const zv::settings::Setting& providerDll, std::string& fileName,
                  std::string& providerName, std::string& failure) {
  const std::string providerKey = zv::settings::keyOf(area::CurrentProvider, areaName);
  providerName = readText(area::CurrentProvider, areaName);
  if (providerName.empty()) {
    failure = "no Current Provider is named under " + providerKey;
    return nullptr;
  }
  fileName = readText(providerDll, providerName);
  const std::string& folder = RetrievalOptions().ApplicationDirectory;
  if (folder.empty()) {
    failure = "no Application Directory is set";
    return nullptr;
  }
  if (fileName.empty()) {
    failure = "no Provider DLL is named for " + providerName + " under " + providerKey;
    return nullptr;
  }
  void* library = zv::loader::load(folder + "\\" + fileName);
  if (!library) failure = fileName + " cannot be loaded: " + zv::loader::lastErrorText();
  return library;
}

}  // namespace

int LoadRetrievalConfiguration(std::string* failure) {
  RetrievalSettings& s = RetrievalOptions();
  s.MailRootDirectory = readText(zv::settings::postoffice_connector::MailRootDirectory);
  s.ApplicationDirectory = readText(zv::settings::root::ApplicationDirectory);
  std::string fileName, providerName, retrievalFailure, postofficeFailure;
  POPRetrievalBackend = loadBackend(kRetrievalArea, zv::settings::retrieval_backend::ProviderDLL, fileName, providerName, retrievalFailure);
  if (POPRetrievalBackend)
    ConsolePrint("Loaded Configuration Provider (%s) for (%s)\n", fileName.c_str(), providerName.c_str());
  else
    ConsolePrint("Unable to Load Configuration Provider\n");
  PostofficeBackend = loadBackend(kPostofficeArea, zv::settings::postoffice_backend::ProviderDLL, fileName, providerName, postofficeFailure);
  if (PostofficeBackend)
    ConsolePrint("Loaded Postoffice Configuration Provider (%s)\n", fileName.c_str());
  else
    ConsolePrint("Unable to Load Postoffice Configuration Provider\n");
  ReadStartSettings();
  std::string why = retrievalFailure;
  if (!postofficeFailure.empty()) why += (why.empty() ? "" : "; ") + postofficeFailure;
  if (failure) *failure = why;
  return POPRetrievalBackend && PostofficeBackend ? 1 : 0;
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
  RetrievalOptions().ConnectorRootDirectory = readText(zv::settings::connectors::ConnectorRootDirectory);
  std::string failure;
  const int loaded = LoadRetrievalConfiguration(&failure);
  ClearRetrievalStop();
  ConfigureRetrievalLogs();
  OpenActivityLog();
  OpenW3CLog();
  OpenDebugLog();
  WriteDebugLog("Service Starting\n");
  if (!loaded) {
    // Without its backends no account can be read or checked: the service
    // does not run, and says why.
    const std::string text = "The POP retrieval connector cannot work without its configuration providers (" +
                             failure + "); the service stops.\n";
    ConsolePrint("%s", text.c_str());
    WriteDebugLog(text.c_str());
    ReportEventLog(EVENTLOG_ERROR_TYPE_CODE, zv::services::kPopRetrievalConnector, "", kEventId, text.c_str());
    ReleaseRetrievalBackends();
    ReleaseRetrievalLogs();
    CloseActivityLog();
    CloseW3CLog();
    CloseDebugLog();
    g_serviceThreadDone.stopped();
    g_runState.stopped();
    return 0;
  }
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

}  // namespace zv::popc
