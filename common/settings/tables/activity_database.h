// Providers\Logging\Activity: the database of the POP3 activity log.
#pragma once

#include "common/settings/table.h"

namespace zv::settings::activity_database {
// Supplies the hive, key and title of one fixed key, from which declare_table.inc makes this
// namespace's table.
inline constexpr Hive kHive = Hive::LocalMachine;
// ZV_SETTINGS_ROOT is a string literal, so it joins with the next one at compile time.
inline constexpr std::string_view kKey = ZV_SETTINGS_ROOT "\\Providers\\Logging\\Activity";
inline constexpr std::string_view kTitle = "the database the POP3 activity log writes to (mode 4)";
#define ZV_SETTINGS_FILE "common/settings/tables/activity_database.inc"
#include "common/settings/declare_table.inc"
#undef ZV_SETTINGS_FILE
}  // namespace zv::settings::activity_database
