// modConfig of the list server extension: the list connector's values
// below SOFTWARE\Zelvane\Zelvane\connectors\LS of the administered server
// (its two log folders, their switches and the posting failure notices),
// read and written through the extensions' registry access. The number
// getters give 0 for a missing value and after any error; the setters
// ignore errors (beyond the registry access's own boxes).
#pragma once

#include <cstdint>
#include <string>

#include "admin/services/frame/service_settings.h"

namespace zv::console::ext {

inline constexpr char kListConnectorKey[] = "SOFTWARE\\Zelvane\\Zelvane\\connectors\\LS";

const ServiceSchema& listConnectorSchema();

class ListConnectorSettings {
 public:
  explicit ListConnectorSettings(const ServiceRegistry& registry) : settings_(registry, listConnectorSchema()) {}

  std::string GetLSActivityLogDirectory(const std::string& host) const;
  std::string GetLSDebugLogFileDirectory(const std::string& host) const;
  void SetLSActivityLogDirectory(const std::string& text, const std::string& host) const;
  void SetLSDebugLogFileDirectory(const std::string& text, const std::string& host) const;
  int32_t GetLSActivityLogEnabled(const std::string& host) const;
  int32_t GetLSDebugEnabled(const std::string& host) const;
  int32_t GetDeniedPostingNotificationStatus(const std::string& host) const;
  void SetLSActivityLogEnabled(int32_t value, const std::string& host) const;
  void SetLSDebugEnabled(int32_t value, const std::string& host) const;
  void SetDeniedPostingNotificationStatus(int32_t value, const std::string& host) const;

  const ServiceSettings& settings() const { return settings_; }

 private:
  int32_t number(const char* name, const std::string& host) const;
  void setNumber(const char* name, int32_t value, const std::string& host) const;

  ServiceSettings settings_;
};

}  // namespace zv::console::ext
