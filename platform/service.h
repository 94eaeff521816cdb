// The service layer: what the programs expect of a service control manager.
//
// A service is registered under HKLM SYSTEM\CurrentControlSet\Services\<name>
// (DisplayName, ImagePath, Start, Type). Without systemd, start spawns the
// ImagePath detached (posix_spawn, own session) and the running service keeps
// its state in the state file <run dir>/<name>.pid; stop sends SIGTERM to that
// pid. With systemd, install also writes a unit and start/stop go through
// systemctl; the running service still keeps the state file, so status reads
// the same way under both.
//
// The service side mirrors the dispatcher calls: runDispatcher (the process
// was started as the service <name>), registerControlHandler, setStatus. A
// console program gets SIGINT/SIGTERM as console control events.
//
// RemoteRegistry is a pseudo-service (the remote registry service of the
// system the suite came from): always known, never a process, RUNNING
// unless its service key's Start is 4 (disabled); it cannot be started,
// stopped or removed.
//
// Failures set the thread's Win32-style last error (zv::path::lastError).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace zv::service {

// Values as Windows defines them.
constexpr uint32_t SERVICE_WIN32_OWN_PROCESS = 0x10;
constexpr uint32_t SERVICE_AUTO_START = 2;
constexpr uint32_t SERVICE_DEMAND_START = 3;

constexpr uint32_t SERVICE_STOPPED = 1;
constexpr uint32_t SERVICE_START_PENDING = 2;
constexpr uint32_t SERVICE_STOP_PENDING = 3;
constexpr uint32_t SERVICE_RUNNING = 4;

constexpr uint32_t SERVICE_ACCEPT_STOP = 1;
constexpr uint32_t SERVICE_CONTROL_STOP = 1;
constexpr uint32_t SERVICE_CONTROL_INTERROGATE = 4;

constexpr uint32_t CTRL_C_EVENT = 0;
constexpr uint32_t CTRL_BREAK_EVENT = 1;

// Win32 error codes of the service calls.
constexpr uint32_t ERROR_SERVICE_REQUEST_TIMEOUT = 1053;
constexpr uint32_t ERROR_SERVICE_ALREADY_RUNNING = 1056;
constexpr uint32_t ERROR_SERVICE_DOES_NOT_EXIST = 1060;
constexpr uint32_t ERROR_SERVICE_CANNOT_ACCEPT_CTRL = 1061;
constexpr uint32_t ERROR_SERVICE_NOT_ACTIVE = 1062;
constexpr uint32_t ERROR_FAILED_SERVICE_CONTROLLER_CONNECT = 1063;
constexpr uint32_t ERROR_SERVICE_EXISTS = 1073;
constexpr uint32_t ERROR_INVALID_NAME = 123;

// The SERVICE_STATUS record.
struct Status {
  uint32_t serviceType = SERVICE_WIN32_OWN_PROCESS;
  uint32_t currentState = SERVICE_STOPPED;
  uint32_t controlsAccepted = 0;
  uint32_t win32ExitCode = 0;
  uint32_t serviceSpecificExitCode = 0;
  uint32_t checkPoint = 0;
  uint32_t waitHint = 0;
};

struct Definition {
  std::string name;         // the service name ("ZVIMAPS")
  std::string displayName;  // "Zelvane IMAP Service"
  std::string imagePath;    // absolute path of the program, no arguments
  uint32_t startType = SERVICE_AUTO_START;
};

// ---- control side ------------------------------------------------------

enum class Manager { PidFile, Systemd };
// Systemd when /run/systemd/system exists. ZELVANE_SERVICE_MANAGER ("pidfile"
// or "systemd") overrides the detection.
Manager currentManager();

// Registers the service (and writes and enables its systemd unit under
// systemd). ERROR_SERVICE_EXISTS when it is registered already.
bool install(const Definition& def);
// Deletes the registration (and the unit). ERROR_SERVICE_DOES_NOT_EXIST.
bool remove(std::string_view name);
// The registration; false (ERROR_SERVICE_DOES_NOT_EXIST) when missing.
bool lookup(std::string_view name, Definition& out);

// Starts the service and waits until the new process has connected as the
// service (at most timeoutMs). ERROR_SERVICE_ALREADY_RUNNING,
// ERROR_SERVICE_REQUEST_TIMEOUT when the process ended or never connected.
bool start(std::string_view name, int timeoutMs = 30000);
// Sends a control (stop or interrogate) and returns the status that follows
// it: a stop waits until the service left RUNNING (at most timeoutMs).
// ERROR_SERVICE_NOT_ACTIVE when it is not running,
// ERROR_SERVICE_CANNOT_ACCEPT_CTRL while it does not accept stop.
bool control(std::string_view name, uint32_t control, Status& out, int timeoutMs = 30000);
// The logon account of a service (ObjectName of its key: "LocalSystem", or
// an account such as ".\IZV_SYSTEM"). No password is kept: a service whose
// account has a POSIX user of the same name in lower case (".\IZV_SYSTEM"
// -> izv_system) runs as that user (started by root; under systemd its unit
// says User=), any other runs as its starter does.
std::string logonAccount(std::string_view name);
// Records the account (and rewrites the unit under systemd). False
// (ERROR_SERVICE_DOES_NOT_EXIST) when the service is not registered.
bool setLogonAccount(std::string_view name, std::string_view account);
// The POSIX user an account runs as; false when there is none.
bool logonUser(std::string_view account, std::string& user);

// Stops the service and waits until its process has ended (at most timeoutMs).
bool stop(std::string_view name, int timeoutMs = 30000);
// The current status; a service whose process is gone is STOPPED. False
// (ERROR_SERVICE_DOES_NOT_EXIST) only when it is not registered.
bool query(std::string_view name, Status& out);

// "<run dir>/<name>.pid" (the name in lower case).
std::string stateFilePath(std::string_view name);
// The systemd unit that install writes for a definition, and its file name.
std::string unitFileText(const Definition& def);
std::string unitFileName(std::string_view name);
// Names usable as a service, a registry key and a unit: letters, digits,
// "_", "-" and ".", not starting with "." or "-".
bool isValidServiceName(std::string_view name);

// Message text of a service error code (falls back to zv::path::errorText).
std::string errorText(uint32_t code);

// ---- service side ------------------------------------------------------

using MainFunction = std::function<void(int argc, char** argv)>;
using ControlHandler = std::function<void(uint32_t control)>;
struct StatusRecord;
using StatusHandle = StatusRecord*;

// Runs the service: main on a new thread while this thread delivers the
// controls (SIGTERM becomes SERVICE_CONTROL_STOP, handed to the registered
// handler on this thread). Returns when main has returned. False
// (ERROR_FAILED_SERVICE_CONTROLLER_CONNECT) when the process was not started
// as the service of that name.
bool runDispatcher(std::string_view name, const MainFunction& main, int argc, char** argv);
// The handle for setStatus; null (ERROR_SERVICE_DOES_NOT_EXIST) outside the
// dispatcher of that name.
StatusHandle registerControlHandler(std::string_view name, ControlHandler handler);
// Records the status in the state file; false when it cannot be written.
bool setStatus(StatusHandle handle, const Status& status);

// Console control: SIGINT arrives as CTRL_C_EVENT, SIGTERM as CTRL_BREAK_EVENT,
// on a thread of the layer. A handler that returns false lets the default
// handling end the process. An empty handler removes the handling.
bool setConsoleCtrlHandler(std::function<bool(uint32_t event)> handler);

}  // namespace zv::service
