// Providers\Address Map: the address map front.
#pragma once

#include "common/settings/table.h"

namespace zv::settings::address_map_area {
// Describes one starless key for declare_table.inc, together with the list of its settings.
inline constexpr Hive kHive = Hive::LocalMachine;
// This matches the front's key alone; a backend's key has one more component.
inline constexpr std::string_view kKey = ZV_SETTINGS_ROOT "\\Providers\\Address Map";
inline constexpr std::string_view kTitle = "the address map front";
#define ZV_SETTINGS_FILE "common/settings/tables/address_map_area.inc"
#include "common/settings/declare_table.inc"
#undef ZV_SETTINGS_FILE
}  // namespace zv::settings::address_map_area
