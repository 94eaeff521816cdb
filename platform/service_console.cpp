// Console control events for programs run in the foreground: SIGINT becomes
// CTRL_C_EVENT and SIGTERM CTRL_BREAK_EVENT, handed to the handler on a thread
// of the layer (never inside the signal handler). A handler that declines an
// event lets the signal's default action end the process.
#include <signal.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <thread>

#include "platform/service.h"
#include "platform/service_state.h"

namespace zv::service {
namespace {

constexpr uint8_t kQuit = 255;

struct ConsoleControl {
  std::unique_ptr<detail::SignalPipe> pipe;
  std::thread thread;
  std::mutex lock;
  std::function<bool(uint32_t)> handler;
};

// Never destroyed: a program may end while the handler is still installed.
ConsoleControl& g_console = *new ConsoleControl;
std::mutex g_installLock;

void consoleLoop(detail::SignalPipe* pipe) {
  for (;;) {
    const int event = pipe->next();
    if (event < 0 || event == kQuit) return;
    std::function<bool(uint32_t)> handler;
    {
      std::lock_guard<std::mutex> guard(g_console.lock);
      handler = g_console.handler;
    }
    const uint32_t ctrl = event == SIGINT ? CTRL_C_EVENT : CTRL_BREAK_EVENT;
    if (!handler || !handler(ctrl)) {
      pipe->restoreDefault(event);
      ::kill(::getpid(), event);
    }
  }
}

}  // namespace

bool setConsoleCtrlHandler(std::function<bool(uint32_t)> handler) {
  std::lock_guard<std::mutex> install(g_installLock);
  if (!handler) {
    if (g_console.pipe) {
      g_console.pipe->post(kQuit);
      if (g_console.thread.joinable()) g_console.thread.join();
      g_console.pipe.reset();
    }
    std::lock_guard<std::mutex> guard(g_console.lock);
    g_console.handler = nullptr;
    return true;
  }
  {
    std::lock_guard<std::mutex> guard(g_console.lock);
    g_console.handler = std::move(handler);
  }
  if (!g_console.pipe) {
    g_console.pipe = std::make_unique<detail::SignalPipe>(std::initializer_list<int>{SIGINT, SIGTERM});
    if (!g_console.pipe->ok()) {
      g_console.pipe.reset();
      return false;
    }
    g_console.thread = std::thread(consoleLoop, g_console.pipe.get());
  }
  return true;
}

}  // namespace zv::service
