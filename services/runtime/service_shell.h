// The service shell every protocol service is built on: the program entry
// with -install, -remove and -debug, the service entry, the control and
// console handlers, status reporting with check points and wait hints, and
// install and remove. A service supplies its names, its start routine (which
// blocks until the service is stopped) and its stop routine.
#pragma once

#include <cstdint>

#include "platform/service.h"

namespace zv::runtime {

using zv::service::SERVICE_RUNNING;
using zv::service::SERVICE_START_PENDING;
using zv::service::SERVICE_STOP_PENDING;
using zv::service::SERVICE_STOPPED;

using ServiceEventReporter = void (*)(int type, const char* source, const char* category, uint32_t eventId,
                                      const char* text);

struct ServiceDefinition {
  const char* ServiceName;  // "ZVIMAPS": registry key, dispatcher, control handler
  const char* DisplayName;  // "Zelvane IMAP Service": install and console messages
  const char* UsageName;    // the name in the usage lines
  // Blocks until stopped; 0 when the service could not start at all.
  int (*StartRoutine)(int argc, char** argv);
  void (*StopRoutine)();
  // Text sink of the usage lines (the service's debug log writer); null
  // prints them on the console.
  void (*WriteDebugLog)(const char* text);
  // ReportEventLogError (IMAP) or ReportEventLog; null means ReportEventLog.
  ServiceEventReporter EventReporter;
  // 1: a failed status report is reported as an event.
  int ReportStatusFailures;
  // 1: the start routine binds client ports and leaves root once they are
  // bound (ListenOnPlan); 0: the shell leaves root before the start routine.
  int ListensForClients;
};

// Per program, one set of globals.
extern zv::service::Status ServiceStatus;
extern zv::service::StatusHandle StatusHandle;
extern uint32_t CheckPointCounter;
extern int ConsoleMode;

// The program entry; returns the process's exit code.
int ServiceShell_Main(const ServiceDefinition& definition, int argc, char** argv);

void ServiceMain(int argc, char** argv);
void ServiceCtrlHandler(uint32_t control);
int ConsoleCtrlHandler(uint32_t event);
// The exit code: 1 when the start routine gave up (returned 0).
int RunServiceInConsole(int argc, char** argv);
// Nonzero on success; always 1 in console mode.
int ReportServiceStatus(uint32_t state, uint32_t exitCode, uint32_t waitHint);
// Progress from the start and stop routines; 0 without a status handle.
int SetServiceState(uint32_t state);
void InstallService();
void RemoveService();
// The IMAP event reporter: first string "<service name> error: <last error>".
void ReportEventLogError(int type, const char* source, const char* unused, uint32_t eventId, const char* text);

}  // namespace zv::runtime
