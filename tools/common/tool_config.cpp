// Folder settings and the processing orders.
#include "tools/common/tool_config.h"

#include <unistd.h>

#include <climits>

#include "common/clock.h"
#include "common/settings/tables/connectors.h"
#include "common/settings/tables/content_filters.h"
#include "common/settings/tables/dns_blacklist.h"
#include "common/settings/tables/root.h"
#include "platform/home.h"
#include "platform/paths.h"
#include "tools/common/tool_registry.h"

namespace zv::tools {

namespace {

// GetComputerNameA's buffer of 41 characters.
constexpr size_t kComputerNameRoom = 41;

std::string orDefault(std::string value, std::string fallback) {
  return value.empty() ? fallback : zv::path::toNative(value);
}

std::string programFolder() {
  char self[PATH_MAX] = "";
  // readlink does not end its text with a zero, so one byte is held back for the one written at
  // self[n].
  ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  // Without a readable link the current directory stands in for the program's folder.
  if (n <= 0) return ".";
  self[n] = '\0';
  return zv::path::parent(self);
}

}  // namespace

std::string getVendorKeyName() { return "Zelvane"; }
std::string getProductKeyName() { return "Zelvane"; }
std::string rootKey() { return "SOFTWARE\\" + getVendorKeyName() + "\\" + getProductKeyName(); }
std::string rootSubkey(std::string_view subkey) { return rootKey() + "\\" + std::string(subkey); }

std::string getConfigurationDirectory() { return readLocalString(zv::settings::root::ConfigurationDirectory); }
std::string getApplicationDirectory() { return readLocalString(zv::settings::root::ApplicationDirectory); }
std::string getDataDirectory() { return readLocalString(zv::settings::root::DataDirectory); }
std::string getMailRoot() { return readLocalString(zv::settings::root::MailRoot); }
std::string getConnectorRootDirectory() {
  return readLocalString(zv::settings::connectors::ConnectorRootDirectory);
}

std::string configurationDirectoryOrDefault() {
  return orDefault(getConfigurationDirectory(), zv::path::join(zv::home::homeDirectory(), "config"));
}
std::string applicationDirectoryOrDefault() { return orDefault(getApplicationDirectory(), programFolder()); }
std::string dataDirectoryOrDefault() {
  return orDefault(getDataDirectory(), zv::path::join(zv::home::homeDirectory(), "data"));
}
std::string mailRootOrDefault() {
  // With Data Directory set to /srv/d and no Mail Root, this gives /srv/d/POSTOFFICES.
  return orDefault(getMailRoot(), zv::path::join(dataDirectoryOrDefault(), "POSTOFFICES"));
}
std::string connectorRootDirectoryOrDefault() {
  return orDefault(getConnectorRootDirectory(), zv::path::join(zv::home::homeDirectory(), "queues"));
}
std::string logDirectory() { return zv::home::logDirectory(); }

std::string getLocalComputerName() {
  char name[256] = "";
  GetLocalComputerName(name);
  std::string text(name);
  // The room counts the closing zero, so 40 characters pass and 41 give "" instead of a shortened
  // name.
  return text.size() < kComputerNameRoom ? text : std::string();
}

std::string getLongPathName(std::string_view path) {
  std::string native = zv::path::toNative(path);
  // A relative path is refused, not completed from the current directory.
  if (native.empty() || native.front() != '/') return {};
  std::string resolved = zv::path::resolve(native);
  if (!zv::path::exists(resolved)) return {};
  while (resolved.size() > 1 && resolved.back() == '/') resolved.pop_back();
  // The loop above drops trailing slashes but stops at one character, so "/" itself is kept.
  return resolved;
}

std::string filtersKey() { return rootSubkey("Agents\\MTA\\Filters"); }
std::string dnsBlacklistKey() { return rootSubkey("Connectors\\SMTP\\Reverse DNS Blacklist"); }

// An empty order is stored as a single blank, since setLocalValue replaces empty data.
void setFilterProcessingOrder(std::string_view order) {
  writeLocalValue(zv::settings::content_filters::ProcessingOrder, order);
}
void setRBLProcessingOrder(std::string_view order) { writeLocalValue(zv::settings::dns_blacklist::ProcessingOrder, order); }

}  // namespace zv::tools
