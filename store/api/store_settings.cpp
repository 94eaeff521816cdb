// Registry values of the store.
#include "store/api/store_settings.h"

#include <algorithm>
#include <mutex>

#include "common/registry_access.h"
#include "platform/home.h"
#include "platform/paths.h"

namespace zv::store {
namespace {

constexpr const char* kMapiKey = ZV_ROOT_KEY "\\Services\\MAPI";
constexpr const char* kStoreProviderKey = ZV_ROOT_KEY "\\Providers\\Store";
constexpr const char* kConnectorKey = ZV_ROOT_KEY "\\CONNECTORS\\SF";

std::string readText(const char* key, const char* name) {
  char value[1024];
  return ReadRegistryString(key, name, value) ? std::string(value) : std::string();
}

uint32_t readNumber(const char* key, const char* name, uint32_t fallback) {
  uint32_t value = 0;
  return ReadRegistryDword(key, name, &value) ? value : fallback;
}

template <typename T, typename Read>
T once(std::once_flag& flag, T& slot, Read read) {
  std::call_once(flag, [&] { slot = read(); });
  return slot;
}

}  // namespace

StoreProcessSettings ReadProcessSettings() {
  StoreProcessSettings settings;
  settings.mailRoot = readText(kMapiKey, "Mail Root Directory");
  if (settings.mailRoot.empty()) settings.mailRoot = readText(ZV_ROOT_KEY, "Mail Root");
  if (settings.mailRoot.empty()) {
    std::string data = readText(ZV_ROOT_KEY, "Data Directory");
    settings.mailRoot = data.empty() ? zv::path::join(zv::home::homeDirectory(), "data\\POSTOFFICES")
                                     : data + "\\POSTOFFICES";
  }
  settings.mailRoot = zv::path::toNative(settings.mailRoot);
  settings.allowCustomPostofficePaths = readNumber(ZV_ROOT_KEY, "Allow Custom Postoffice Paths", 0);
  settings.badMailDirectory = readText(ZV_ROOT_KEY, "Bad Mail Directory");
  return settings;
}

int PublicFoldersEnabled() { return static_cast<int>(readNumber(ZV_ROOT_KEY, "Public Folders Enabled", 1)); }

std::string ApplicationDirectory() { return readText(ZV_ROOT_KEY, "Application Directory"); }

std::string ConfigurationDirectory() { return readText(ZV_ROOT_KEY, "Configuration Directory"); }

std::string XmlVersionSetting() {
  static std::once_flag flag;
  static std::string value;
  return once(flag, value, [] { return readText(kStoreProviderKey, "XML Version"); });
}

uint32_t QuotaEnumerationMode() {
  static std::once_flag flag;
  static uint32_t value;
  return once(flag, value, [] { return readNumber(kConnectorKey, "Quota Enumeration Mode", 0); });
}

uint32_t QuotaCalcTimeoutSeconds() {
  static std::once_flag flag;
  static uint32_t value;
  return once(flag, value, [] { return readNumber(kConnectorKey, "Quota Calc Timeout", 3600); });
}

uint32_t DisabledMailboxQuotaEnumerationMode() {
  static std::once_flag flag;
  static uint32_t value;
  return once(flag, value, [] { return readNumber(kConnectorKey, "Disabled Mailbox Quota Enumeration Mode", 0); });
}

uint32_t IndexCacheMegabytes() {
  static std::once_flag flag;
  static uint32_t value;
  return once(flag, value,
              [] { return std::min<uint32_t>(readNumber(kStoreProviderKey, "Index Cache Size", 128), 65536); });
}

}  // namespace zv::store
