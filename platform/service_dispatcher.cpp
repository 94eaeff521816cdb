// The service side of the service layer: the dispatcher a program runs when
// it was started as a service, the control handler it registers and the
// status reports that become the state file.
//
// SIGTERM (and SIGINT) arrive as the stop control, SIGUSR1 as interrogate.
// Controls are handed to the handler on the dispatcher's thread, as the
// service's main runs on its own thread. A stop that arrives while the service
// does not accept stop yet is held back until it does.
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/paths.h"
#include "platform/service.h"
#include "platform/service_state.h"

namespace zv::service {

struct StatusRecord {
  std::mutex lock;
  std::string name;
  ControlHandler handler;
  detail::StateRecord state;
  bool stopHeldBack = false;
  bool active = false;
  detail::SignalPipe* pipe = nullptr;
};

namespace {

// Posted on the dispatcher's pipe besides signal numbers.
constexpr uint8_t kMainEnded = 200;
constexpr uint8_t kStopAccepted = 201;

StatusRecord g_record;

bool writeState(StatusRecord& rec) {
  ++rec.state.sequence;
  return detail::writeStateFile(rec.name, rec.state);
}

void deliver(uint32_t controlCode) {
  ControlHandler handler;
  {
    std::lock_guard<std::mutex> guard(g_record.lock);
    if (controlCode == SERVICE_CONTROL_STOP && !(g_record.state.status.controlsAccepted & SERVICE_ACCEPT_STOP)) {
      g_record.stopHeldBack = true;
      return;
    }
    if (controlCode == SERVICE_CONTROL_STOP) g_record.stopHeldBack = false;
    handler = g_record.handler;
  }
  if (handler) handler(controlCode);
}

}  // namespace

bool runDispatcher(std::string_view name, const MainFunction& main, int argc, char** argv) {
  const char* startedAs = std::getenv("ZELVANE_SERVICE_NAME");
  if (!startedAs || !detail::equalsNoCase(startedAs, name) || !isValidServiceName(name)) {
    path::setLastError(ERROR_FAILED_SERVICE_CONTROLLER_CONNECT);
    return false;
  }
  // Programs the service starts later are not this service.
  ::unsetenv("ZELVANE_SERVICE_NAME");
  detail::SignalPipe pipe({SIGTERM, SIGINT, SIGUSR1});
  if (!pipe.ok()) {
    path::setLastError(ERROR_FAILED_SERVICE_CONTROLLER_CONNECT);
    return false;
  }
  {
    std::lock_guard<std::mutex> guard(g_record.lock);
    g_record.name = std::string(name);
    g_record.handler = nullptr;
    g_record.stopHeldBack = false;
    g_record.state = detail::StateRecord{};
    g_record.state.pid = ::getpid();
    g_record.state.startTime = detail::processStartTime(::getpid());
    g_record.state.status.currentState = SERVICE_START_PENDING;
    g_record.pipe = &pipe;
    g_record.active = true;
    if (!writeState(g_record)) {
      g_record.active = false;
      g_record.pipe = nullptr;
      path::setLastError(ERROR_FAILED_SERVICE_CONTROLLER_CONNECT);
      return false;
    }
  }

  std::thread serviceThread([&] {
    main(argc, argv);
    pipe.post(kMainEnded);
  });
  for (;;) {
    const int event = pipe.next();
    if (event == kMainEnded || event < 0) break;
    if (event == SIGTERM || event == SIGINT) {
      deliver(SERVICE_CONTROL_STOP);
    } else if (event == SIGUSR1) {
      deliver(SERVICE_CONTROL_INTERROGATE);
    } else if (event == kStopAccepted) {
      bool held;
      {
        std::lock_guard<std::mutex> guard(g_record.lock);
        held = g_record.stopHeldBack;
      }
      if (held) deliver(SERVICE_CONTROL_STOP);
    }
  }
  serviceThread.join();

  std::lock_guard<std::mutex> guard(g_record.lock);
  g_record.active = false;
  g_record.pipe = nullptr;
  g_record.handler = nullptr;
  // A service that stopped with an error keeps its last state, so that a
  // query after the process has gone still tells why.
  if (g_record.state.status.currentState == SERVICE_STOPPED && g_record.state.status.win32ExitCode != 0)
    writeState(g_record);
  else
    detail::removeStateFile(g_record.name);
  return true;
}

StatusHandle registerControlHandler(std::string_view name, ControlHandler handler) {
  std::lock_guard<std::mutex> guard(g_record.lock);
  if (!g_record.active || !detail::equalsNoCase(g_record.name, name)) {
    path::setLastError(ERROR_SERVICE_DOES_NOT_EXIST);
    return nullptr;
  }
  g_record.handler = std::move(handler);
  return &g_record;
}

bool setStatus(StatusHandle handle, const Status& status) {
  if (handle != &g_record) {
    path::setLastError(6);  // ERROR_INVALID_HANDLE
    return false;
  }
  std::lock_guard<std::mutex> guard(g_record.lock);
  if (!g_record.active) {
    path::setLastError(6);
    return false;
  }
  g_record.state.status = status;
  if (!writeState(g_record)) {
    path::setLastError(path::win32Error(errno));
    return false;
  }
  if (g_record.stopHeldBack && (status.controlsAccepted & SERVICE_ACCEPT_STOP) && g_record.pipe)
    g_record.pipe->post(kStopAccepted);
  return true;
}

}  // namespace zv::service
