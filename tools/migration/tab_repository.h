// The tab-delimited provider: its table files in the configuration
// directory (Configuration Directory of the root key, local or a shared
// folder of a cluster). Available when that folder exists; Populated while
// DOMAIN.TAB is there; Initialize removes the six tables the system keeps
// there and nothing else. frmConfigRepository sets the folder.
#pragma once

#include <memory>

#include "platform/console/controls.h"

namespace zv::migration {

// 1 or 0.
int TabGetDriverStatus();
// 1 (Populated) or 0 (Blank).
int TabGetMediaStatus();
// Removes ADDRESS-MAP.TAB, AUTH.TAB, POSTOFFICE.TAB, DOMAIN.TAB,
// DIRECTORY.TAB and POPRETREIVER.TAB, a failure skipped; 1 always.
int TabInitializeRepository();

std::unique_ptr<zv::console::Form> newConfigRepositoryWindow();

}  // namespace zv::migration
