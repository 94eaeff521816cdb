// CONNECTORS\SF\Providers\Authentication\<provider>: a login backend of the postoffice connector.
#pragma once

#include "common/settings/table.h"

namespace zv::settings::postoffice_authentication_backend {
inline constexpr Hive kHive = Hive::LocalMachine;
inline constexpr std::string_view kKey = ZV_SETTINGS_ROOT "\\CONNECTORS\\SF\\Providers\\Authentication\\*";
inline constexpr std::string_view kTitle = "a login backend of the postoffice connector (* is the provider)";
// smtp_backend names provider.inc as well, so a value added there for a login backend of this
// connector also appears in the table of the SMTP front's backends.
#define ZV_SETTINGS_FILE "common/settings/tables/provider.inc"
#include "common/settings/declare_table.inc"
#undef ZV_SETTINGS_FILE
}  // namespace zv::settings::postoffice_authentication_backend
