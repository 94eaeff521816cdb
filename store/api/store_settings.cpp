// Registry values of the store.
#include "store/api/store_settings.h"

#include <mutex>

#include "common/settings/reader.h"
#include "common/settings/tables/mapi.h"
#include "common/settings/tables/postoffice_connector.h"
#include "common/settings/tables/root.h"
#include "common/settings/tables/store_provider.h"
#include "platform/home.h"
#include "platform/paths.h"

namespace zv::store {
namespace {

namespace settings = zv::settings;

// Reads the store's settings and hands them out in two ways. ReadProcessSettings and the plain
// getters go to the settings reader on each call, so they see later changes. The quota, XML
// version and index cache getters go through `once`, which fills a function's static slot under
// its flag and then returns copies of it. Threads that arrive during the first read wait for it,
// and a changed value is not seen until the process starts again.
template <typename T, typename Read>
T once(std::once_flag& flag, T& slot, Read read) {
  // If the read throws, call_once leaves the flag unset and the next caller tries again.
  std::call_once(flag, [&] { slot = read(); });
  return slot;
}

}  // namespace

StoreProcessSettings ReadProcessSettings() {
  StoreProcessSettings result;
  result.mailRoot = settings::readText(settings::mapi::MailRootDirectory);
  // An empty value counts as missing, so each fallback is tried only while mailRoot is still
  // empty.
  if (result.mailRoot.empty()) result.mailRoot = settings::readText(settings::root::MailRoot);
  if (result.mailRoot.empty()) {
    std::string data = settings::readText(settings::root::DataDirectory);
    // A data directory of "D:\Data" gives "D:\Data\POSTOFFICES"; toNative below converts whichever
    // form was chosen.
    result.mailRoot = data.empty() ? zv::path::join(zv::home::homeDirectory(), "data\\POSTOFFICES")
                                   : data + "\\POSTOFFICES";
  }
  result.mailRoot = zv::path::toNative(result.mailRoot);
  result.allowCustomPostofficePaths = settings::readNumber(settings::root::AllowCustomPostofficePaths);
  result.badMailDirectory = settings::readText(settings::root::BadMailDirectory);
  return result;
}

int PublicFoldersEnabled() { return static_cast<int>(settings::readNumber(settings::root::PublicFoldersEnabled)); }

std::string ApplicationDirectory() { return settings::readText(settings::root::ApplicationDirectory); }

std::string ConfigurationDirectory() { return settings::readText(settings::root::ConfigurationDirectory); }

std::string XmlVersionSetting() {
  // Each setting needs its own flag and slot: with a shared flag the second setting's read would
  // never run.
  static std::once_flag flag;
  static std::string value;
  return once(flag, value, [] { return settings::readText(settings::store_provider::XMLVersion); });
}

uint32_t QuotaEnumerationMode() {
  static std::once_flag flag;
  static uint32_t value;
  return once(flag, value, [] { return settings::readNumber(settings::postoffice_connector::QuotaEnumerationMode); });
}

uint32_t QuotaCalcTimeoutSeconds() {
  static std::once_flag flag;
  static uint32_t value;
  return once(flag, value, [] { return settings::readNumber(settings::postoffice_connector::QuotaCalcTimeout); });
}

uint32_t DisabledMailboxQuotaEnumerationMode() {
  static std::once_flag flag;
  static uint32_t value;
  return once(flag, value,
              [] { return settings::readNumber(settings::postoffice_connector::DisabledMailboxQuotaEnumerationMode); });
}

uint32_t IndexCacheMegabytes() {
  static std::once_flag flag;
  static uint32_t value;
  return once(flag, value, [] { return settings::readNumber(settings::store_provider::IndexCacheSize); });
}

}  // namespace zv::store
