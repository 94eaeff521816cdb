// modAuto.ClearBlockingFiles: removes the writer blocks (*.BLK, any case)
// that a failure left in the configuration directory and its subfolders.
// Directly, with no shell; links are neither followed nor removed; a block
// is removed only when its holder is gone (its advisory lock can be taken),
// so a writer at work keeps its block. "Unable to Execute - ..." is logged
// for a folder that cannot be read and a block that cannot be removed;
// nothing else is logged or shown.
#pragma once

#include "tools/installer/installer.h"

namespace zv::installer {

void ClearBlockingFiles(Installer& installer);

}  // namespace zv::installer
