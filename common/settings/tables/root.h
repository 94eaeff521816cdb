// The root key: folders of the installation and options every part reads.
#pragma once

#include "common/settings/table.h"

namespace zv::settings::root {
inline constexpr Hive kHive = Hive::LocalMachine;
inline constexpr std::string_view kKey = ZV_SETTINGS_ROOT;
inline constexpr std::string_view kTitle = "the installation (every program)";
#define ZV_SETTINGS_FILE "common/settings/tables/root.inc"
#include "common/settings/declare_table.inc"
#undef ZV_SETTINGS_FILE
}  // namespace zv::settings::root
