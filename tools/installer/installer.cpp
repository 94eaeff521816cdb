// The run's shared state.
#include "tools/installer/installer.h"

#include <cstdio>
#include <exception>

#include "platform/console/errors.h"
#include "tools/installer/routines.h"

namespace zv::installer {

Installer::Installer(zv::console::Ui& ui, bool commandLine)
    : ui_(ui),
      commandLine_(commandLine),
      log_(kLogFileName),
      wait_(commandLine, [this](const std::string& text) {
        std::fprintf(stderr, "%s\n", log_.masked(text).c_str());
        log_.write(text);
      }, kInitialWaitStatus) {}

void Installer::logError(const std::string& routine, long number, const std::string& description) {
  log_.write("Error in " + routine + " " + std::to_string(number) + " " + description);
}

zv::tools::ToolServices Installer::services() {
  return zv::tools::ToolServices([this](const std::string& text) {
    if (commandLine_) {
      std::fprintf(stderr, "%s: %s\n", kApplicationTitle, log_.masked(text).c_str());
      log_.write(std::string(kApplicationTitle) + ": " + text);
    } else {
      ui_.MsgBox(text, zv::console::MsgButtons::Ok, zv::console::MsgIcon::None, kApplicationTitle);
    }
  });
}

void runStep(Installer& installer, const char* routine, const std::function<void()>& step) {
  try {
    step();
  } catch (const RoutineError& e) {
    installer.logError(e.routine(), e.number(), e.what());
  } catch (const zv::console::ConsoleError& e) {
    installer.logError(routine, e.number(), e.what());
  } catch (const zv::console::SessionEnded&) {
    throw;
  } catch (const std::exception& e) {
    installer.logError(routine, 0, e.what());
  }
}

}  // namespace zv::installer
