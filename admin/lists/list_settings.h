// modConfig of the list server extension: the view of the list connector's
// values below SOFTWARE\Zelvane\Zelvane\connectors\LS of the administered
// server (its two log folders, their switches and the posting failure
// notices), read and written through the extensions' registry access, and
// the store the list server's logging page binds its controls to. The
// store's numbers read 0 for a missing value and after any error, and its
// number writes ignore errors; its texts go through as they are.
#pragma once

#include <cstdint>
#include <string>

#include "admin/console/bound_page.h"
#include "admin/services/frame/service_settings.h"

namespace zv::console::ext {

const ServiceSchema& listConnectorSchema();

class ListConnectorSettings : public SettingStore {
 public:
  ListConnectorSettings(const ServiceRegistry& registry, std::string host)
      : settings_(registry, listConnectorSchema()), host_(std::move(host)) {}

  int32_t number(const settings::Setting& setting) const override;
  std::string text(const settings::Setting& setting) const override { return settings_.text(setting, host_); }
  void setNumber(const settings::Setting& setting, int32_t value) const override;
  void setText(const settings::Setting& setting, const std::string& value) const override {
    settings_.setText(setting, value, host_);
  }

  const ServiceSettings& settings() const { return settings_; }

 private:
  ServiceSettings settings_;
  std::string host_;
};

}  // namespace zv::console::ext
