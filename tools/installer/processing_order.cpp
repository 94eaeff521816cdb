// Processing orders from the subkeys present.
#include "tools/installer/processing_order.h"

#include <string>

#include "tools/common/tool_config.h"
#include "tools/common/tool_registry.h"

namespace zv::installer {

namespace {

constexpr size_t kMaxKeyName = 255;

std::string subkeyList(const std::string& key) {
  std::string list;
  for (const std::string& name : zv::tools::localSubkeys(key)) {
    if (name.size() > kMaxKeyName) continue;
    if (!list.empty()) list += ',';
    list += name;
  }
  return list;
}

}  // namespace

void RebuildFilterProcessingOrder() {
  zv::tools::setFilterProcessingOrder(subkeyList(zv::tools::filtersKey()));
}

void RebuildDNSBlacklistProcessingOrder() {
  zv::tools::setRBLProcessingOrder(subkeyList(zv::tools::dnsBlacklistKey()));
}

}  // namespace zv::installer
