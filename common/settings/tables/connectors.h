// CONNECTORS: where the connectors' queues lie.
#pragma once

#include "common/settings/table.h"

namespace zv::settings::connectors {
// Declares the settings kept directly in the connectors' common key.
inline constexpr Hive kHive = Hive::LocalMachine;
// Keys of single connectors lie deeper and do not match this one.
inline constexpr std::string_view kKey = ZV_SETTINGS_ROOT "\\CONNECTORS";
inline constexpr std::string_view kTitle = "the queues of every connector";
#define ZV_SETTINGS_FILE "common/settings/tables/connectors.inc"
#include "common/settings/declare_table.inc"
#undef ZV_SETTINGS_FILE
}  // namespace zv::settings::connectors
