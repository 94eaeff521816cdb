// Services\IMAP: the IMAP service (zvimaps).
#pragma once

#include "common/service_names.h"
#include "common/settings/table.h"

namespace zv::settings::imap {
inline constexpr Hive kHive = Hive::LocalMachine;
// service_listener reaches this same key through Services\* with IMAP in place of the star, so the
// two headers must keep naming the same place.
inline constexpr std::string_view kKey = ZV_SETTINGS_ROOT "\\Services\\IMAP";
inline constexpr std::string_view kTitle = "the IMAP service (zvimaps)";
#define ZV_SETTINGS_FILE "common/settings/tables/imap.inc"
#include "common/settings/declare_table.inc"
#undef ZV_SETTINGS_FILE
}  // namespace zv::settings::imap
