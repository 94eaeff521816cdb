// CONNECTORS\SMTP\Extensions\DATA: the size the connector advertises.
#pragma once

#include "common/settings/table.h"

namespace zv::settings::smtp_data_extension {
// Being constexpr, the hive, key and title are ready before any code runs, so static objects in
// other sources can read them whatever their order of construction.
inline constexpr Hive kHive = Hive::LocalMachine;
inline constexpr std::string_view kKey = ZV_SETTINGS_ROOT "\\CONNECTORS\\SMTP\\Extensions\\DATA";
inline constexpr std::string_view kTitle = "the SMTP SIZE advertisement";
#define ZV_SETTINGS_FILE "common/settings/tables/smtp_data_extension.inc"
#include "common/settings/declare_table.inc"
#undef ZV_SETTINGS_FILE
}  // namespace zv::settings::smtp_data_extension
