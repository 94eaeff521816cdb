// The migration log ZVMigrate.Log in the installation's log folder: plain
// text, one entry a line ended by CR LF, only ever appended, no time stamp
// or prefix of its own. Writing never fails towards the caller.
#pragma once

#include <string>
#include <string_view>

namespace zv::migration {

inline constexpr char kMigrationLogName[] = "ZVMigrate.Log";

std::string migrationLogFolder();
std::string migrationLogPath();
// modLogging.WriteLog
void WriteLog(std::string_view text);

}  // namespace zv::migration
