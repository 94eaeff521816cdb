// Bindings: whether the protocol services bind a postoffice to the local address.
#pragma once

#include "common/settings/table.h"

namespace zv::settings::bindings {
inline constexpr Hive kHive = Hive::LocalMachine;
inline constexpr std::string_view kKey = ZV_SETTINGS_ROOT "\\Bindings";
inline constexpr std::string_view kTitle = "postoffices bound to local addresses";
#define ZV_SETTINGS_FILE "common/settings/tables/bindings.inc"
#include "common/settings/declare_table.inc"
#undef ZV_SETTINGS_FILE
}  // namespace zv::settings::bindings
