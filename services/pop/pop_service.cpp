// Start and stop of the POP3 service.
#include "services/pop/pop_service.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "common/event_report.h"
#include "services/framework/command_listener.h"
#include "services/framework/monitoring_agent.h"
#include "services/framework/protocol_service.h"
#include "services/framework/provider_loading.h"
#include "services/runtime/framework_output.h"
#include "services/pop/activity_log.h"
#include "services/runtime/service_shell.h"
#include "services/pop/pop_listener.h"
#include "services/pop/pop_logs.h"
#include "services/pop/pop_providers.h"
#include "services/pop/pop_session.h"
#include "services/pop/pop_settings.h"

namespace zv::pop {

using namespace zv::runtime;
using namespace zv::svc;

namespace {

constexpr uint32_t kPopInformationEventId = 1073741825u;  // 0x40000001

void reportInformation(const char* text) {
  ReportEventLog(EVENTLOG_INFORMATION_TYPE_CODE, "ZVPOPS", "", kPopInformationEventId, text);
}

void loadProviders() {
  SetLibraryDisplayName("Zelvane POP3 Service");
  ResetPOP3Options();
  ReadPOP3Options();
}

void openLogs() {
  ConfigurePOP3Logs();
  OpenActivityLog();
  OpenW3CLog();
  OpenDebugLog();
}

// Without them every client would be refused: the service does not run.
bool providersReady() {
  const std::string problems = ProviderProblems({{"ZVAIAU.DLL", POP3AuthenticationProvider().Module},
                                                 {"ZVAIPO.DLL", POP3PostofficeProvider},
                                                 {"ZVAIPS.DLL", POP3AccessProvider}});
  if (problems.empty()) return true;
  const std::string text = "The POP3 service cannot serve without its providers (" + problems + "); it stops.\n";
  ConsolePrint("%s", text.c_str());
  WriteDebugLog(text.c_str());
  ReportEventLog(EVENTLOG_ERROR_TYPE_CODE, "ZVPOPS", "", ZV_EVENT_GENERAL, text.c_str());
  return false;
}

void running() {
  if (GetMonitoringStatus() == 1) {
    SetMonitoringValueFunction(GetMonitoringValue);
    MonitoringAgent_Start(MonitoringAgentBindings(std::string(ps::kKey).c_str()).c_str(), static_cast<int>(GetMonitoringPort() & 0xFFFF));
  }
  SetServiceState(SERVICE_RUNNING);
  WriteDebugLog("Service Started\n");
  reportInformation("Service Started\n");
}

void stopAgents() {
  MonitoringAgent_Stop();
  if (CommandListener_Listening()) StopCommandListener();
}

void closeLogs() {
  CloseActivityLog();
  if (GetW3CLoggingEnabled() == 1) CloseW3CLog();
  CloseDebugLog();
  ReleasePOP3LogMutexes();
}

void stopped() {
  WriteDebugLog("Service Stopped\n");
  reportInformation("Service Stopped\n");
}

ProtocolService& popService() {
  static ProtocolService* service = [] {
    ProtocolServiceSteps steps;
    steps.Listener = POP3Listener;
    steps.Sessions = POP3Sessions;
    steps.LoadProviders = loadProviders;
    steps.OpenLogs = openLogs;
    steps.ProvidersReady = providersReady;
    steps.Running = running;
    steps.Listen = StartPOP3Listener;
    steps.StopAgents = stopAgents;
    steps.UnloadProviders = ReleasePOP3Providers;
    steps.CloseLogs = closeLogs;
    steps.Stopped = stopped;
    steps.WriteDebugLogAlways = WriteDebugLogAlways;
    return new ProtocolService(steps);  // the stop may still run on the console thread at exit
  }();
  return *service;
}

}  // namespace

int StartPOP3Service(int, char**) { return popService().start(); }

void StopPOP3Service() { popService().stop(); }

int GetMonitoringValue(MonitoringRequest* request) {
  if (!request || !std::strstr(request->Method, "GetActiveConnections")) return 0;
  std::snprintf(request->Value, sizeof request->Value, "%d", static_cast<int>(POP3Sessions().count()));
  return 1;
}

}  // namespace zv::pop
