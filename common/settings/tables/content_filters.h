// Agents\MTA\Filters: the content filters' switch, order and report log.
#pragma once

#include "common/settings/table.h"

namespace zv::settings::content_filters {
inline constexpr Hive kHive = Hive::LocalMachine;
inline constexpr std::string_view kKey = ZV_SETTINGS_ROOT "\\Agents\\MTA\\Filters";
inline constexpr std::string_view kTitle = "the content filter plug-ins (antivirus plug-in, console)";
#define ZV_SETTINGS_FILE "common/settings/tables/content_filters.inc"
#include "common/settings/declare_table.inc"
#undef ZV_SETTINGS_FILE
}  // namespace zv::settings::content_filters
