// CONNECTORS\SMTP\Providers\Authentication: the logins the SMTP connector checks against.
#pragma once

#include "common/settings/table.h"

namespace zv::settings::smtp_authentication {
inline constexpr Hive kHive = Hive::LocalMachine;
inline constexpr std::string_view kKey = ZV_SETTINGS_ROOT "\\CONNECTORS\\SMTP\\Providers\\Authentication";
inline constexpr std::string_view kTitle = "how the SMTP connector checks logins";
// The value list is separate from postoffice_authentication_area.inc, although both keys end in
// \Providers\Authentication, so an edit for one connector's logins leaves the other's table alone.
#define ZV_SETTINGS_FILE "common/settings/tables/smtp_authentication.inc"
#include "common/settings/declare_table.inc"
#undef ZV_SETTINGS_FILE
}  // namespace zv::settings::smtp_authentication
