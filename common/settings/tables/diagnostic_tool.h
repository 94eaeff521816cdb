// Tools\Diagnostic: the addresses the diagnostic report names.
#pragma once

#include "common/settings/table.h"

namespace zv::settings::diagnostic_tool {
// Binds one fixed key to the settings listed in diagnostic_tool.inc.
inline constexpr Hive kHive = Hive::LocalMachine;
// With no star here, keyOf returns this path unchanged whatever subkey it is given.
inline constexpr std::string_view kKey = ZV_SETTINGS_ROOT "\\Tools\\Diagnostic";
inline constexpr std::string_view kTitle = "the addresses the diagnostic report names (zvdiag)";
#define ZV_SETTINGS_FILE "common/settings/tables/diagnostic_tool.inc"
#include "common/settings/declare_table.inc"
#undef ZV_SETTINGS_FILE
}  // namespace zv::settings::diagnostic_tool
