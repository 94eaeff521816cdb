/*
 * Fills PluginSettings in two steps: one assignment to its base class takes over the values of the
 * plug-in's own key, then the two values kept under other keys follow.
 */
#include "filters/mtafilter/plugin_settings.h"

#include "common/settings/tables/root.h"
#include "common/settings/tables/smtp.h"

namespace zv::mtafilter {

uint32_t GetActivityLogEnabled() { return zv::settings::readNumber(filterKey::ActivityLogEnabled); }

PluginSettings ReadPluginSettingValues() {
  PluginSettings settings;
  static_cast<filterKey::Values&>(settings) = filterKey::load();
  settings.UpdateStatistics = zv::settings::readNumber(zv::settings::root::UpdateStatistics);
  settings.DnsServerList = zv::settings::readText(zv::settings::smtp::LocalDNSServerList);
  return settings;
}

}  // namespace zv::mtafilter
