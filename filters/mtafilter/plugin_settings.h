// The settings the transfer agent's filter plug-in reads once, when it is
// loaded, all below SOFTWARE\Zelvane\Zelvane.
#pragma once

#include <cstdint>
#include <string>

#include "common/registry_access.h"
#include "common/settings/tables/mtafilter.h"

namespace zv::mtafilter {

constexpr const char* kFilterKey = ZV_ROOT_KEY "\\Agents\\MTA\\Filters\\MTAFILTER";
constexpr const char* kCountersKey = ZV_ROOT_KEY "\\Agents\\MTA\\Filters\\MTAFILTER\\Counters";
constexpr const char* kSmtpKey = ZV_ROOT_KEY "\\CONNECTORS\\SMTP";
constexpr const char* kLogMutexName = "ZVAVFLTDebugLog";

namespace filterKey = zv::settings::mtafilter;

// The plug-in's key (Debug Status: the script host's diagnostics, Script
// Literal Mode: message values for the %...% tokens of scripts, Debug
// Logging Level: the highest level of DNS library texts that reach the
// log), and what it reads of the other keys.
struct PluginSettings : filterKey::Values {
  uint32_t UpdateStatistics = 0;
  std::string DnsServerList;  // `Local DNS Server List`
};

// The values above from their declarations.
PluginSettings ReadPluginSettingValues();

// `Activity Log Enabled` of the plug-in's key, read at every call; 0 when absent.
uint32_t GetActivityLogEnabled();

}  // namespace zv::mtafilter
