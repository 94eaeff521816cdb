// The console module tests' installation: a temporary home made before any
// test runs, the automation classes the modules create registered in it,
// the tab-delimited providers of the records they look up, and a recorder
// of the message boxes they show.
#pragma once

#include <string>
#include <vector>

#include "admin/console/console_messages.h"

namespace consoletest {

// The installation's folder.
const std::string& home();
// Registers the component classes (once) and points the configuration at
// fresh folders of the installation.
void useInstallation();
// Removes the class's registration for the rest of the scope.
class WithoutClass {
 public:
  explicit WithoutClass(std::string progId);
  ~WithoutClass();

 private:
  std::string progId_;
  std::string library_;
};

struct Shown {
  std::string text;
  std::string title;
  zv::console::MessageIcon icon;
};

class MessageRecorder {
 public:
  zv::console::ShowMessage sink();
  const std::vector<Shown>& shown() const { return shown_; }
  void clear() { shown_.clear(); }

 private:
  std::vector<Shown> shown_;
};

}  // namespace consoletest
