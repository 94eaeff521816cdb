// The service shell over the platform's service layer. Status reports go to
// the layer (which keeps them where service control reads them); in console
// mode nothing is reported and Ctrl-C or SIGTERM runs the stop routine.
#include "services/runtime/service_shell.h"

#include <strings.h>
#include <sys/auxv.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "common/event_report.h"
#include "platform/eventlog.h"
#include "platform/paths.h"
#include "platform/privileges.h"
#include "services/runtime/framework_output.h"

namespace zv::runtime {

namespace svc = zv::service;

// The last status handed to the layer. ReportServiceStatus and SetServiceState both change it in
// place and send it whole, so a field one of them leaves alone keeps its earlier value:
// SetServiceState sends the win32ExitCode of the last ReportServiceStatus.
zv::service::Status ServiceStatus;
zv::service::StatusHandle StatusHandle = nullptr;
// The check point the next pending report from ReportServiceStatus carries. It is never set back,
// so each such report shows a higher number than the one before it.
uint32_t CheckPointCounter = 1;
// Set by -debug before the start routine runs; from then on ReportServiceStatus returns success
// without touching the layer.
int ConsoleMode = 0;

namespace {

// Set once at the program entry and kept as a pointer, so the caller's definition must outlive the
// service. The handlers take no definition argument and reach it through here.
const ServiceDefinition* g_definition = nullptr;

const ServiceDefinition& definition() { return *g_definition; }

// A service without client ports serves as the installation's user from its
// first step; false (and an event) when it cannot become that user.
bool leaveRootBeforeStart() {
  if (definition().ListensForClients) return true;
  std::string error;
  if (zv::privileges::dropToServiceUser(&error)) return true;
  const std::string text = std::string(definition().DisplayName) + " does not start: " + error + ".\n";
  ReportEventLog(EVENTLOG_ERROR_TYPE_CODE, definition().ServiceName, nullptr, ZV_EVENT_GENERAL, text.c_str());
  ConsolePrint("%s", text.c_str());
  return false;
}

// ERROR_SERVICE_SPECIFIC_ERROR: the reason is the service's own exit code.
constexpr uint32_t kServiceSpecificError = 1066;
// ServiceMain returns nothing, so this flag carries a start that gave up over to the exit code of
// ServiceShell_Main.
bool g_startFailed = false;

// Picks the definition's reporter, or ReportEventLog when it is null, and passes an empty
// category.
void reportEvent(int type, const char* source, uint32_t eventId, const char* text) {
  ServiceEventReporter reporter = definition().EventReporter ? definition().EventReporter : ReportEventLog;
  reporter(type, source, "", eventId, text);
}

// The text of GetLastErrorText for a code: "<message> (0x<code>)".
std::string lastErrorText() {
  // The code is read before anything else is called, so that a later call cannot replace it. It
  // prints in hexadecimal: 1060 ends the text with "(0x424)". Text beyond 255 characters is cut.
  const uint32_t code = zv::path::lastError();
  char text[256];
  std::snprintf(text, sizeof text, "%s (0x%x)", svc::errorText(code).c_str(), code);
  return text;
}

void writeUsageText(const char* text) {
  if (definition().WriteDebugLog)
    definition().WriteDebugLog(text);
  else
    ConsolePrint("%s", text);
}

}  // namespace

int ServiceShell_Main(const ServiceDefinition& def, int argc, char** argv) {
  g_definition = &def;
  // Either prefix and any letter case is taken, so "/INSTALL" works like "-install". An unknown
  // word is not an error: it falls through to the usage lines and the dispatcher, as does a start
  // with no arguments.
  if (argc > 1 && argv[1] && (argv[1][0] == '-' || argv[1][0] == '/')) {
    const char* word = argv[1] + 1;
    if (strcasecmp(word, "install") == 0) {
      InstallService();
      return 0;
    }
    if (strcasecmp(word, "remove") == 0) {
      RemoveService();
      return 0;
    }
    if (strcasecmp(word, "debug") == 0) {
      ConsoleMode = 1;
      return RunServiceInConsole(argc, argv);
    }
  }
  char line[512];
  std::snprintf(line, sizeof line, "%s -install          to install the service\n", def.UsageName);
  writeUsageText(line);
  std::snprintf(line, sizeof line, "%s -remove           to remove the service\n", def.UsageName);
  writeUsageText(line);
  std::snprintf(line, sizeof line, "%s -debug <params>   to run as a console app for debugging\n", def.UsageName);
  writeUsageText(line);
  writeUsageText("\nStartServiceCtrlDispatcher being called.\n");
  writeUsageText("This may take several seconds.  Please wait.\n");
  // The service's normal path: the layer calls ServiceMain, and g_startFailed is looked at only
  // after the dispatcher has returned.
  if (!svc::runDispatcher(def.ServiceName, ServiceMain, argc, argv)) {
    reportEvent(EVENTLOG_ERROR_TYPE_CODE, "Service Control Manager", 1, "StartServiceCtrlDispatcher failed.");
    return 1;
  }
  return g_startFailed ? 1 : 0;
}

// Spans the whole life of the service. The start routine blocks until the service is stopped, so
// the SERVICE_STOPPED report at the end is sent only once that routine has returned; the stop
// routine must therefore make it return.
void ServiceMain(int argc, char** argv) {
  StatusHandle = svc::registerControlHandler(definition().ServiceName, ServiceCtrlHandler);
  if (!StatusHandle) return;
  ServiceStatus.serviceType = svc::SERVICE_WIN32_OWN_PROCESS;
  ServiceStatus.serviceSpecificExitCode = 0;
  // Begins at 1 so that a failed first report skips the start routine without counting as a start
  // that gave up.
  int started = 1;
  if (ReportServiceStatus(SERVICE_START_PENDING, 0, 3000))
    started = leaveRootBeforeStart() ? definition().StartRoutine(argc, argv) : 0;
  // A start routine that gives up (no port could be opened) ends with a
  // service-specific error the controller reports.
  if (started == 0) {
    g_startFailed = true;
    // Must be set before the last report, which sends the whole structure; the controller reads
    // this field when the exit code is 1066.
    ServiceStatus.serviceSpecificExitCode = 1;
  }
  ReportServiceStatus(SERVICE_STOPPED, started == 0 ? kServiceSpecificError : 0, 0);
}

void ServiceCtrlHandler(uint32_t control) {
  if (control == svc::SERVICE_CONTROL_STOP) {
    // Reported before the stop routine runs, so the controller sees the stop under way however
    // long the routine takes. ServiceMain sends the final SERVICE_STOPPED.
    ReportServiceStatus(SERVICE_STOP_PENDING, 0, 0);
    definition().StopRoutine();
    return;
  }
  // Any other control is answered by sending the current state again; if that state is pending,
  // the check point moves on as well.
  ReportServiceStatus(ServiceStatus.currentState, 0, 0);
}

int ConsoleCtrlHandler(uint32_t event) {
  if (event == svc::CTRL_C_EVENT || event == svc::CTRL_BREAK_EVENT) {
    ConsolePrint("Stopping %s.\n", definition().DisplayName);
    definition().StopRoutine();
    return 1;
  }
  return 0;
}

int RunServiceInConsole(int argc, char** argv) {
  ConsolePrint("Debugging %s.\n", definition().DisplayName);
  // Installed before the start routine, which blocks; installed later, Ctrl-C could not reach the
  // stop routine while the service runs.
  svc::setConsoleCtrlHandler([](uint32_t event) { return ConsoleCtrlHandler(event) != 0; });
  const int started = leaveRootBeforeStart() ? definition().StartRoutine(argc, argv) : 0;
  // Waits for a stop routine still running on the console control thread.
  svc::setConsoleCtrlHandler(nullptr);
  return started == 0 ? 1 : 0;
}

int ReportServiceStatus(uint32_t state, uint32_t exitCode, uint32_t waitHint) {
  if (ConsoleMode) return 1;
  // While starting, no stop is accepted, so the stop routine is not called on a half-started
  // service.
  ServiceStatus.controlsAccepted = state == SERVICE_START_PENDING ? 0 : svc::SERVICE_ACCEPT_STOP;
  ServiceStatus.currentState = state;
  ServiceStatus.win32ExitCode = exitCode;
  ServiceStatus.waitHint = waitHint;
  // Settled states carry check point 0. Pending ones take the next count: the first start report
  // sends 1 and leaves the counter at 2.
  if (state == SERVICE_RUNNING || state == SERVICE_STOPPED)
    ServiceStatus.checkPoint = 0;
  else
    ServiceStatus.checkPoint = CheckPointCounter++;
  const bool ok = svc::setStatus(StatusHandle, ServiceStatus);
  if (!ok && definition().ReportStatusFailures)
    reportEvent(EVENTLOG_ERROR_TYPE_CODE, "Service Control Manager", 1, "SetServiceStatus");
  return ok ? 1 : 0;
}

int SetServiceState(uint32_t state) {
  // No handle exists in console mode, as ServiceMain never ran, so progress calls from the start
  // and stop routines do nothing there and return 0.
  if (!StatusHandle) return 0;
  ServiceStatus.currentState = state;
  // A running service must take the stop control, however it got there.
  ServiceStatus.controlsAccepted = state == SERVICE_START_PENDING ? 0 : svc::SERVICE_ACCEPT_STOP;
  if (state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING) {
    // Counts on from the last value sent, not from CheckPointCounter: after the first start report
    // with 1, two progress calls send 2 and 3.
    ++ServiceStatus.checkPoint;
    ServiceStatus.waitHint = 5000;
  } else {
    ServiceStatus.checkPoint = 0;
    ServiceStatus.waitHint = 0;
  }
  return svc::setStatus(StatusHandle, ServiceStatus) ? 1 : 0;
}

void InstallService() {
  const ServiceDefinition& def = definition();
  char program[512];
  const ssize_t n = ::readlink("/proc/self/exe", program, sizeof program - 1);
  // readlink adds no terminator and cuts long paths silently. A result that fills all 511 bytes
  // may be cut, so it is refused rather than registered; 510 bytes still pass.
  if (n <= 0 || n >= static_cast<ssize_t>(sizeof program - 1)) {
    zv::path::setLastError(n <= 0 ? zv::path::win32Error(errno) : 206);
    ConsolePrint("Unable to install %s - %s\n", def.DisplayName, lastErrorText().c_str());
    return;
  }
  program[n] = '\0';
  svc::Definition service;
  service.name = def.ServiceName;
  service.displayName = def.DisplayName;
  service.imagePath = program;
  // The path it was started by, when absolute: an installed copy is reached
  // through the application directory's link, which the next install
  // switches to a new copy.
  const char* startedAs = reinterpret_cast<const char*>(::getauxval(AT_EXECFN));
  // A relative or missing start name leaves the path from /proc/self/exe, since a relative one
  // would depend on the working directory.
  if (startedAs != nullptr && startedAs[0] == '/') service.imagePath = startedAs;
  service.startType = svc::SERVICE_AUTO_START;
  if (svc::install(service))
    ConsolePrint("%s installed.\n", def.DisplayName);
  else
    ConsolePrint("CreateService failed - %s\n", lastErrorText().c_str());
}

void RemoveService() {
  const ServiceDefinition& def = definition();
  svc::Definition service;
  if (!svc::lookup(def.ServiceName, service)) {
    ConsolePrint("OpenService failed - %s\n", lastErrorText().c_str());
    return;
  }
  svc::Status status;
  // When the stop control fails, for instance because the service is not running, the wait is
  // skipped and removal goes ahead. It is also tried after a failed stop.
  if (svc::control(def.ServiceName, svc::SERVICE_CONTROL_STOP, status)) {
    ConsolePrint("Stopping %s.", def.DisplayName);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    // Asks once a second until the state is no longer stop-pending or the query fails.
    while (svc::query(def.ServiceName, status) && status.currentState == SERVICE_STOP_PENDING) {
      ConsolePrint(".");
      std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    }
    if (status.currentState == SERVICE_STOPPED)
      ConsolePrint("\n%s stopped.\n", def.DisplayName);
    else
      ConsolePrint("\n%s failed to stop.\n", def.DisplayName);
  }
  if (svc::remove(def.ServiceName))
    ConsolePrint("%s removed.\n", def.DisplayName);
  else
    ConsolePrint("DeleteService failed - %s\n", lastErrorText().c_str());
}

void ReportEventLogError(int type, const char* source, const char*, uint32_t eventId, const char* text) {
  // Read first, before other calls can change it. The event gets two strings, such as "ZVIMAPS
  // error: 5" and the caller's text; the name is empty when no definition is set yet.
  const uint32_t lastError = zv::path::lastError();
  char first[256];
  std::snprintf(first, sizeof first, "%s error: %d", g_definition ? definition().ServiceName : "",
                static_cast<int>(lastError));
  zv::eventlog::write(static_cast<uint16_t>(type), source ? source : "", eventId, {first, text ? text : ""});
}

}  // namespace zv::runtime
