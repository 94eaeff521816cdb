// CONNECTORS\POP: the POP retrieval connector (zvpopc).
#pragma once

#include "common/service_names.h"
#include "common/settings/table.h"

namespace zv::settings::retrieval {
inline constexpr Hive kHive = Hive::LocalMachine;
// The POP3 service has a key of its own, Services\POP, so the same last name leads to two separate
// tables; the part before it decides which.
inline constexpr std::string_view kKey = ZV_SETTINGS_ROOT "\\CONNECTORS\\POP";
inline constexpr std::string_view kTitle = "the POP retrieval connector (zvpopc)";
#define ZV_SETTINGS_FILE "common/settings/tables/retrieval.inc"
#include "common/settings/declare_table.inc"
#undef ZV_SETTINGS_FILE
}  // namespace zv::settings::retrieval
