// Agents\MTA\Filters\MTAFILTER: the filter plug-in, its filter engine and the Bayesian filter.
#pragma once

#include "common/settings/table.h"

namespace zv::settings::mtafilter {
inline constexpr Hive kHive = Hive::LocalMachine;
inline constexpr std::string_view kKey = ZV_SETTINGS_ROOT "\\Agents\\MTA\\Filters\\MTAFILTER";
inline constexpr std::string_view kTitle = "the filter plug-in and the Bayesian filter";
#define ZV_SETTINGS_FILE "common/settings/tables/mtafilter.inc"
#include "common/settings/declare_table.inc"
#undef ZV_SETTINGS_FILE
}  // namespace zv::settings::mtafilter
