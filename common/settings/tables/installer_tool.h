// Tools\Installer: the pass phrase the tools encrypt with.
#pragma once

#include "common/settings/table.h"

namespace zv::settings::installer_tool {
inline constexpr Hive kHive = Hive::LocalMachine;
inline constexpr std::string_view kKey = ZV_SETTINGS_ROOT "\\Tools\\Installer";
inline constexpr std::string_view kTitle = "the installer's own secrets";
#define ZV_SETTINGS_FILE "common/settings/tables/installer_tool.inc"
#include "common/settings/declare_table.inc"
#undef ZV_SETTINGS_FILE
}  // namespace zv::settings::installer_tool
