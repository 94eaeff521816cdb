// HKCU Administration\Hosts\<name>: a host the current user administers.
#pragma once

#include "common/settings/table.h"

namespace zv::settings::remote_host {
// The hosts are kept for each user, so a program sees those of the account it runs under, and
// under another account it finds a different list.
inline constexpr Hive kHive = Hive::CurrentUser;
inline constexpr std::string_view kKey = ZV_SETTINGS_ROOT "\\Administration\\Hosts\\*";
inline constexpr std::string_view kTitle = "a host the current user administers (* is its name)";
#define ZV_SETTINGS_FILE "common/settings/tables/remote_host.inc"
#include "common/settings/declare_table.inc"
#undef ZV_SETTINGS_FILE
}  // namespace zv::settings::remote_host
