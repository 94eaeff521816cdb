// CONNECTORS\SMTP: the SMTP connector's values: the router's smart host and retries, the notices' sender, what the console's SMTP pages keep.
#pragma once

#include "common/settings/table.h"

namespace zv::settings::smtp {
inline constexpr Hive kHive = Hive::LocalMachine;
inline constexpr std::string_view kKey = ZV_SETTINGS_ROOT "\\CONNECTORS\\SMTP";
inline constexpr std::string_view kTitle = "the SMTP connector (console pages, router, diagnostic report)";
#define ZV_SETTINGS_FILE "common/settings/tables/smtp.inc"
#include "common/settings/declare_table.inc"
#undef ZV_SETTINGS_FILE
}  // namespace zv::settings::smtp
