// The MTA sheet's only page, "General" (ppgMTAOptions): the inbound
// delivery time limit, the send threads (1 to 64), the pickup event
// ("Pickup Event Enabled" 0 off, 1 before the filters, 2 after them; its
// command stored as typed, run by nothing here) and the agent's activity
// and debug logs. The agent is outside the suite: the page only writes its
// settings. Apply checks the two numbers first and writes nothing when one
// is refused. Browse (a file choice on this machine) and the folder
// pickers are hidden for a remote server. After any change, the restart
// notice once per sheet (clsPPG SMTPDone).
#pragma once

#include <memory>

#include "platform/console/property_sheet.h"

namespace zv::console::ext {

std::unique_ptr<PropertyPage> MakeMtaOptionsPage();

}  // namespace zv::console::ext
