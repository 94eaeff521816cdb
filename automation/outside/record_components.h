// The outside record classes, one component library each: address maps
// (ZVAOAM), logins (ZVAOAU), servers (ZVAOSV) and directory entries
// (ZVAODP). Each follows the HostBinding pattern of record_class.h over its
// front; a text that does not fit its field makes a call return 0 unmade.
#pragma once

#include "platform/automation/dispatch.h"

namespace zv::automation::outside {

Dispatch* newAddressMap();
Dispatch* newLogin();
Dispatch* newServer();
Dispatch* newDirectory();

}  // namespace zv::automation::outside
