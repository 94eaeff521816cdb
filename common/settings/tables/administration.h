// Administration: the console's options of this machine.
#pragma once

#include "common/settings/table.h"

namespace zv::settings::administration {
// Ties a single machine-wide key to its list of settings through declare_table.inc.
inline constexpr Hive kHive = Hive::LocalMachine;
inline constexpr std::string_view kKey = ZV_SETTINGS_ROOT "\\Administration";
inline constexpr std::string_view kTitle = "the console's options of this machine";
// The name must be defined before the include, and dropped after it so the next table header can
// define its own.
#define ZV_SETTINGS_FILE "common/settings/tables/administration.inc"
#include "common/settings/declare_table.inc"
#undef ZV_SETTINGS_FILE
}  // namespace zv::settings::administration
