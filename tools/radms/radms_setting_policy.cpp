// The keys and values SETTING requests may touch.
#include "tools/radms/radms_setting_policy.h"

#include <strings.h>

#include <vector>

#include "common/program_run.h"
#include "common/settings/tables/root.h"

namespace zv::radms {
namespace {

using zv::programs::IsLocalOnlySetting;

// Decides whether a remote request may read or write a registry value, by comparing the key
// component by component and then the value name, without regard to case. settingRefusal is the
// entry point; the helpers before it split the key and match its parts.
bool equalNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

bool endsWithNoCase(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && equalNoCase(text.substr(text.size() - suffix.size()), suffix);
}

// Splits at either slash and drops empty parts, so "\SOFTWARE//Zelvane\" gives SOFTWARE and
// Zelvane. The parts are views into key and must not outlive it.
std::vector<std::string_view> components(std::string_view key) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start <= key.size()) {
    size_t end = key.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = key.size();
    if (end > start) parts.push_back(key.substr(start, end - start));
    start = end + 1;
  }
  // The registry keeps one view: the 32-bit redirection names the same key.
  if (parts.size() >= 2 && equalNoCase(parts[0], "SOFTWARE") && equalNoCase(parts[1], "Wow6432Node"))
    parts.erase(parts.begin() + 1);
  return parts;
}

// Compares whole components, so a key "Zelvane2" does not pass for "Zelvane".
bool startsWith(const std::vector<std::string_view>& parts, std::initializer_list<std::string_view> prefix) {
  if (parts.size() < prefix.size()) return false;
  size_t i = 0;
  for (std::string_view expected : prefix)
    if (!equalNoCase(parts[i++], expected)) return false;
  return true;
}

bool decidesWhereCodeIsLoadedFrom(std::string_view valueName) {
  return equalNoCase(valueName, zv::settings::root::ApplicationDirectory.name) || endsWithNoCase(valueName, "DLL") ||
         endsWithNoCase(valueName, "Library");
}

}  // namespace

std::string settingRefusal(std::string_view key, std::string_view valueName, bool write) {
  std::vector<std::string_view> parts = components(key);
  if (!startsWith(parts, {"SOFTWARE", "Zelvane", "Zelvane"}))
    return "key outside HKLM\\SOFTWARE\\Zelvane\\Zelvane refused";
  // Holds for reads as well as writes, and for every key below this one.
  if (startsWith(parts, {"SOFTWARE", "Zelvane", "Zelvane", "Agents", "Remote Admin"}))
    return "the remote administration service's own settings are not reached remotely";
  // From here on only writes are refused; the same values can still be read.
  if (write && IsLocalOnlySetting(valueName)) return "the value is set only on the host itself";
  if (write && decidesWhereCodeIsLoadedFrom(valueName))
    return "the value decides where code is loaded from and is not set remotely";
  return {};
}

}  // namespace zv::radms
