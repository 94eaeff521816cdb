// The classes of ZVAOPO over the postoffice front ZVAIPO.
#pragma once

#include "platform/automation/dispatch.h"

namespace zv::automation::postoffice {

inline constexpr const char* kProgIds[] = {"ZVAOPO.Postoffice", "ZVAOPO.Mailbox", "ZVAOPO.Group",
                                         "ZVAOPO.GroupMember"};

// A new object of the class (ProgID in any case), or null.
Dispatch* createObject(const char* progId);

}  // namespace zv::automation::postoffice
