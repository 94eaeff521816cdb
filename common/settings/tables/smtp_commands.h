// CONNECTORS\SMTP\commands: one switch per SMTP command the console offers.
#pragma once

#include "common/settings/table.h"

namespace zv::settings::smtp_commands {
inline constexpr Hive kHive = Hive::LocalMachine;
inline constexpr std::string_view kKey = ZV_SETTINGS_ROOT "\\CONNECTORS\\SMTP\\commands";
inline constexpr std::string_view kTitle = "the SMTP commands the console switches";
#define ZV_SETTINGS_FILE "common/settings/tables/smtp_commands.inc"
#include "common/settings/declare_table.inc"
#undef ZV_SETTINGS_FILE
}  // namespace zv::settings::smtp_commands
