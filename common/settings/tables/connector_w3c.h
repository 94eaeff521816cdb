// CONNECTORS\<connector>\Logging\W3C: which fields a connector's W3C log writes.
#pragma once

#include "common/settings/table.h"

namespace zv::settings::connector_w3c {
// Describes the log field settings once for the connectors, with the connector's name given at the
// read.
inline constexpr Hive kHive = Hive::LocalMachine;
// The subkey SMTP gives CONNECTORS\SMTP\Logging\W3C below the root.
inline constexpr std::string_view kKey = ZV_SETTINGS_ROOT "\\CONNECTORS\\*\\Logging\\W3C";
inline constexpr std::string_view kTitle = "the W3C log fields of a connector (* is POP or SMTP)";
#define ZV_SETTINGS_FILE "common/settings/tables/connector_w3c.inc"
#include "common/settings/declare_table.inc"
#undef ZV_SETTINGS_FILE
}  // namespace zv::settings::connector_w3c
