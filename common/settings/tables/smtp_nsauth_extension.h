// CONNECTORS\SMTP\Extensions\nsauth: the older AUTH form.
#pragma once

#include "common/settings/table.h"

namespace zv::settings::smtp_nsauth_extension {
inline constexpr Hive kHive = Hive::LocalMachine;
// Windows ignores case when it looks up key names, so the lower-case nsauth is only a spelling;
// the differing word is what keeps it apart from AUTH.
inline constexpr std::string_view kKey = ZV_SETTINGS_ROOT "\\CONNECTORS\\SMTP\\Extensions\\nsauth";
inline constexpr std::string_view kTitle = "the SMTP nsauth extension";
#define ZV_SETTINGS_FILE "common/settings/tables/smtp_nsauth_extension.inc"
#include "common/settings/declare_table.inc"
#undef ZV_SETTINGS_FILE
}  // namespace zv::settings::smtp_nsauth_extension
