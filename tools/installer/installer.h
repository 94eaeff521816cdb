// What one run of zvinstaller shares: its log ZVInstall.Log in the
// installation's log folder, the Ui its boxes and questions go through (the
// command-line prompts, or the window front's), the wait window (shown only
// in command-line runs, where its texts are logged), and the run's web root.
// Every routine catches its own failures and writes them to the log, most
// as "Error in <routine> <number> <description>"; a failed step never stops
// the run.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/console/ui.h"
#include "tools/common/tool_log.h"
#include "tools/common/tool_services.h"
#include "tools/common/wait_window.h"

namespace zv::installer {

inline constexpr char kApplicationTitle[] = "Zelvane Installer";
inline constexpr char kLogFileName[] = "ZVInstall.Log";
// The wait window's first status text.
inline constexpr char kInitialWaitStatus[] =
    "Zelvane setup is now setting file and directory permissions on your Postoffice.";

// The parameters the callers pass the installation routines.
struct InstallParams {
  std::string mode;              // the mode switch as typed ("" from the main window)
  bool debug = false;            // "DEBUG" as the third or fourth token; always from the main window
  std::string password;          // the given password
  bool attended = false;         // from the main window: grants forced, questions asked
  bool storeConfirmation = false;  // STANDARD without "/S"
  int webPlatform = 0;           // 0 legacy ASP, 1 ASP.NET
};

class Installer {
 public:
  // commandLine: started with a command line (unattended).
  Installer(zv::console::Ui& ui, bool commandLine);

  zv::tools::ToolLog& log() { return log_; }
  zv::console::Ui& ui() { return ui_; }
  zv::tools::WaitWindow& wait() { return wait_; }
  bool commandLine() const { return commandLine_; }

  void writeLog(const std::string& text) { log_.write(text); }
  void logError(const std::string& routine, long number, const std::string& description);
  // A password the run handles: never written to the log.
  void keepSecret(const std::string& secret) { log_.addSecret(secret); }
  // The service routines, their failures told as a box where a window is
  // open and as a log line otherwise.
  zv::tools::ToolServices services();

  // SelectedWebRoot: the IIS site root the web set-ups work under.
  std::string selectedWebRoot;
  // Set while the main window is open: replaces the text of its selected
  // action (the strict policy's entry names what it does next).
  std::function<void(const std::string& text)> selectedActionText;

 private:
  zv::console::Ui& ui_;
  bool commandLine_;
  zv::tools::ToolLog log_;
  zv::tools::WaitWindow wait_;
};

// Runs one step: an error it raises is logged as the routine's failure and
// the run goes on.
void runStep(Installer& installer, const char* routine, const std::function<void()>& step);

}  // namespace zv::installer
