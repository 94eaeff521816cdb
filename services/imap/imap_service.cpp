// Start and stop of the IMAP service.
#include "services/imap/imap_service.h"

#include <cstdio>
#include <cstring>
#include <thread>

#include "common/event_report.h"
#include "services/runtime/client_notification.h"
#include "services/framework/command_listener.h"
#include "services/runtime/framework_output.h"
#include "services/framework/monitoring_agent.h"
#include "services/framework/provider_loading.h"
#include "services/runtime/service_shell.h"
#include "services/runtime/service_run_state.h"
#include "services/imap/connection_counters.h"
#include "services/imap/connection_thread.h"
#include "services/imap/imap_listener.h"
#include "services/imap/imap_logs.h"
#include "services/imap/imap_providers.h"
#include "services/imap/imap_settings.h"
#include "services/imap/session_notifications.h"

namespace {

constexpr uint32_t kImapInformationEventId = 1073741825u;  // 0x40000001
constexpr int kStopWaitMs = 2000;

ServiceRunState g_runState;
// Whether every session ended within the stop's wait; only then are the
// provider handles let go, as no session reads them any more.
bool g_sessionsEnded = true;

void writeBanner() {
  const std::string stars(72, '*');
  WriteDebugLog((stars + "\n").c_str());
  std::string title = "* Zelvane IMAP Mail Server (Version 2.0.01)";
  title.resize(71, ' ');
  WriteDebugLog((title + "*\n").c_str());
  WriteDebugLog(("*" + std::string(70, ' ') + "*\n").c_str());
  WriteDebugLog((stars + "\n\n").c_str());
}

void reportInformation(const char* text) {
  ReportEventLogError(EVENTLOG_INFORMATION_TYPE_CODE, "ZVIMAPS", "", kImapInformationEventId, text);
}

}  // namespace

int StartIMAPService(int, char**) {
  writeBanner();
  AuthenticationProvider& authentication = IMAPAuthenticationProvider();
  AuthenticationProvider_Init(&authentication);
  ReadIMAPOptions();
  authentication.AccountBindingMode = static_cast<int32_t>(IMAPOptions().AccountBindingMode);
  AuthenticationProvider_Load(&authentication);
  LoadNTLMSupport();

  CreateIMAPLogMutexes();
  OpenIMAPLogs();
  WriteDebugLog("Service Starting\n");
  WriteDebugLog("IMAP Service Version 2.0.01\n");

  WriteDebugLog("Service Loading Agents\n");
  ReportServiceStatus(SERVICE_RUNNING, 0, 0);
  WriteDebugLog("Service Completed Loading Agents\n");
  reportInformation("Service Completed Loading Agents\n");

  InstallIMAPNotificationHooks();
  LoadClusterNotificationProvider();
  if (IMAPOptions().RemoteNotificationMode) CommandListener_Start("IMAP");
  if (GetMonitoringStatus() == 1) {
    SetMonitoringValueFunction(GetMonitoringValue);
    MonitoringAgent_Start(MonitoringAgentBindings(IMAP_KEY).c_str(), static_cast<int>(GetMonitoringPort() & 0xFFFF));
  }
  StartListener();
  WriteDebugLog("Listening Agent Initialised\n");
  // A service without a single port would run on, serving nobody.
  const bool listening = IMAPListener().listeningCount() > 0;
  if (!listening) {
    WriteDebugLogAlways("No port could be opened. The service stops.\n");
    StopIMAPService();
  }

  g_runState.waitUntilStopped();
  if (g_sessionsEnded) ReleaseProviders();
  return listening ? 1 : 0;
}

void StopIMAPService() {
  SetServiceState(SERVICE_STOP_PENDING);
  ShutdownListeners();
  MonitoringAgent_Stop();
  StopCommandListener();
  // Every session sees its connection gone at its next receive.
  IMAPSessions().shutdownAll();
  g_sessionsEnded = IMAPSessions().waitUntilEmpty(kStopWaitMs);
  if (g_sessionsEnded) ReleaseProviders();

  WriteDebugLog("Service Stopped\n");
  CloseIMAPLogs();
  g_runState.stopped();
  SetServiceState(SERVICE_STOPPED);
  reportInformation("Service Stopped\n");
}
