// CONNECTORS\SMTP\Extensions\AUTH: the SASL mechanisms offered.
#pragma once

#include "common/settings/table.h"

namespace zv::settings::smtp_auth_extension {
inline constexpr Hive kHive = Hive::LocalMachine;
// AUTH, DATA and nsauth are sibling keys under Extensions, each with a table and namespace of its
// own, so a value of one is not found through another.
inline constexpr std::string_view kKey = ZV_SETTINGS_ROOT "\\CONNECTORS\\SMTP\\Extensions\\AUTH";
inline constexpr std::string_view kTitle = "the SMTP AUTH extension";
#define ZV_SETTINGS_FILE "common/settings/tables/smtp_auth_extension.inc"
#include "common/settings/declare_table.inc"
#undef ZV_SETTINGS_FILE
}  // namespace zv::settings::smtp_auth_extension
