// CONNECTORS\SMTP\Providers\Configuration\<provider>: a backend of the SMTP front.
#pragma once

#include "common/settings/table.h"

namespace zv::settings::smtp_backend {
inline constexpr Hive kHive = Hive::LocalMachine;
// The star stands for the provider's key name: for a provider key named X the path ends in
// \Providers\Configuration\X. The part before it is fixed.
inline constexpr std::string_view kKey = ZV_SETTINGS_ROOT "\\CONNECTORS\\SMTP\\Providers\\Configuration\\*";
inline constexpr std::string_view kTitle = "a backend of the SMTP front (* is the provider)";
#define ZV_SETTINGS_FILE "common/settings/tables/provider.inc"
#include "common/settings/declare_table.inc"
#undef ZV_SETTINGS_FILE
}  // namespace zv::settings::smtp_backend
