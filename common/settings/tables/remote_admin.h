// Agents\Remote Admin: the remote administration service (zvradms).
#pragma once

#include "common/settings/table.h"

namespace zv::settings::remote_admin {
inline constexpr Hive kHive = Hive::LocalMachine;
inline constexpr std::string_view kKey = ZV_SETTINGS_ROOT "\\Agents\\Remote Admin";
inline constexpr std::string_view kTitle = "the remote administration service (zvradms)";
// The quotes belong to the macro's value, so it can stand as the operand of an include; the path
// starts from the same root as the includes above.
#define ZV_SETTINGS_FILE "common/settings/tables/remote_admin.inc"
#include "common/settings/declare_table.inc"
#undef ZV_SETTINGS_FILE
}  // namespace zv::settings::remote_admin
