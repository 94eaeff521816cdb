// CONNECTORS\SMTP\Reverse DNS Blacklist: whether and in which order the blacklists are asked.
#pragma once

#include "common/settings/table.h"

namespace zv::settings::dns_blacklist {
inline constexpr Hive kHive = Hive::LocalMachine;
inline constexpr std::string_view kKey = ZV_SETTINGS_ROOT "\\CONNECTORS\\SMTP\\Reverse DNS Blacklist";
inline constexpr std::string_view kTitle = "the DNS blacklists";
#define ZV_SETTINGS_FILE "common/settings/tables/dns_blacklist.inc"
#include "common/settings/declare_table.inc"
#undef ZV_SETTINGS_FILE
}  // namespace zv::settings::dns_blacklist
