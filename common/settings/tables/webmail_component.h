// Components\ZVMail: which files web pages may attach.
#pragma once

#include "common/settings/table.h"

namespace zv::settings::webmail_component {
inline constexpr Hive kHive = Hive::LocalMachine;
// The key lies under Components, not under Services\WebMail where webmail and webmail_options are,
// so a change of the site's path does not move this one.
inline constexpr std::string_view kKey = ZV_SETTINGS_ROOT "\\Components\\ZVMail";
inline constexpr std::string_view kTitle = "the web mail objects' attachment policy";
#define ZV_SETTINGS_FILE "common/settings/tables/webmail_component.inc"
#include "common/settings/declare_table.inc"
#undef ZV_SETTINGS_FILE
}  // namespace zv::settings::webmail_component
