// modPatch: the repair of the postoffice table a hosting control panel
// (its service registered as HostingController) can leave with lines
// without their third field, the postoffice's account: each such line gets
// the postoffice's name as its account. It runs at most once: its output
// copy POSTOFFICE.HC in the configuration directory stays as the mark that
// it ran (deleting it lets it run again). It reports nothing.
//
// The table's writer block is held for the whole repair. The table is
// replaced whole, only when a line changed and after its former content
// was copied to POSTOFFICE.BAK; it never goes missing on the way. Blank
// lines are dropped, not made postoffices; fields beyond the third are kept.
#pragma once

#include "tools/installer/installer.h"

namespace zv::installer {

// With force false it runs only when the hosting control panel's service
// is installed (its ImagePath is not empty).
void RepairPostofficeTable(Installer& installer, bool force);
// RepairPostofficeTable without force (after STANDARD).
void AutoRepairConfiguration(Installer& installer);

}  // namespace zv::installer
