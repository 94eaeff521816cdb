// Agents\Mailbox Clean: the mailbox clean agent.
#pragma once

#include "common/settings/table.h"

namespace zv::settings::mailbox_clean_agent {
// inline lets the sources that include this header share one constant, and the namespace keeps
// kHive, kKey and kTitle apart from the same names in other tables.
inline constexpr Hive kHive = Hive::LocalMachine;
inline constexpr std::string_view kKey = ZV_SETTINGS_ROOT "\\Agents\\Mailbox Clean";
inline constexpr std::string_view kTitle = "the mailbox clean agent (console)";
#define ZV_SETTINGS_FILE "common/settings/tables/mailbox_clean_agent.inc"
#include "common/settings/declare_table.inc"
#undef ZV_SETTINGS_FILE
}  // namespace zv::settings::mailbox_clean_agent
