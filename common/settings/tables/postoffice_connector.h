// CONNECTORS\SF: the postoffice connector (zvpoc) and its counters.
#pragma once

#include "common/service_names.h"
#include "common/settings/table.h"

namespace zv::settings::postoffice_connector {
inline constexpr Hive kHive = Hive::LocalMachine;
// The two postoffice authentication tables repeat this path and continue it with
// \Providers\Authentication, so moving the connector's key means changing those two headers too.
inline constexpr std::string_view kKey = ZV_SETTINGS_ROOT "\\CONNECTORS\\SF";
inline constexpr std::string_view kTitle = "the postoffice connector (zvpoc)";
#define ZV_SETTINGS_FILE "common/settings/tables/postoffice_connector.inc"
#include "common/settings/declare_table.inc"
#undef ZV_SETTINGS_FILE
}  // namespace zv::settings::postoffice_connector
