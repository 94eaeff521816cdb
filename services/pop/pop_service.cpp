// Start and stop of the POP3 service.
#include "services/pop/pop_service.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "common/event_report.h"
#include "platform/paths.h"
#include "platform/privileges.h"
#include "services/framework/command_listener.h"
#include "services/framework/monitoring_agent.h"
#include "services/framework/protocol_service.h"
#include "services/framework/provider_loading.h"
#include "services/framework/service_access.h"
#include "services/runtime/framework_output.h"
#include "services/pop/activity_log.h"
#include "services/runtime/service_shell.h"
#include "services/pop/pop_listener.h"
#include "services/pop/pop_logs.h"
#include "services/pop/pop_context.h"
#include "services/pop/pop_session.h"
#include "services/pop/pop_settings.h"

namespace zv::pop {

using namespace zv::runtime;
using namespace zv::svc;

namespace {

// Gives the framework's ProtocolService the POP3 steps for starting and stopping, and answers the
// monitoring agent's query for the session count. The steps share the PopContext: loadProviders
// fills it with settings and library handles, providersReady judges those handles and
// unloadProviders clears them. A configuration that stops early does not fail by itself; the
// handles it left null are what providersReady reports. Start and stop both go through
// popService(), so they act on the same object.
constexpr uint32_t kPopInformationEventId = 1073741825u;  // 0x40000001

void reportInformation(const char* text) {
  ReportEventLog(EVENTLOG_INFORMATION_TYPE_CODE, "ZVPOPS", "", kPopInformationEventId, text);
}

// Loads ZVAIAU (and NTLM support) and reads the POP-before-SMTP settings.
void loadAuthentication(PopContext& context) {
  svc::ServiceContext& service = context.service;
  // Without the provider the remaining steps are skipped, and NTLMEnabled and the login values
  // keep what they held before.
  if (!service.loadAuthentication()) return;
  WriteDebugLog("ZV-IXXXX: Loaded Authentication Provider\n");
  InstallLibraryLogging(service.authentication().Module);
  context.settings.NTLMEnabled = static_cast<uint32_t>(IsNTLMEnabled());
  LoadNTLMSupport();
  ReadPOP3LoginValues(context.settings);
}

// Reads the settings in the documented order and loads the providers on the way.
void configure(PopContext& context) {
  POP3Settings& s = context.settings;
  svc::ServiceContext& service = context.service;
  s.DebugLogFileDirectory = ReadPOP3DebugLogFolder();
  // The lines logged from here on need the debug log's folder.
  ConfigurePOP3Logs();
  s.ApplicationDirectory = ReadApplicationFolder();
  if (s.ApplicationDirectory.empty()) {
    ConsolePrint("No application directory set\n");
    return;
  }
  context.postofficeProvider = service.loadLibrary(s.ApplicationDirectory, "ZVAIPO.DLL");
  // Called with null too when the load failed, so the check is not left with an older handle. A
  // missing library does not end the configuration here, but providersReady() later counts it as a
  // problem.
  ServiceAccess_SetPostofficeProvider(context.postofficeProvider);
  if (context.postofficeProvider) {
    ConsolePrint("Loaded Postoffice Configuration Provider\n");
    WriteDebugLog("ZV-IXXXX: Loaded Postoffice Configuration Provider\n");
  } else {
    ConsolePrint("Unable to load Postoffice Configuration Provider\n");
    WriteDebugLog("ZV-IXXXX: Unable to load Postoffice Configuration Provider\n");
  }
  s.ConfigurationDirectory = ReadConfigurationFolder();
  if (s.ConfigurationDirectory.empty()) {
    WriteDebugLog("ZV-IXXXX: No configuration directory set\n");
    ConsolePrint("No configuration directory set\n");
    return;
  }
  context.accessProvider = service.loadLibrary(s.ApplicationDirectory, "ZVAIPS.DLL");
  if (!context.accessProvider) {
    ConsolePrint("Unable to Load POP Configuration Provider\n");
    WriteDebugLog("ZV-IXXXX: Unable to Load POP Configuration Provider\n");
    return;
  }
  ConsolePrint("Loaded POP Configuration Provider.\n");
  WriteDebugLog("ZV-IXXXX: Loaded POP Configuration Provider\n");

  char connections[1100];
  // The precision caps the folder at 1000 characters; with the 12 of "\Connections" and the
  // terminator that is at most 1013 bytes, which fits the buffer.
  std::snprintf(connections, sizeof connections, "%.1000s\\Connections", s.ConfigurationDirectory.c_str());
  const std::string connectionsFolder = zv::path::resolve(zv::path::toNative(connections));
  zv::path::makeFolder(connectionsFolder);
  // Made before the service leaves root; its records are written after.
  zv::privileges::handOverAtDrop(connectionsFolder);

  // The other values of the key, as the folders below are read.
  ReadPOP3Values(s);

  loadAuthentication(context);
  ConsolePrint("Server is using (%s) Directory Provider\n", s.CurrentDirectoryProvider.c_str());

  ReadPOP3Bindings(s);
  // This is a copy, so it has to follow the settings reads; a later change of the setting does not
  // reach the provider through it.
  service.authentication().AccountBindingMode = static_cast<int32_t>(s.AccountBindingMode);
}

void loadProviders() {
  SetLibraryDisplayName("Zelvane POP3 Service");
  PopContext& context = POP3Context();
  // Back to the values a configuration that stops early keeps.
  context.settings = POP3Settings{};
  // Set before configure(), which loads its libraries through this same service object.
  context.service.setDebugWriter(WriteDebugLog);
  configure(context);
}

// Frees ZVAIAU, ZVAIPS and ZVAIPO (and NTLM support) and clears the handles.
void unloadProviders() {
  PopContext& context = POP3Context();
  // The service-access check is detached first, because release() frees the library it would
  // otherwise still point to. The context's two handles are plain copies and are cleared by hand
  // afterwards.
  if (context.postofficeProvider) ServiceAccess_SetPostofficeProvider(nullptr);
  context.service.release();
  context.postofficeProvider = nullptr;
  context.accessProvider = nullptr;
}

void openLogs() {
  // Repeated here so that the logs open with the folders and W3C columns read since the first call
  // in configure().
  ConfigurePOP3Logs();
  OpenActivityLog();
  OpenW3CLog();
  OpenDebugLog();
}

// Without them every client would be refused: the service does not run.
bool providersReady() {
  const PopContext& context = POP3Context();
  // The result names the libraries at fault and is empty when there are none, which is the only
  // case that lets the service run.
  const std::string problems = ProviderProblems({{"ZVAIAU.DLL", context.service.authentication().Module},
                                                 {"ZVAIPO.DLL", context.postofficeProvider},
                                                 {"ZVAIPS.DLL", context.accessProvider}});
  if (problems.empty()) return true;
  const std::string text = "The POP3 service cannot serve without its providers (" + problems + "); it stops.\n";
  // The text goes through "%s" so that a percent sign in it is not taken as a format.
  ConsolePrint("%s", text.c_str());
  WriteDebugLog(text.c_str());
  ReportEventLog(EVENTLOG_ERROR_TYPE_CODE, "ZVPOPS", "", ZV_EVENT_GENERAL, text.c_str());
  return false;
}

void running() {
  if (GetMonitoringStatus() == 1) {
    // Set before the agent starts, so that its first request already finds the function.
    SetMonitoringValueFunction(GetMonitoringValue);
    // The mask keeps the low 16 bits, the range of a port: 66636 would become 1100.
    MonitoringAgent_Start(POP3Context().service.monitoringBindings().c_str(), static_cast<int>(GetMonitoringPort() & 0xFFFF));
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
  // Must come last: file-mode lines are dropped once the mutexes are gone.
  ReleasePOP3LogMutexes();
}

void stopped() {
  WriteDebugLog("Service Stopped\n");
  reportInformation("Service Stopped\n");
}

ProtocolService& popService() {
  // Built once, on the first call from either start or stop. The steps are plain functions without
  // state of their own, so what they share lives in the context and the logs.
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
    steps.UnloadProviders = unloadProviders;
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
  // A substring match, so the method name may have other text around it. 0 tells the caller that
  // the request was not answered and Value was left alone.
  if (!request || !std::strstr(request->Method, "GetActiveConnections")) return 0;
  std::snprintf(request->Value, sizeof request->Value, "%d", static_cast<int>(POP3Sessions().count()));
  return 1;
}

}  // namespace zv::pop
