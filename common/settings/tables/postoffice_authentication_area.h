// CONNECTORS\SF\Providers\Authentication: the postoffice connector's login backend.
#pragma once

#include "common/settings/table.h"

namespace zv::settings::postoffice_authentication_area {
inline constexpr Hive kHive = Hive::LocalMachine;
// This key holds the front's own values; postoffice_authentication_backend adds \* to the same
// path for the providers below it, so both paths have to change together.
inline constexpr std::string_view kKey = ZV_SETTINGS_ROOT "\\CONNECTORS\\SF\\Providers\\Authentication";
inline constexpr std::string_view kTitle = "the postoffice connector's login front";
#define ZV_SETTINGS_FILE "common/settings/tables/postoffice_authentication_area.inc"
#include "common/settings/declare_table.inc"
#undef ZV_SETTINGS_FILE
}  // namespace zv::settings::postoffice_authentication_area
