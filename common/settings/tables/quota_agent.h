// Agents\Quota Management: the quota notification agent's switch.
#pragma once

#include "common/settings/table.h"

namespace zv::settings::quota_agent {
// The values belong to the machine and are the same whichever user runs the console; remote_host
// and user_administration use Hive::CurrentUser for what differs by user.
inline constexpr Hive kHive = Hive::LocalMachine;
inline constexpr std::string_view kKey = ZV_SETTINGS_ROOT "\\Agents\\Quota Management";
inline constexpr std::string_view kTitle = "the quota notification agent (console)";
#define ZV_SETTINGS_FILE "common/settings/tables/quota_agent.inc"
#include "common/settings/declare_table.inc"
#undef ZV_SETTINGS_FILE
}  // namespace zv::settings::quota_agent
