// The wait window of a tool's long steps. It is shown only in a run from
// the command line (a run from the main window works under the busy
// pointer instead); there, what it shows goes to the tool's log and to
// standard error, so that an unattended run leaves the steps it went
// through. setStatus also names the step before the window is shown; the
// text is told once the window shows.
#pragma once

#include <functional>
#include <string>

namespace zv::tools {

class WaitWindow {
 public:
  using Sink = std::function<void(const std::string& text)>;

  // commandLine: the tool was started with a command line. initialStatus:
  // the status line's first text.
  WaitWindow(bool commandLine, Sink sink, std::string initialStatus);

  void show();                               // modAuto.ShowWait
  void setStatus(const std::string& text);   // modAuto.SetWaitStatus
  void hide();                               // modAuto.HideWait
  void close();                              // modAuto.CloseWait

  bool visible() const { return visible_; }
  const std::string& status() const { return status_; }
  // The window's topmost placing (modWindow.SetTopMost): kept, nothing to
  // place here; 1 when turned on, 0 when off.
  int setTopMost(bool on);

 private:
  bool commandLine_;
  Sink sink_;
  std::string status_;
  bool visible_ = false;
  bool topMost_ = false;
};

}  // namespace zv::tools
