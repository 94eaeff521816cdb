// Providers\Authentication: the login front, its lock-out and the password key.
#pragma once

#include "common/settings/table.h"

namespace zv::settings::authentication {
inline constexpr Hive kHive = Hive::LocalMachine;
inline constexpr std::string_view kKey = ZV_SETTINGS_ROOT "\\Providers\\Authentication";
inline constexpr std::string_view kTitle = "the login front and its backends";
#define ZV_SETTINGS_FILE "common/settings/tables/authentication.inc"
#include "common/settings/declare_table.inc"
#undef ZV_SETTINGS_FILE
}  // namespace zv::settings::authentication
