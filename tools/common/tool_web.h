// --ui=web: a tool's window through the web console's renderer, on
// loopback at a free port. The program prints the address to open
// (http://127.0.0.1:PORT/?token=TOKEN, as zelvane-admin serve does; the
// token is also kept in <run folder>/<program>-token, 0600) and serves
// until the main window closes, or SIGINT or SIGTERM ends it.
//
// One window a process: the browser sessions the web console makes share
// it, one at a time (a new one ends the one before). A question the window
// asks waits for its user as a desktop window's would; it is not cancelled
// after a while as a console page's is.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/console-web/web_console.h"
#include "tools/common/tool_window.h"

namespace zv::tools {

class ToolWebWindow {
 public:
  explicit ToolWebWindow(ToolWindowSpec spec);
  ~ToolWebWindow();

  // The web console's handler factory over this window.
  zv::consoleweb::HandlerFactory handlers();
  // The options of a tool's web console: loopback, any free port, the
  // program's own token file, one session, no prompt time-out.
  zv::consoleweb::WebConsoleOptions options();

  bool closed();
  // Blocks until the main window has closed or stop() was called.
  void wait();
  void stop();

 private:
  friend class ToolWebHandler;
  Json call(const std::function<Json(ToolWebSession&)>& fn);

  std::unique_ptr<ToolSession> session_;
  std::unique_ptr<ToolWebSession> web_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool stopped_ = false;
  bool closed_ = false;
};

}  // namespace zv::tools
