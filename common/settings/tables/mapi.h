// Services\MAPI: the mail root the store library reads first.
#pragma once

#include "common/settings/table.h"

namespace zv::settings::mapi {
inline constexpr Hive kHive = Hive::LocalMachine;
inline constexpr std::string_view kKey = ZV_SETTINGS_ROOT "\\Services\\MAPI";
inline constexpr std::string_view kTitle = "the store library's own mail root";
#define ZV_SETTINGS_FILE "common/settings/tables/mapi.inc"
#include "common/settings/declare_table.inc"
#undef ZV_SETTINGS_FILE
}  // namespace zv::settings::mapi
