// Security: the certificate the services present and the TLS limits.
#pragma once

#include "common/settings/table.h"

namespace zv::settings::security {
inline constexpr Hive kHive = Hive::LocalMachine;
inline constexpr std::string_view kKey = ZV_SETTINGS_ROOT "\\Security";
inline constexpr std::string_view kTitle = "certificates and TLS of the services";
#define ZV_SETTINGS_FILE "common/settings/tables/security.inc"
#include "common/settings/declare_table.inc"
#undef ZV_SETTINGS_FILE
}  // namespace zv::settings::security
