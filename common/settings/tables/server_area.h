// Providers\Server: the server front.
#pragma once

#include "common/settings/table.h"

namespace zv::settings::server_area {
inline constexpr Hive kHive = Hive::LocalMachine;
inline constexpr std::string_view kKey = ZV_SETTINGS_ROOT "\\Providers\\Server";
inline constexpr std::string_view kTitle = "the server front";
// A value added to provider_area.inc for the server front turns up in filter_area too; one meant
// for this front alone needs a separate file.
#define ZV_SETTINGS_FILE "common/settings/tables/provider_area.inc"
#include "common/settings/declare_table.inc"
#undef ZV_SETTINGS_FILE
}  // namespace zv::settings::server_area
