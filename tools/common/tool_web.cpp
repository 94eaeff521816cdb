// A tool's window over the web console.
#include "tools/common/tool_web.h"

#include <signal.h>

#include <cstdio>
#include <thread>

#include "platform/home.h"
#include "platform/paths.h"

namespace zv::tools {

namespace {

// A question of the window waits for its user (a year stands for ever).
constexpr auto kNoPromptTimeout = std::chrono::hours(24 * 365);

}  // namespace

class ToolWebHandler : public zv::consoleweb::RequestHandler {
 public:
  explicit ToolWebHandler(ToolWebWindow& window) : window_(window) {}
  Json handle(const Json& request) override {
    return window_.call([&](ToolWebSession& web) { return web.handle(request); });
  }
  Json cancelPending() override {
    return window_.call([](ToolWebSession& web) { return web.cancelPending(); });
  }

 private:
  ToolWebWindow& window_;
};

ToolWebWindow::ToolWebWindow(ToolWindowSpec spec)
    : session_(std::make_unique<ToolSession>(std::move(spec))), web_(std::make_unique<ToolWebSession>(*session_)) {}

ToolWebWindow::~ToolWebWindow() {
  web_.reset();
  session_.reset();
}

Json ToolWebWindow::call(const std::function<Json(ToolWebSession&)>& fn) {
  // The web console already runs one request at a time; the lock keeps the
  // window's own state (closed, stopped) consistent with its callers.
  std::lock_guard<std::mutex> lock(mutex_);
  Json reply = fn(*web_);
  if (web_->closed() && !closed_) {
    closed_ = true;
    changed_.notify_all();
  }
  return reply;
}

zv::consoleweb::HandlerFactory ToolWebWindow::handlers() {
  return [this]() -> std::unique_ptr<zv::consoleweb::RequestHandler> { return std::make_unique<ToolWebHandler>(*this); };
}

zv::consoleweb::WebConsoleOptions ToolWebWindow::options() {
  zv::consoleweb::WebConsoleOptions options;
  options.server.bindAddress = "127.0.0.1";
  options.server.port = 0;
  options.tokenFile = zv::path::join(zv::home::runDirectory(), zv::home::programName() + "-token");
  options.sessionsPerToken = 1;
  options.promptTimeout = kNoPromptTimeout;
  options.newHandler = handlers();
  return options;
}

bool ToolWebWindow::closed() {
  std::lock_guard<std::mutex> lock(mutex_);
  return closed_;
}

void ToolWebWindow::wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return closed_ || stopped_; });
}

void ToolWebWindow::stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  stopped_ = true;
  changed_.notify_all();
}

int serveToolWeb(const ToolWindowSpec& spec, FILE* out) {
  // SIGINT and SIGTERM are taken by one thread of this program alone: every
  // thread the console starts inherits the blocked mask.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  ToolWebWindow window(spec);
  zv::consoleweb::WebConsole console(window.options());
  std::string error;
  if (!console.start(error)) {
    std::fprintf(stderr, "%s: the web console does not start: %s\n", spec.name.c_str(), error.c_str());
    return 2;
  }
  std::fprintf(out, "%s\n", console.address().c_str());
  std::fflush(out);

  std::thread signals([&] {
    int signal = 0;
    sigwait(&stopSignals, &signal);
    window.stop();
  });
  window.wait();
  console.stop();
  // The signal thread may still wait for a signal that is not coming.
  pthread_kill(signals.native_handle(), SIGTERM);
  signals.join();
  return 0;
}

}  // namespace zv::tools
