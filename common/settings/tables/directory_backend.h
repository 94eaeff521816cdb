// Providers\Directory\<provider>: a backend of the directory front.
#pragma once

#include "common/settings/table.h"

namespace zv::settings::directory_backend {
// Describes the settings of one backend, with the provider's name as subkey.
inline constexpr Hive kHive = Hive::LocalMachine;
// The star takes any single name, so the Sinks key matches here as well as in directory_sinks.
inline constexpr std::string_view kKey = ZV_SETTINGS_ROOT "\\Providers\\Directory\\*";
inline constexpr std::string_view kTitle = "a backend of the directory front (* is the provider; Sinks is not one)";
#define ZV_SETTINGS_FILE "common/settings/tables/provider.inc"
#include "common/settings/declare_table.inc"
#undef ZV_SETTINGS_FILE
}  // namespace zv::settings::directory_backend
