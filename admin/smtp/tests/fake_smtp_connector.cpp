// A stand-in for the SMTP connector service ZVSMTPCS, for the SMTP
// extension's tests. What it reports comes from $ZELVANE_HOME/fake-smtp-mode:
// "pending" stays start-pending, "paused" reports paused, anything else
// reports running. It takes a stop in every state and then ends.
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>

#include "platform/service.h"

namespace svc = zv::service;

namespace {

std::string mode() {
  const char* home = std::getenv("ZELVANE_HOME");
  if (!home) return "";
  std::ifstream in(std::string(home) + "/fake-smtp-mode");
  std::string text;
  std::getline(in, text);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  std::mutex lock;
  std::condition_variable changed;
  bool stopping = false;
  const bool ran = svc::runDispatcher(
      "ZVSMTPCS",
      [&](int, char**) {
        svc::StatusHandle handle = svc::registerControlHandler("ZVSMTPCS", [&](uint32_t control) {
          if (control != svc::SERVICE_CONTROL_STOP) return;
          std::lock_guard<std::mutex> guard(lock);
          stopping = true;
          changed.notify_all();
        });
        if (!handle) return;
        const std::string wanted = mode();
        svc::Status status;
        status.currentState = wanted == "pending" ? svc::SERVICE_START_PENDING : wanted == "paused" ? 7u
                                                                                                     : svc::SERVICE_RUNNING;
        status.controlsAccepted = svc::SERVICE_ACCEPT_STOP;
        svc::setStatus(handle, status);
        std::unique_lock<std::mutex> held(lock);
        changed.wait(held, [&] { return stopping; });
        status.currentState = svc::SERVICE_STOPPED;
        status.controlsAccepted = 0;
        svc::setStatus(handle, status);
      },
      argc, argv);
  return ran ? 0 : 1;
}
