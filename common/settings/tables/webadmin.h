// Services\WebAdmin: where the web administration site is installed.
#pragma once

#include "common/settings/table.h"

namespace zv::settings::webadmin {
inline constexpr Hive kHive = Hive::LocalMachine;
inline constexpr std::string_view kKey = ZV_SETTINGS_ROOT "\\Services\\WebAdmin";
inline constexpr std::string_view kTitle = "the web administration site (installer, diagnostic report)";
#define ZV_SETTINGS_FILE "common/settings/tables/webadmin.inc"
#include "common/settings/declare_table.inc"
#undef ZV_SETTINGS_FILE
}  // namespace zv::settings::webadmin
