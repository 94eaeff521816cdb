// The list connector's settings view and store.
#include "admin/lists/list_settings.h"

#include "common/service_names.h"
#include "common/settings/tables/list_connector.h"

namespace zv::console::ext {

// Describes the list connector to the service frame as one table of registry values, and gives the
// logging page number access that keeps standard exceptions inside: a failed read gives 0, which a
// caller can't tell from a stored 0, and a failed write simply returns.
const ServiceSchema& listConnectorSchema() {
  namespace ls = settings::list_connector;
  // Built on the first call and kept until the program ends, because the extension's definition
  // stores this object's address and not a copy.
  static const ServiceSchema schema{zv::services::kListConnector,
                                    ZV_SETTINGS_ROOT "\\connectors\\LS",
                                    {
                                        SettingRow(ls::ActivityLogDirectory),
                                        SettingRow(ls::DebugLogFileDirectory),
                                        SettingRow(ls::ActivityLogEnabled),
                                        SettingRow(ls::DebugEnabled),
                                        SettingRow(ls::DeniedPostingNotificationStatus),
                                    },
                                    ZV_LOG_SETTINGS(ls)};
  return schema;
}

int32_t ListConnectorSettings::number(const settings::Setting& setting) const {
  try {
    return settings_.number(setting, host_);
  } catch (const std::exception&) {
    return 0;
  }
}

void ListConnectorSettings::setNumber(const settings::Setting& setting, int32_t value) const {
  try {
    settings_.setNumber(setting, value, host_);
  } catch (const std::exception&) {
    // Ignored, as the registry access has said what went wrong.
  }
}

}  // namespace zv::console::ext
