// The web platform and web site choices: frmSelectWebPlatform and
// frmSelectWeb, shown modally by the web set-ups, their results kept in
// the run's state.
#pragma once

#include <memory>
#include <string>

#include "platform/console/controls.h"
#include "tools/installer/installer.h"

namespace zv::installer {

// WebPlatformChoice: 1 ASP.NET, 0 legacy ASP; "Cancel" keeps it.
int& webPlatformChoice();
std::unique_ptr<zv::console::Form> newSelectWebPlatformDialog();
// frmSelectWeb: "&Next >" sets installer.selectedWebRoot to the chosen
// site's root, "Cancel" (and the close box) to "". With no site to list it
// closes while loading and the web root stays as it was.
std::unique_ptr<zv::console::Form> newSelectWebDialog(Installer& installer, const std::string& caption,
                                                      const std::string& application);

}  // namespace zv::installer
