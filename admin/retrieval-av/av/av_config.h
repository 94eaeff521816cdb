// The content filter plug-ins' settings as ZVAdminAV reads and writes them
// (modConfig), below SOFTWARE\Zelvane\Zelvane\Agents\MTA\Filters: the
// filters key itself (""), the filter plug-in's MTAFILTER and one subkey per
// antivirus preset (Type 1) with its Default subkey. Every accessor takes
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

namespace zv::console::ext {

inline constexpr char kFiltersKey[] = "SOFTWARE\\Zelvane\\Zelvane\\Agents\\MTA\\Filters";
inline constexpr char kMtaFilter[] = "MTAFILTER";

class FilterConfig {
 public:
  explicit FilterConfig(const ServiceRegistry& registry) : registry_(&registry) {}

  // The key of a subkey ("" the filters key itself).
  static std::string KeyOf(const std::string& subkey);

  int32_t number(const std::string& subkey, const std::string& name, const std::string& host) const;
  std::string text(const std::string& subkey, const std::string& name, const std::string& host) const;
  void setNumber(const std::string& subkey, const std::string& name, int32_t value, const std::string& host) const;
  void setText(const std::string& subkey, const std::string& name, const std::string& value,
               const std::string& host) const;

  // The plug-in switches of MTAFILTER.
  int32_t GetBayesianFilteringStatus(const std::string& host) const {
    return number(kMtaFilter, "Bayesian Filtering Status", host);
  }
  void SetBayesianFilteringStatus(int32_t value, const std::string& host) const {
    setNumber(kMtaFilter, "Bayesian Filtering Status", value, host);
  }
  int32_t GetAntivirusStatus(const std::string& host) const { return number(kMtaFilter, "Antivirus Status", host); }
  void SetAntivirusStatus(int32_t value, const std::string& host) const {
    setNumber(kMtaFilter, "Antivirus Status", value, host);
  }
  // The report log folders: the filter plug-in's and the antivirus plug-in's.
  std::string GetFilterActivityLogDirectory(const std::string& host) const {
    return text(kMtaFilter, "Activity Log Directory", host);
  }
  std::string GetAntivirusActivityLogDirectory(const std::string& host) const {
    return text("", "Activity Log Directory", host);
  }
  std::string GetKnownSpammerAddresses(const std::string& host) const {
    return text(kMtaFilter, "Known Spammer Addresses", host);
  }
  void SetKnownSpammerAddresses(const std::string& value, const std::string& host) const {
    setText(kMtaFilter, "Known Spammer Addresses", value, host);
  }
  std::string GetGoodMailAddresses(const std::string& host) const {
    return text(kMtaFilter, "Good Mail Addresses", host);
  }
  void SetGoodMailAddresses(const std::string& value, const std::string& host) const {
    setText(kMtaFilter, "Good Mail Addresses", value, host);
  }
  std::string GetScratchDirectory(const std::string& host) const {
    return text(kMtaFilter, "Antivirus Scratch Directory", host);
  }
  bool IsAntivirusPreset(const std::string& subkey, const std::string& host) const {
    return number(subkey, "Type", host) == 1;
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
