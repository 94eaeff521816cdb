// Bindings\<address>: the postoffice a local address is bound to.
#pragma once

#include "common/settings/table.h"

namespace zv::settings::binding {
inline constexpr Hive kHive = Hive::LocalMachine;
inline constexpr std::string_view kKey = ZV_SETTINGS_ROOT "\\Bindings\\*";
inline constexpr std::string_view kTitle = "one local address's postoffice (* is the address)";
#define ZV_SETTINGS_FILE "common/settings/tables/binding.inc"
#include "common/settings/declare_table.inc"
#undef ZV_SETTINGS_FILE
}  // namespace zv::settings::binding
