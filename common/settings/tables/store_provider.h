// Providers\Store: the store library's index and XML settings.
#pragma once

#include "common/settings/table.h"

namespace zv::settings::store_provider {
inline constexpr Hive kHive = Hive::LocalMachine;
inline constexpr std::string_view kKey = ZV_SETTINGS_ROOT "\\Providers\\Store";
inline constexpr std::string_view kTitle = "the store library";
#define ZV_SETTINGS_FILE "common/settings/tables/store_provider.inc"
#include "common/settings/declare_table.inc"
#undef ZV_SETTINGS_FILE
}  // namespace zv::settings::store_provider
