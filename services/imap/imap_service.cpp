// Start and stop of the IMAP service.
#include "services/imap/imap_service.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "common/event_report.h"
#include "services/runtime/client_notification.h"
#include "services/framework/command_listener.h"
#include "services/runtime/framework_output.h"
#include "services/framework/monitoring_agent.h"
#include "services/framework/protocol_service.h"
#include "services/framework/provider_loading.h"
#include "services/runtime/service_shell.h"
#include "services/imap/connection_counters.h"
#include "services/imap/connection_thread.h"
#include "services/imap/imap_listener.h"
#include "services/imap/imap_logs.h"
#include "services/imap/imap_providers.h"
#include "services/imap/imap_settings.h"
#include "services/imap/kept_data.h"
#include "services/imap/session_notifications.h"

using namespace zv::runtime;
using namespace zv::svc;

namespace zv::imap {

namespace {

constexpr uint32_t kImapInformationEventId = 1073741825u;  // 0x40000001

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

void loadProviders() {
  writeBanner();
  AuthenticationProvider& authentication = IMAPAuthenticationProvider();
  AuthenticationProvider_Init(&authentication);
  ReadIMAPOptions();
  zv::imap::ApplyMessageCacheBudget();
  authentication.AccountBindingMode = static_cast<int32_t>(IMAPOptions().AccountBindingMode);
  AuthenticationProvider_Load(&authentication);
  LoadNTLMSupport();
}

void openLogs() {
  CreateIMAPLogMutexes();
  OpenIMAPLogs();
  WriteDebugLog("Service Starting\n");
  WriteDebugLog("IMAP Service Version 2.0.01\n");
}

// Without them every login would be refused: the service does not run.
bool providersReady() {
  const std::string problems = ProviderProblems(
      {{"ZVAIAU.DLL", IMAPAuthenticationProvider().Module}, {"ZVAIPO.DLL", PostofficeProvider}});
  if (problems.empty()) return true;
  const std::string text = "The IMAP service cannot serve without its providers (" + problems + "); it stops.\n";
  ConsolePrint("%s", text.c_str());
  WriteDebugLogAlways(text.c_str());
  ReportEventLogError(EVENTLOG_ERROR_TYPE_CODE, "ZVIMAPS", "", ZV_EVENT_GENERAL, text.c_str());
  return false;
}

void running() {
  WriteDebugLog("Service Loading Agents\n");
  ReportServiceStatus(SERVICE_RUNNING, 0, 0);
  WriteDebugLog("Service Completed Loading Agents\n");
  reportInformation("Service Completed Loading Agents\n");

  InstallIMAPNotificationHooks();
  LoadClusterNotificationProvider();
  if (IMAPOptions().RemoteNotificationMode) CommandListener_Start("IMAP");
  if (GetMonitoringStatus() == 1) {
    SetMonitoringValueFunction(GetMonitoringValue);
    MonitoringAgent_Start(MonitoringAgentBindings(kImapKey).c_str(), static_cast<int>(GetMonitoringPort() & 0xFFFF));
  }
}

void listen() {
  StartListener();
  WriteDebugLog("Listening Agent Initialised\n");
}

void stopAgents() {
  MonitoringAgent_Stop();
  StopCommandListener();
}

void closeLogs() {
  WriteDebugLog("Service Stopped\n");
  CloseIMAPLogs();
}

void stopped() { reportInformation("Service Stopped\n"); }

ProtocolService& imapService() {
  static ProtocolService* service = [] {
    ProtocolServiceSteps steps;
    steps.Listener = IMAPListener;
    steps.Sessions = IMAPSessions;
    steps.LoadProviders = loadProviders;
    steps.OpenLogs = openLogs;
    steps.ProvidersReady = providersReady;
    steps.Running = running;
    steps.Listen = listen;
    steps.StopAgents = stopAgents;
    steps.UnloadProviders = [] { ReleaseProviders(); };
    steps.CloseLogs = closeLogs;
    steps.Stopped = stopped;
    steps.WriteDebugLogAlways = WriteDebugLogAlways;
    return new ProtocolService(steps);  // the stop may still run on the console thread at exit
  }();
  return *service;
}

}  // namespace

int StartIMAPService(int, char**) { return imapService().start(); }

void StopIMAPService() { imapService().stop(); }

}  // namespace zv::imap
