// The main window, until it is part of this build.
#include "tools/installer/routines.h"

namespace zv::installer {

std::unique_ptr<zv::console::Form> newMainWindow() { return nullptr; }

}  // namespace zv::installer
