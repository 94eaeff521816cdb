// The list connector's settings table and accessors.
#include "admin/lists/list_settings.h"

#include "common/service_names.h"

namespace zv::console::ext {

const ServiceSchema& listConnectorSchema() {
  static const ServiceSchema schema{zv::services::kListConnector,
                                    kListConnectorKey,
                                    {
                                        {.name = "Activity Log Directory", .kind = ValueKind::String},
                                        {.name = "Debug Log File Directory", .kind = ValueKind::String},
                                        {.name = "Activity Log Enabled", .kind = ValueKind::Dword},
                                        {.name = "Debug Enabled", .kind = ValueKind::Dword},
                                        {.name = "Denied Posting Notification Status", .kind = ValueKind::Dword},
                                    }};
  return schema;
}

int32_t ListConnectorSettings::number(const char* name, const std::string& host) const {
  try {
    return settings_.number(name, host);
  } catch (const std::exception&) {
    return 0;
  }
}

void ListConnectorSettings::setNumber(const char* name, int32_t value, const std::string& host) const {
  try {
    settings_.setNumber(name, value, host);
  } catch (const std::exception&) {
    // Ignored, as the registry access has said what went wrong.
  }
}

std::string ListConnectorSettings::GetLSActivityLogDirectory(const std::string& host) const {
  return settings_.text("Activity Log Directory", host);
}
std::string ListConnectorSettings::GetLSDebugLogFileDirectory(const std::string& host) const {
  return settings_.text("Debug Log File Directory", host);
}
void ListConnectorSettings::SetLSActivityLogDirectory(const std::string& text, const std::string& host) const {
  try {
    settings_.setText("Activity Log Directory", text, host);
  } catch (const std::exception&) {
  }
}
void ListConnectorSettings::SetLSDebugLogFileDirectory(const std::string& text, const std::string& host) const {
  try {
    settings_.setText("Debug Log File Directory", text, host);
  } catch (const std::exception&) {
  }
}
int32_t ListConnectorSettings::GetLSActivityLogEnabled(const std::string& host) const {
  return number("Activity Log Enabled", host);
}
int32_t ListConnectorSettings::GetLSDebugEnabled(const std::string& host) const { return number("Debug Enabled", host); }
int32_t ListConnectorSettings::GetDeniedPostingNotificationStatus(const std::string& host) const {
  return number("Denied Posting Notification Status", host);
}
void ListConnectorSettings::SetLSActivityLogEnabled(int32_t value, const std::string& host) const {
  setNumber("Activity Log Enabled", value, host);
}
void ListConnectorSettings::SetLSDebugEnabled(int32_t value, const std::string& host) const {
  setNumber("Debug Enabled", value, host);
}
void ListConnectorSettings::SetDeniedPostingNotificationStatus(int32_t value, const std::string& host) const {
  setNumber("Denied Posting Notification Status", value, host);
}

}  // namespace zv::console::ext
