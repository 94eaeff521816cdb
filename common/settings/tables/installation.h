// Installation: the installer's unattended list.
#pragma once

#include "common/settings/table.h"

namespace zv::settings::installation {
inline constexpr Hive kHive = Hive::LocalMachine;
inline constexpr std::string_view kKey = ZV_SETTINGS_ROOT "\\Installation";
inline constexpr std::string_view kTitle = "what the installer installs unattended";
// The macro must be set before declare_table.inc is included and is undefined right after, so that
// another table header in the same source can set its own.
#define ZV_SETTINGS_FILE "common/settings/tables/installation.inc"
#include "common/settings/declare_table.inc"
#undef ZV_SETTINGS_FILE
}  // namespace zv::settings::installation
