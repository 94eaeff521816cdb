// Providers\Directory\Sinks\<protocol>: one directory sink.
#pragma once

#include "common/settings/table.h"

namespace zv::settings::directory_sink {
// Describes the settings of one sink, with its protocol as subkey.
inline constexpr Hive kHive = Hive::LocalMachine;
// One component longer than the key of directory_backend, so a sink's key does not match that
// table.
inline constexpr std::string_view kKey = ZV_SETTINGS_ROOT "\\Providers\\Directory\\Sinks\\*";
inline constexpr std::string_view kTitle = "one directory sink (* is its protocol)";
#define ZV_SETTINGS_FILE "common/settings/tables/directory_sink.inc"
#include "common/settings/declare_table.inc"
#undef ZV_SETTINGS_FILE
}  // namespace zv::settings::directory_sink
