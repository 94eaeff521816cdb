// Providers\Directory: the directory front.
#pragma once

#include "common/settings/table.h"

namespace zv::settings::directory_area {
// Declares the settings of the front itself, apart from those of its backends and sinks.
inline constexpr Hive kHive = Hive::LocalMachine;
// directory_backend and directory_sinks extend this same path.
inline constexpr std::string_view kKey = ZV_SETTINGS_ROOT "\\Providers\\Directory";
inline constexpr std::string_view kTitle = "the directory front";
#define ZV_SETTINGS_FILE "common/settings/tables/directory_area.inc"
#include "common/settings/declare_table.inc"
#undef ZV_SETTINGS_FILE
}  // namespace zv::settings::directory_area
