// Services\POP: the POP3 service (zvpops).
#pragma once

#include "common/service_names.h"
#include "common/settings/table.h"

namespace zv::settings::pop {
inline constexpr Hive kHive = Hive::LocalMachine;
// Two other tables depend on this path: pop_w3c continues it with \Logging\W3C, and
// service_listener reaches it with POP in place of its star.
inline constexpr std::string_view kKey = ZV_SETTINGS_ROOT "\\Services\\POP";
inline constexpr std::string_view kTitle = "the POP3 service (zvpops)";
#define ZV_SETTINGS_FILE "common/settings/tables/pop.inc"
#include "common/settings/declare_table.inc"
#undef ZV_SETTINGS_FILE
}  // namespace zv::settings::pop
