// Providers: the time-outs, caches and connections of the configuration backends.
#pragma once

#include "common/settings/table.h"

namespace zv::settings::providers {
inline constexpr Hive kHive = Hive::LocalMachine;
inline constexpr std::string_view kKey = ZV_SETTINGS_ROOT "\\Providers";
inline constexpr std::string_view kTitle = "the configuration backends (table engine, database engine, bucket locks)";
#define ZV_SETTINGS_FILE "common/settings/tables/providers.inc"
#include "common/settings/declare_table.inc"
#undef ZV_SETTINGS_FILE
}  // namespace zv::settings::providers
