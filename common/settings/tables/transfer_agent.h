// Agents\MTA: what the console keeps of the message transfer agent.
#pragma once

#include "common/settings/table.h"

namespace zv::settings::transfer_agent {
inline constexpr Hive kHive = Hive::LocalMachine;
inline constexpr std::string_view kKey = ZV_SETTINGS_ROOT "\\Agents\\MTA";
inline constexpr std::string_view kTitle = "the message transfer agent (console pages, diagnostic report)";
#define ZV_SETTINGS_FILE "common/settings/tables/transfer_agent.inc"
#include "common/settings/declare_table.inc"
#undef ZV_SETTINGS_FILE
}  // namespace zv::settings::transfer_agent
