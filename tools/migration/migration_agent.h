// ZVMigrationAgent.Migration, the object through which the migration
// utility writes into a target provider. It lives in zvmigagent, a process
// of its own for each agent created: Bind creates an object of the ProgID
// given there, in that process, so its front is loaded only then and comes
// up on the provider the area names at that moment. ZelvaneObject gives it
// (the same object until Release); SetMessage keeps a progress text; Quit
// ends the process after its reply, and so does the caller letting go of
// its last object.
#pragma once

#include "platform/automation/dispatch.h"

namespace zv::migration {

inline constexpr char kMigrationAgentProgId[] = "ZVMigrationAgent.Migration";

zv::automation::Dispatch* newMigrationAgent();

}  // namespace zv::migration
