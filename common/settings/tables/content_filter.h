// Agents\MTA\Filters\<filter>: one antivirus filter (or preset) of the antivirus plug-in.
#pragma once

#include "common/settings/table.h"

namespace zv::settings::content_filter {
inline constexpr Hive kHive = Hive::LocalMachine;
inline constexpr std::string_view kKey = ZV_SETTINGS_ROOT "\\Agents\\MTA\\Filters\\*";
inline constexpr std::string_view kTitle = "one content filter or antivirus preset (* is its name)";
#define ZV_SETTINGS_FILE "common/settings/tables/content_filter.inc"
#include "common/settings/declare_table.inc"
#undef ZV_SETTINGS_FILE
}  // namespace zv::settings::content_filter
