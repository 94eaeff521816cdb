// Services\WebMail\Options: options of the web mail pages.
#pragma once

#include "common/settings/table.h"

namespace zv::settings::webmail_options {
inline constexpr Hive kHive = Hive::LocalMachine;
// The path repeats webmail's key as text and adds \Options, without using webmail::kKey, so a
// rename of that key has to be made here too.
inline constexpr std::string_view kKey = ZV_SETTINGS_ROOT "\\Services\\WebMail\\Options";
inline constexpr std::string_view kTitle = "the web mail pages' options";
#define ZV_SETTINGS_FILE "common/settings/tables/webmail_options.inc"
#include "common/settings/declare_table.inc"
#undef ZV_SETTINGS_FILE
}  // namespace zv::settings::webmail_options
