// Start and stop of the POP3 service.
#include "services/pop/pop_service.h"

#include <cstdio>
#include <cstring>

#include "common/event_report.h"
#include "services/framework/command_listener.h"
#include "services/framework/monitoring_agent.h"
#include "services/runtime/service_shell.h"
#include "services/pop/activity_log.h"
#include "services/runtime/service_run_state.h"
#include "services/pop/pop_listener.h"
#include "services/pop/pop_logs.h"
#include "services/pop/pop_providers.h"
#include "services/pop/pop_session.h"
#include "services/pop/pop_settings.h"

namespace {

constexpr uint32_t kPopInformationEventId = 1073741825u;  // 0x40000001
constexpr int kStopWaitMs = 2000;

ServiceRunState g_runState;

void reportInformation(const char* text) {
  ReportEventLog(EVENTLOG_INFORMATION_TYPE_CODE, "ZVPOPS", "", kPopInformationEventId, text);
}

}  // namespace

int StartPOP3Service(int, char**) {
  SetServiceState(SERVICE_START_PENDING);
  SetLibraryDisplayName("Zelvane POP3 Service");
  g_runState.starting();
  ResetPOP3Options();
  ReadPOP3Options();
  ConfigurePOP3Logs();
  OpenActivityLog();
  OpenW3CLog();
  OpenDebugLog();

  if (GetMonitoringStatus() == 1) {
    SetMonitoringValueFunction(GetMonitoringValue);
    MonitoringAgent_Start(MonitoringAgentBindings(POP_KEY).c_str(), static_cast<int>(GetMonitoringPort() & 0xFFFF));
  }
  SetServiceState(SERVICE_RUNNING);
  WriteDebugLog("Service Started\n");
  reportInformation("Service Started\n");
  StartPOP3Listener();
  // A service without a single port would run on, serving nobody.
  const bool listening = POP3Listener().listeningCount() > 0;
  if (!listening) {
    WriteDebugLogAlways("No port could be opened. The service stops.\n");
    StopPOP3Service();
  }

  g_runState.waitUntilStopped();
  return listening ? 1 : 0;
}

void StopPOP3Service() {
  SetServiceState(SERVICE_STOP_PENDING);
  ShutdownPOP3Listeners();
  MonitoringAgent_Stop();
  if (CommandListener_Listening()) StopCommandListener();
  // The providers are freed below: no session may still be about to call them.
  POP3Sessions().shutdownAll();
  if (POP3Sessions().waitUntilEmpty(kStopWaitMs)) ReleasePOP3Providers();

  CloseActivityLog();
  if (GetW3CLoggingEnabled() == 1) CloseW3CLog();
  CloseDebugLog();
  ReleasePOP3LogMutexes();
  g_runState.stopped();
  SetServiceState(SERVICE_STOPPED);
  WriteDebugLog("Service Stopped\n");
  reportInformation("Service Stopped\n");
}

int GetMonitoringValue(MonitoringRequest* request) {
  if (!request || !std::strstr(request->Method, "GetActiveConnections")) return 0;
  std::snprintf(request->Value, sizeof request->Value, "%d", static_cast<int>(POP3Sessions().count()));
  return 1;
}
