// The filtering extension's shared routines.
#include "admin/filtering/filter_routines.h"

#include "common/registry_access.h"
#include "platform/registry.h"

namespace zv::filtering {

using zv::reg::Hive;

void RequestFilterReload() { zv::reg::setDword(Hive::LocalMachine, kMTAFilterKey, "Reload", 1); }

std::string GetConfigurationDirectory(const std::string& /*host*/) {
  return zv::reg::getString(Hive::LocalMachine, ZV_ROOT_KEY, "Configuration Directory").value_or("");
}

std::string StripSMTPAddress(std::string_view text) {
  if (text.find("[SMTP") == std::string_view::npos) return std::string(text);
  std::string_view rest = text.size() > 6 ? text.substr(6) : std::string_view{};
  if (!rest.empty() && rest.back() == ']') rest.remove_suffix(1);
  return std::string(rest);
}

void SelectListItem(zv::console::Control& list, std::string_view text) {
  for (int i = 0; i < list.listCount(); ++i) {
    if (list.item(i) == text) {
      list.setListIndex(i);
      return;
    }
  }
}

std::string GetXMLElementValue(std::string_view xml, std::string_view openingTag) {
  const size_t open = xml.find(openingTag);
  if (open == std::string_view::npos || openingTag.size() < 2) return {};
  const std::string closing = "</" + std::string(openingTag.substr(1));
  const size_t start = open + openingTag.size();
  const size_t close = xml.find(closing, start);
  if (close == std::string_view::npos) return {};
  return std::string(xml.substr(start, close - start));
}

}  // namespace zv::filtering
