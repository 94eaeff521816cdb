// frmDirectory, the directory manager's main window: the administrator
// picks a postoffice and adds, edits, removes (in sink mode several at
// once) and imports the entries of its global address list.
#pragma once

#include <memory>

#include "platform/console/controls.h"

namespace zv::dirmgr {

std::unique_ptr<zv::console::Form> NewDirectoryWindow();

}  // namespace zv::dirmgr
