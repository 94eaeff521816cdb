// The settings the transfer agent's filter plug-in reads once, when it is
// loaded, all below SOFTWARE\Zelvane\Zelvane.
#pragma once

#include <cstdint>
#include <string>

#include "common/registry_access.h"

namespace zv::mtafilter {

constexpr const char* kFilterKey = ZV_ROOT_KEY "\\Agents\\MTA\\Filters\\MTAFILTER";
constexpr const char* kCountersKey = ZV_ROOT_KEY "\\Agents\\MTA\\Filters\\MTAFILTER\\Counters";
constexpr const char* kSmtpKey = ZV_ROOT_KEY "\\CONNECTORS\\SMTP";
constexpr const char* kLogMutexName = "ZVAVFLTDebugLog";

struct PluginSettings {
  std::string ActivityLogDirectory;
  uint32_t UpdateStatistics = 0;
  uint32_t DebugStatus = 0;        // script host diagnostics: 1 report log, 2 console
  uint32_t ScriptLiteralMode = 1;  // message values for the %...% tokens of scripts
  uint32_t UriMaxChecks = 0;       // `URI SBL Max Checks`
  std::string DnsServerList;       // `Local DNS Server List`
  uint32_t DebugLoggingLevel = 5;  // highest level of DNS library texts that reach the log
};

// The values above from the registry, defaults for missing ones.
PluginSettings ReadPluginSettingValues();

// `Activity Log Enabled` of the plug-in's key, read at every call; 0 when absent.
uint32_t GetActivityLogEnabled();

// A DWORD or string of HKLM, the default when missing.
uint32_t RegistryDword(const char* key, const char* name, uint32_t defaultValue = 0);
std::string RegistryString(const char* key, const char* name);

}  // namespace zv::mtafilter
