// Services\Administration: limits and logs of the remote administration service.
#pragma once

#include "common/settings/table.h"

namespace zv::settings::administration_service {
inline constexpr Hive kHive = Hive::LocalMachine;
inline constexpr std::string_view kKey = ZV_SETTINGS_ROOT "\\Services\\Administration";
inline constexpr std::string_view kTitle = "the remote administration service's limits and logs (zvradms)";
#define ZV_SETTINGS_FILE "common/settings/tables/administration_service.inc"
#include "common/settings/declare_table.inc"
#undef ZV_SETTINGS_FILE
}  // namespace zv::settings::administration_service
