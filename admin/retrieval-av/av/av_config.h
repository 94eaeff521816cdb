// The content filter plug-ins' settings as ZVAdminAV reads and writes them
// (modConfig), below SOFTWARE\Zelvane\Zelvane\Agents\MTA\Filters: the
// filters key itself, the filter plug-in's MTAFILTER and one subkey per
// antivirus preset (Type 1) with its Default subkey, each value one of the
// declared settings of those keys. Every accessor takes
// the server the sheet or node administers, so one sheet never edits two
// machines. DWORD getters give 0 and text getters "" for anything missing;
// setters swallow their errors (a refused remote write has shown its box).
//
// What only this machine can do (the registry's subkeys are not reached
// through the outside settings object): listing presets and rebuilding
// `Processing Order`, both over this machine's registry.
//
//   RebuildFilterProcessingOrder  every subkey of the filters key in the
//                                 registry's order, joined by ","
//   FolderExists                  an existing folder of this machine
//   DeleteFilterLogFile           nodLogFilters: MTAFILTER's log folder,
//                                 nodLogAV: the filters key's; a plain file
//                                 name inside it, read-only files too; 1
//                                 when deleted
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "admin/services/frame/service_registry.h"
#include "common/settings/tables/content_filter.h"
#include "common/settings/tables/content_filters.h"
#include "common/settings/tables/mtafilter.h"

namespace zv::console::ext {

inline constexpr char kFiltersKey[] = "SOFTWARE\\Zelvane\\Zelvane\\Agents\\MTA\\Filters";
inline constexpr char kMtaFilter[] = "MTAFILTER";

class FilterConfig {
 public:
  explicit FilterConfig(const ServiceRegistry& registry) : registry_(&registry) {}

  // A declared setting of the filters key, MTAFILTER or a filter (content_filter.h, where subkey names the
  // filter or preset: "*" of its key; ignored for the others).
  int32_t number(const std::string& subkey, const settings::Setting& setting, const std::string& host) const;
  std::string text(const std::string& subkey, const settings::Setting& setting, const std::string& host) const;
  void setNumber(const std::string& subkey, const settings::Setting& setting, int32_t value,
                 const std::string& host) const;
  void setText(const std::string& subkey, const settings::Setting& setting, const std::string& value,
               const std::string& host) const;

  // The plug-in switches of MTAFILTER.
  int32_t GetBayesianFilteringStatus(const std::string& host) const {
    return number({}, settings::mtafilter::BayesianFilteringStatus, host);
  }
  void SetBayesianFilteringStatus(int32_t value, const std::string& host) const {
    setNumber({}, settings::mtafilter::BayesianFilteringStatus, value, host);
  }
  int32_t GetAntivirusStatus(const std::string& host) const {
    return number({}, settings::mtafilter::AntivirusStatus, host);
  }
  void SetAntivirusStatus(int32_t value, const std::string& host) const {
    setNumber({}, settings::mtafilter::AntivirusStatus, value, host);
  }
  // The report log folders: the filter plug-in's and the antivirus plug-in's.
  std::string GetFilterActivityLogDirectory(const std::string& host) const {
    return text({}, settings::mtafilter::ActivityLogDirectory, host);
  }
  std::string GetAntivirusActivityLogDirectory(const std::string& host) const {
    return text({}, settings::content_filters::ActivityLogDirectory, host);
  }
  std::string GetKnownSpammerAddresses(const std::string& host) const {
    return text({}, settings::mtafilter::KnownSpammerAddresses, host);
  }
  void SetKnownSpammerAddresses(const std::string& value, const std::string& host) const {
    setText({}, settings::mtafilter::KnownSpammerAddresses, value, host);
  }
  std::string GetGoodMailAddresses(const std::string& host) const {
    return text({}, settings::mtafilter::GoodMailAddresses, host);
  }
  void SetGoodMailAddresses(const std::string& value, const std::string& host) const {
    setText({}, settings::mtafilter::GoodMailAddresses, value, host);
  }
  std::string GetScratchDirectory(const std::string& host) const {
    return text(kMtaFilter, settings::content_filter::AntivirusScratchDirectory, host);
  }
  bool IsAntivirusPreset(const std::string& subkey, const std::string& host) const {
    return number(subkey, settings::content_filter::Type, host) == 1;
  }

  const ServiceRegistry& registry() const { return *registry_; }

 private:
  const ServiceRegistry* registry_;
};

// The subkeys of the filters key of this machine, in the registry's order.
std::vector<std::string> FilterSubkeys();
void RebuildFilterProcessingOrder(const FilterConfig& config);
bool FolderExists(const std::string& path);
int32_t DeleteFilterLogFile(const FilterConfig& config, const std::string& logNode, const std::string& fileName,
                            const std::string& host);

}  // namespace zv::console::ext
