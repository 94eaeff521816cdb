// Agents\MTA\Filters\MTAFILTER\Counters: what the filter plug-ins counted.
#pragma once

#include "common/settings/table.h"

namespace zv::settings::mtafilter_counters {
inline constexpr Hive kHive = Hive::LocalMachine;
// Each doubled backslash is one backslash in the key, so the path goes on as
// \Agents\MTA\Filters\MTAFILTER\Counters, one level below the key of the mtafilter table.
inline constexpr std::string_view kKey = ZV_SETTINGS_ROOT "\\Agents\\MTA\\Filters\\MTAFILTER\\Counters";
inline constexpr std::string_view kTitle = "the filter plug-in's counters";
#define ZV_SETTINGS_FILE "common/settings/tables/mtafilter_counters.inc"
#include "common/settings/declare_table.inc"
#undef ZV_SETTINGS_FILE
}  // namespace zv::settings::mtafilter_counters
