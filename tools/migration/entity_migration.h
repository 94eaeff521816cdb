// The copying routines of Populate, one per kind of configuration record,
// in the order Populate runs them. Each reads the records through objects
// created in this process (their fronts bound to the provider the area
// names now), then names the target in the kind's areas, writes every
// record through a migration agent's bound object (a process of its own,
// so its fronts come up on the target) and names the saved provider again.
// Each returns its summary line; a record that cannot be added is counted
// (and for some kinds logged in the migration log) and the copy goes on.
//
// Besides what Populate always did, the SMTP domains keep their retention,
// polling and alias settings, and the POP and SMTP access rules are read
// from both lists (access, then deny), since a walk with "any" mode reads
// only the deny list of the tab-delimited store.
#pragma once

#include <array>
#include <string>

#include "tools/migration/migration_tool.h"

namespace zv::migration {

struct MigrationKind {
  const char* caption;  // the check box of frmOptions
  const char* progId;
  const char* noun;     // in the summary line
};
extern const std::array<MigrationKind, kMigrationKinds> kMigrationKindTable;

inline constexpr char kAgentProgId[] = "ZVMigrationAgent.Migration";

// The user chose to abort at the postoffice question: the agent has been
// told Release and Quit and the area is named as it was; Populate switches
// the password policy back on and the program ends.
struct ProgramEndRequested {};

// The routine of flag index `kind` with its ProgID. Raises AutomationError
// when an object or the agent cannot be made or a call fails, after the
// areas it switched are named as they were.
std::string RunCopyingRoutine(MigrationTool& tool, int kind, const std::string& target, bool restore);

}  // namespace zv::migration
