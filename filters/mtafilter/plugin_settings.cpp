#include "filters/mtafilter/plugin_settings.h"

namespace zv::mtafilter {

uint32_t RegistryDword(const char* key, const char* name, uint32_t defaultValue) {
  uint32_t value = defaultValue;
  return ReadRegistryDword(key, name, &value) == 1 ? value : defaultValue;
}

std::string RegistryString(const char* key, const char* name) {
  char value[1024] = "";
  return ReadRegistryString(key, name, value) == 1 ? std::string(value) : std::string();
}

uint32_t GetActivityLogEnabled() { return RegistryDword(kFilterKey, "Activity Log Enabled", 0); }

PluginSettings ReadPluginSettingValues() {
  PluginSettings settings;
  settings.ActivityLogDirectory = RegistryString(kFilterKey, "Activity Log Directory");
  settings.UpdateStatistics = RegistryDword(ZV_ROOT_KEY, "Update Statistics", 0);
  settings.DebugStatus = RegistryDword(kFilterKey, "Debug Status", 0);
  settings.ScriptLiteralMode = RegistryDword(kFilterKey, "Script Literal Mode", 1);
  settings.UriMaxChecks = RegistryDword(kFilterKey, "URI SBL Max Checks", 0);
  settings.DnsServerList = RegistryString(kSmtpKey, "Local DNS Server List");
  settings.DebugLoggingLevel = RegistryDword(kFilterKey, "Debug Logging Level", 5);
  return settings;
}

}  // namespace zv::mtafilter
