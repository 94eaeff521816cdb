// The postoffice connector sheet's "General" page (ppgGeneralv2): quota,
// automatic replies, non-delivery reports and redirection, all drop-down
// lists and one check box. A stored code outside a list's range selects no
// entry and is left in place by apply. Redirection: "Disable all
// redirections" stores "Redirection Enabled" 0, the other two entries 1
// and "Force Remailing" 0 or 1; at load a stored 0 selects "Disable all
// redirections", otherwise "Force Remailing" decides. After a change that
// needs one, the restart notice once per sheet (clsPPG SMTPDone, which the
// Logging page shares).
#pragma once

#include <memory>

#include "platform/console/property_sheet.h"

namespace zv::console::ext {

std::unique_ptr<PropertyPage> MakeConnectorGeneralPage();

}  // namespace zv::console::ext
