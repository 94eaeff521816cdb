// Providers\System: the system options front and its buffer scrambler.
#pragma once

#include "common/settings/table.h"

namespace zv::settings::system_area {
inline constexpr Hive kHive = Hive::LocalMachine;
inline constexpr std::string_view kKey = ZV_SETTINGS_ROOT "\\Providers\\System";
inline constexpr std::string_view kTitle = "the system options front";
#define ZV_SETTINGS_FILE "common/settings/tables/system_area.inc"
#include "common/settings/declare_table.inc"
#undef ZV_SETTINGS_FILE
}  // namespace zv::settings::system_area
