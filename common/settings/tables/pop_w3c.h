// Services\POP\Logging\W3C: the field only the POP3 log writes (the others: service_w3c).
#pragma once

#include "common/settings/table.h"

namespace zv::settings::pop_w3c {
inline constexpr Hive kHive = Hive::LocalMachine;
inline constexpr std::string_view kKey = ZV_SETTINGS_ROOT "\\Services\\POP\\Logging\\W3C";
inline constexpr std::string_view kTitle = "the POP3 service's own W3C log field";
#define ZV_SETTINGS_FILE "common/settings/tables/pop_w3c.inc"
#include "common/settings/declare_table.inc"
#undef ZV_SETTINGS_FILE
}  // namespace zv::settings::pop_w3c
