// The wait window of command-line runs.
#include "tools/common/wait_window.h"

namespace zv::tools {

// Keeps the wait window's state and passes status text to the sink while the window is visible. In
// a run without a command line, show, setStatus, hide and close change nothing.
WaitWindow::WaitWindow(bool commandLine, Sink sink, std::string initialStatus)
    : commandLine_(commandLine), sink_(std::move(sink)), status_(std::move(initialStatus)) {}

void WaitWindow::show() {
  // A repeated show tells nothing; after hide, show tells the current status again.
  if (!commandLine_ || visible_) return;
  visible_ = true;
  setTopMost(true);  // as the window does when it loads
  if (sink_ && !status_.empty()) sink_(status_);
}

void WaitWindow::setStatus(const std::string& text) {
  if (!commandLine_) return;
  bool changed = text != status_;
  status_ = text;
  if (visible_ && changed && sink_ && !status_.empty()) sink_(status_);
}

void WaitWindow::hide() {
  if (commandLine_) visible_ = false;
}

void WaitWindow::close() {
  if (!commandLine_) return;
  visible_ = false;
  topMost_ = false;
}

int WaitWindow::setTopMost(bool on) {
  topMost_ = on;
  return on ? 1 : 0;
}

}  // namespace zv::tools
