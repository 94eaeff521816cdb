// The content filter settings of ZVAdminAV.
#include "admin/retrieval-av/av/av_config.h"

#include "admin/console/console_utilities.h"
#include "admin/services/frame/folder_listing.h"
#include "common/settings/reader.h"
#include "platform/paths.h"
#include "platform/registry.h"

namespace zv::console::ext {

// The setting's console default goes along with the registry call. The 0 returned here stands only
// for an exception, so a caller cannot tell a failed read from a stored 0.
int32_t FilterConfig::number(const std::string& subkey, const settings::Setting& setting,
                             const std::string& host) const {
  try {
    return registry_->GetDWORDValue(settings::keyOf(setting, subkey), std::string(setting.name),
                                    static_cast<int32_t>(setting.consoleDefaultNumber()), host);
  } catch (const std::exception&) {
    return 0;
  }
}

std::string FilterConfig::text(const std::string& subkey, const settings::Setting& setting,
                               const std::string& host) const {
  try {
    return registry_->GetStringValue(settings::keyOf(setting, subkey), std::string(setting.name), host,
                                     std::string(setting.consoleDefaultText()));
  } catch (const std::exception&) {
    return {};
  }
}

// The number is handed over as decimal text, so 1 goes out as "1". An exception ends here and
// nothing is returned, so a caller that must know whether the write took has to read the value
// again.
void FilterConfig::setNumber(const std::string& subkey, const settings::Setting& setting, int32_t value,
                             const std::string& host) const {
  try {
    registry_->SetDWORDValue(settings::keyOf(setting, subkey), std::string(setting.name), std::to_string(value), host);
  } catch (const std::exception&) {
  }
}

void FilterConfig::setText(const std::string& subkey, const settings::Setting& setting, const std::string& value,
                           const std::string& host) const {
  try {
    registry_->SetStringValue(settings::keyOf(setting, subkey), std::string(setting.name), value, host);
  } catch (const std::exception&) {
  }
}

// A failed enumeration looks the same to callers as a key without subkeys.
std::vector<std::string> FilterSubkeys() {
  try {
    return zv::reg::subkeys(zv::reg::Hive::LocalMachine, kFiltersKey);
  } catch (const std::exception&) {
    return {};
  }
}

// Subkeys A and B give "A,B": the comma goes in before each name except the first, so none trails.
// The empty host makes the write go to this machine, the one whose subkeys were just listed.
void RebuildFilterProcessingOrder(const FilterConfig& config) {
  std::string order;
  for (const std::string& name : FilterSubkeys()) {
    if (!order.empty()) order += ",";
    order += name;
  }
  config.setText({}, settings::content_filters::ProcessingOrder, order, "");
}

// False for a plain file as well as for a missing path.
bool FolderExists(const std::string& path) {
  if (path.empty()) return false;
  zv::path::DirEntry entry;
  return zv::path::stat(path, entry) && entry.isDirectory;
}

// Only 1 means deleted; a remote host, an unknown node name, an unlistable folder and an exception
// all give 0. The folder is read from the settings at each call, so a changed log folder takes
// effect at once.
int32_t DeleteFilterLogFile(const FilterConfig& config, const std::string& logNode, const std::string& fileName,
                            const std::string& host) {
  try {
    // A remote server's files are never looked for on this machine.
    if (IsRemoteHost(host)) return 0;
    std::string folder;
    if (logNode == "nodLogFilters") folder = config.GetFilterActivityLogDirectory(host);
    else if (logNode == "nodLogAV") folder = config.GetAntivirusActivityLogDirectory(host);
    else return 0;
    if (!IsListableFolder(folder)) return 0;
    std::string path;
    // The call requires the path argument, but its content is not used here.
    return DeleteFolderFile(folder, fileName, path);
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace zv::console::ext
