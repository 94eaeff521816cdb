// Services\<service>: the listener, session and login brake values every
// protocol service's table includes (listener.inc), as the framework reads
// them at the key of the service it runs. The service's own table (imap.h,
// pop.h) lists them for the tools.
#pragma once

#include "common/settings/table.h"

namespace zv::settings::service_listener {
inline constexpr Hive kHive = Hive::LocalMachine;
inline constexpr std::string_view kKey = ZV_SETTINGS_ROOT "\\Services\\*";
inline constexpr std::string_view kTitle = "the listener of a protocol service (* is IMAP or POP)";
#define ZV_SETTINGS_FILE "common/settings/tables/listener.inc"
#include "common/settings/declare_table.inc"
#undef ZV_SETTINGS_FILE
}  // namespace zv::settings::service_listener
