// Providers\Directory\Sinks: whether directory entries go to the sinks.
#pragma once

#include "common/settings/table.h"

namespace zv::settings::directory_sinks {
inline constexpr Hive kHive = Hive::LocalMachine;
inline constexpr std::string_view kKey = ZV_SETTINGS_ROOT "\\Providers\\Directory\\Sinks";
inline constexpr std::string_view kTitle = "the directory sinks";
#define ZV_SETTINGS_FILE "common/settings/tables/directory_sinks.inc"
#include "common/settings/declare_table.inc"
#undef ZV_SETTINGS_FILE
}  // namespace zv::settings::directory_sinks
