// Providers\Filter: the filter front.
#pragma once

#include "common/settings/table.h"

namespace zv::settings::filter_area {
inline constexpr Hive kHive = Hive::LocalMachine;
inline constexpr std::string_view kKey = ZV_SETTINGS_ROOT "\\Providers\\Filter";
inline constexpr std::string_view kTitle = "the filter front";
// server_area names provider_area.inc too, so an edit to that file changes both tables; only the
// key and the title tell the two apart.
#define ZV_SETTINGS_FILE "common/settings/tables/provider_area.inc"
#include "common/settings/declare_table.inc"
#undef ZV_SETTINGS_FILE
}  // namespace zv::settings::filter_area
