// Cluster\Shares\<name>: a share the console's cluster pages record.
#pragma once

#include "common/settings/table.h"

namespace zv::settings::cluster_share {
inline constexpr Hive kHive = Hive::LocalMachine;
inline constexpr std::string_view kKey = ZV_SETTINGS_ROOT "\\Cluster\\Shares\\*";
inline constexpr std::string_view kTitle = "a share the cluster pages keep (* is its name)";
#define ZV_SETTINGS_FILE "common/settings/tables/cluster_share.inc"
#include "common/settings/declare_table.inc"
#undef ZV_SETTINGS_FILE
}  // namespace zv::settings::cluster_share
