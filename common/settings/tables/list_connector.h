// CONNECTORS\LS: the list connector (zvlsc) and its counters.
#pragma once

#include "common/service_names.h"
#include "common/settings/table.h"

namespace zv::settings::list_connector {
inline constexpr Hive kHive = Hive::LocalMachine;
// list_connector_counters spells out this path again with \Counters behind it, so a change of the
// key here has to be made there as well.
inline constexpr std::string_view kKey = ZV_SETTINGS_ROOT "\\CONNECTORS\\LS";
inline constexpr std::string_view kTitle = "the list connector (zvlsc)";
#define ZV_SETTINGS_FILE "common/settings/tables/list_connector.inc"
#include "common/settings/declare_table.inc"
#undef ZV_SETTINGS_FILE
}  // namespace zv::settings::list_connector
