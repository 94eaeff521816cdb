// Services\WebMail: where the web mail site is installed.
#pragma once

#include "common/settings/table.h"

namespace zv::settings::webmail {
inline constexpr Hive kHive = Hive::LocalMachine;
inline constexpr std::string_view kKey = ZV_SETTINGS_ROOT "\\Services\\WebMail";
inline constexpr std::string_view kTitle = "the web mail site (installer, diagnostic report, console)";
#define ZV_SETTINGS_FILE "common/settings/tables/webmail.inc"
#include "common/settings/declare_table.inc"
#undef ZV_SETTINGS_FILE
}  // namespace zv::settings::webmail
