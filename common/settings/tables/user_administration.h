// HKCU Administration: the current user's choice of host.
#pragma once

#include "common/settings/table.h"

namespace zv::settings::user_administration {
inline constexpr Hive kHive = Hive::CurrentUser;
inline constexpr std::string_view kKey = ZV_SETTINGS_ROOT "\\Administration";
inline constexpr std::string_view kTitle = "the current user's console options";
#define ZV_SETTINGS_FILE "common/settings/tables/user_administration.inc"
#include "common/settings/declare_table.inc"
#undef ZV_SETTINGS_FILE
}  // namespace zv::settings::user_administration
