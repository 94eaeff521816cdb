// System: the service access switch and the installer's service password.
#pragma once

#include "common/settings/table.h"

namespace zv::settings::system {
inline constexpr Hive kHive = Hive::LocalMachine;
inline constexpr std::string_view kKey = ZV_SETTINGS_ROOT "\\System";
inline constexpr std::string_view kTitle = "the service access switch and the service password";
#define ZV_SETTINGS_FILE "common/settings/tables/system.inc"
#include "common/settings/declare_table.inc"
#undef ZV_SETTINGS_FILE
}  // namespace zv::settings::system
