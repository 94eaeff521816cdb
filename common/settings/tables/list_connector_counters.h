// CONNECTORS\LS\Counters: the list connector's start time.
#pragma once

#include "common/settings/table.h"

namespace zv::settings::list_connector_counters {
inline constexpr Hive kHive = Hive::LocalMachine;
// ZV_SETTINGS_ROOT has to be a macro for a string literal, since the compiler joins it with the
// literal beside it; a string_view constant there would not compile.
inline constexpr std::string_view kKey = ZV_SETTINGS_ROOT "\\CONNECTORS\\LS\\Counters";
inline constexpr std::string_view kTitle = "the list connector's start time";
#define ZV_SETTINGS_FILE "common/settings/tables/list_connector_counters.inc"
#include "common/settings/declare_table.inc"
#undef ZV_SETTINGS_FILE
}  // namespace zv::settings::list_connector_counters
