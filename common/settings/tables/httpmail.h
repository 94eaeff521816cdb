// Services\HTTPMail: what the console keeps of the HTTPMail service.
#pragma once

#include "common/settings/table.h"

namespace zv::settings::httpmail {
inline constexpr Hive kHive = Hive::LocalMachine;
inline constexpr std::string_view kKey = ZV_SETTINGS_ROOT "\\Services\\HTTPMail";
inline constexpr std::string_view kTitle = "the HTTPMail service (console pages only)";
#define ZV_SETTINGS_FILE "common/settings/tables/httpmail.inc"
#include "common/settings/declare_table.inc"
#undef ZV_SETTINGS_FILE
}  // namespace zv::settings::httpmail
