// CONNECTORS\ROUTER: the queue router (zvrouter) and its counters.
#pragma once

#include "common/settings/table.h"

namespace zv::settings::router {
inline constexpr Hive kHive = Hive::LocalMachine;
inline constexpr std::string_view kKey = ZV_SETTINGS_ROOT "\\CONNECTORS\\ROUTER";
inline constexpr std::string_view kTitle = "the queue router (zvrouter)";
#define ZV_SETTINGS_FILE "common/settings/tables/router.inc"
#include "common/settings/declare_table.inc"
#undef ZV_SETTINGS_FILE
}  // namespace zv::settings::router
