// <service>\Providers\Configuration: which backend a service's configuration front loads.
#pragma once

#include "common/settings/table.h"

namespace zv::settings::configuration_area {
// Describes one key layout shared by several services, told apart by the subkey given at the read.
inline constexpr Hive kHive = Hive::LocalMachine;
// Both stars are filled by one subkey such as CONNECTORS\SF, so they must stay side by side.
inline constexpr std::string_view kKey = ZV_SETTINGS_ROOT "\\*\\*\\Providers\\Configuration";
inline constexpr std::string_view kTitle = "the configuration front of a service (*\\* is CONNECTORS\\SF, CONNECTORS\\SMTP, CONNECTORS\\LS, CONNECTORS\\POP or Services\\POP)";
#define ZV_SETTINGS_FILE "common/settings/tables/provider_area.inc"
#include "common/settings/declare_table.inc"
#undef ZV_SETTINGS_FILE
}  // namespace zv::settings::configuration_area
