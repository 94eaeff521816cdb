// Tools\Language: where the language tool submits token files.
#pragma once

#include "common/settings/table.h"

namespace zv::settings::language_tool {
inline constexpr Hive kHive = Hive::LocalMachine;
inline constexpr std::string_view kKey = ZV_SETTINGS_ROOT "\\Tools\\Language";
inline constexpr std::string_view kTitle = "where the language tool sends token files";
#define ZV_SETTINGS_FILE "common/settings/tables/language_tool.inc"
#include "common/settings/declare_table.inc"
#undef ZV_SETTINGS_FILE
}  // namespace zv::settings::language_tool
