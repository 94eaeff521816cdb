// CONNECTORS\SMTP\Reverse DNS Blacklist\<service>: one blacklist.
#pragma once

#include "common/settings/table.h"

namespace zv::settings::dns_blacklist_service {
inline constexpr Hive kHive = Hive::LocalMachine;
// The key ends in a star where the service's own key name goes, one level below the key that
// dns_blacklist uses for the settings common to all lists.
inline constexpr std::string_view kKey = ZV_SETTINGS_ROOT "\\CONNECTORS\\SMTP\\Reverse DNS Blacklist\\*";
inline constexpr std::string_view kTitle = "one DNS blacklist (* is its service key)";
#define ZV_SETTINGS_FILE "common/settings/tables/dns_blacklist_service.inc"
#include "common/settings/declare_table.inc"
#undef ZV_SETTINGS_FILE
}  // namespace zv::settings::dns_blacklist_service
