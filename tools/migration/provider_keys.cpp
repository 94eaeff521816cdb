// The provider areas and the values the migration utility keeps in them.
#include "tools/migration/provider_keys.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "common/settings/tables/address_map_area.h"
#include "common/settings/tables/address_map_backend.h"
#include "common/settings/tables/authentication.h"
#include "common/settings/tables/providers.h"
#include "common/settings/tables/root.h"
#include "platform/loader.h"
#include "platform/registry.h"
#include "providers/interfaces/database/connection_texts.h"
#include "tools/common/tool_registry.h"

namespace zv::migration {
namespace {

using zv::reg::Hive;
using zv::settings::relocated;
// Every area holds the same values, and every backend's subkey: the address
// map's declarations read at the area (or backend) at hand.
namespace area = zv::settings::address_map_area;
namespace backend = zv::settings::address_map_backend;

struct AreaBackends {
  const char* area;      // below the root key
  const char* tab;       // the tab-delimited backend
  const char* database;  // the database backend, null when there is none
};

constexpr AreaBackends kBackends[] = {
    {kAddressMapArea, "ZVAIAMTD.DLL", "ZVAIAMDB.DLL"},
    {kAuthenticationArea, "ZVAIAUTD.DLL", "ZVAIAUDB.DLL"},
    {kListArea, "ZVAILSTD.DLL", "ZVAILSDB.DLL"},
    {kPostofficeArea, "ZVAIPOTD.DLL", "ZVAIPODB.DLL"},
    {kPopAccessArea, "ZVAIPSTD.DLL", "ZVAIPSDB.DLL"},
    {kSmtpArea, "ZVAISMTD.DLL", "ZVAISMDB.DLL"},
    {kPopRetrievalArea, "ZVAIPCTD.DLL", "ZVAIPCDB.DLL"},
    {kSystemArea, "ZVAISOTD.DLL", nullptr},
    {kDirectoryArea, "ZVAIDPTD.DLL", "ZVAIDPDB.DLL"},
    {kPostofficeAuthenticationArea, "ZVAIAUTD.DLL", "ZVAIAUDB.DLL"},
};

constexpr char kTabDelimited[] = "Tab Delimited";

std::string providerSubkey(std::string_view area, std::string_view provider) {
  return std::string(area) + "\\" + std::string(provider);
}

const AreaBackends* backendsOf(std::string_view area) {
  for (const AreaBackends& b : kBackends)
    if (strcasecmp(areaKey(b.area).c_str(), std::string(area).c_str()) == 0) return &b;
  return nullptr;
}

void wipe(std::string& text) {
  volatile char* p = text.data();
  for (size_t i = 0; i < text.size(); ++i) p[i] = 0;
  text.clear();
}

// A value of an area, or of a backend's subkey, as stored.
std::string storedAt(const zv::settings::Setting& model, std::string_view key) {
  const std::string at(key);
  return tools::readLocalString(relocated(model, at));
}

bool writeAt(const zv::settings::Setting& model, std::string_view key, std::string_view data) {
  return SetLocalMachineValue(key, model.name, data, model.kind == zv::settings::Kind::Number);
}

std::string passPhrase() {
  std::string configured = tools::readLocalString(zv::settings::providers::DatabasePasswordPassPhrase);
  return configured.empty() ? std::string(zv::odbc::kPasswordPassPhrase) : configured;
}

}  // namespace

const std::vector<std::string> kProviderAreas = {
    areaKey(kAddressMapArea), areaKey(kAuthenticationArea), areaKey(kListArea),
    areaKey(kPostofficeArea), areaKey(kPopAccessArea),      areaKey(kSmtpArea),
    areaKey(kPopRetrievalArea), areaKey(kSystemArea),       areaKey(kDirectoryArea),
};

std::string areaKey(std::string_view relative) { return std::string(kRootKey) + "\\" + std::string(relative); }

bool isTabProvider(std::string_view provider) { return provider.starts_with(kTabDelimited); }

std::string tabProviderName() {
  std::string current = GetCurrentProvider();
  if (isTabProvider(current)) return current;
  if (zv::reg::keyExists(Hive::LocalMachine, zv::settings::keyOf(backend::ProviderDLL, kTabDelimited)))
    return kTabDelimited;
  return kTabDelimitedFiles;
}

std::string providerKeyName(std::string_view rowName) {
  if (rowName == kTabDelimitedFiles) return tabProviderName();
  return std::string(rowName);
}

std::string GetCurrentProvider() { return tools::readLocalString(area::CurrentProvider); }
std::string GetUserName(std::string_view provider) { return tools::readLocalString(backend::UserName, provider); }
std::string GetDatabase(std::string_view provider) { return tools::readLocalString(backend::Database, provider); }
std::string GetHost(std::string_view provider) { return tools::readLocalString(backend::Host, provider); }
std::string GetDriver(std::string_view provider) { return tools::readLocalString(backend::Driver, provider); }
uint32_t GetTrustedConnection(std::string_view provider) {
  return tools::readLocalDWORD(backend::TrustedConnection, provider);
}

std::string GetPassword(std::string_view provider) {
  std::string stored = tools::readLocalString(backend::Password, provider);
  std::string plain;
  if (stored.empty() || !decryptPassword(stored, plain)) plain.clear();
  wipe(stored);
  return plain;
}

void LoadProviderSettings(ConnectionValues& values, std::string_view provider) {
  values.Driver = GetDriver(provider);
  values.Host = GetHost(provider);
  values.Username = GetUserName(provider);
  values.Password = GetPassword(provider);
  values.Database = GetDatabase(provider);
  values.TrustedConnection = static_cast<int32_t>(GetTrustedConnection(provider));
}

uint32_t GetAuthPolicyStatus() { return tools::readLocalDWORD(zv::settings::authentication::AuthPolicyStatus); }

void SetAuthPolicyStatus(int32_t status) {
  SetLocalMachineValue(zv::settings::keyOf(zv::settings::authentication::AuthPolicyStatus),
                       zv::settings::authentication::AuthPolicyStatus.name, std::to_string(status), true);
}

std::string GetApplicationDirectory() { return tools::readLocalString(zv::settings::root::ApplicationDirectory); }

bool SetLocalMachineValue(std::string_view key, std::string_view name, std::string_view data, bool dword) {
  if (!dword) return zv::reg::setString(Hive::LocalMachine, key, name, data);
  std::string text(data);
  char* end = nullptr;
  long long number = std::strtoll(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0') return false;
  return zv::reg::setDword(Hive::LocalMachine, key, name, static_cast<uint32_t>(number));
}

void WriteAreaSettings(std::string_view area, std::string_view provider, const ConnectionValues& values) {
  std::string key = providerSubkey(area, provider);
  writeAt(backend::DSN, key, std::string(kDsnPrefix) + std::string(provider));
  // UserName, in the letter case this tool has always given a new value
  // (names match without regard to case).
  SetLocalMachineValue(key, "Username", values.Username);
  std::string stored = values.Password.empty() ? std::string() : encryptPassword(values.Password);
  // A password that cannot be stored encrypted is not stored at all.
  if (values.Password.empty() || !stored.empty()) writeAt(backend::Password, key, stored);
  writeAt(backend::Database, key, values.Database);
  writeAt(backend::Driver, key, values.Driver);
  writeAt(backend::Host, key, values.Host);
  writeAt(backend::TrustedConnection, key, std::to_string(values.TrustedConnection));
  wipe(stored);
}

void WriteProviderSettings(std::string_view provider, const ConnectionValues& values) {
  for (const std::string& area : kProviderAreas) WriteAreaSettings(area, provider, values);
}

std::vector<std::string> SetCurrentProvider(std::string_view provider) {
  std::vector<std::string> kept;
  for (const std::string& area : kProviderAreas)
    if (!switchArea(area, provider)) kept.push_back(area);
  return kept;
}

std::string areaProvider(std::string_view areaName) { return storedAt(area::CurrentProvider, areaName); }

std::string backendFor(std::string_view areaName, std::string_view provider) {
  if (provider.empty()) return {};
  std::string configured = storedAt(backend::ProviderDLL, providerSubkey(areaName, provider));
  if (!configured.empty()) return configured;
  const AreaBackends* backends = backendsOf(areaName);
  if (backends == nullptr) return {};
  if (isTabProvider(provider)) return backends->tab;
  if ((provider == kSqlServer || provider == kMySql) && backends->database) return backends->database;
  return {};
}

bool switchArea(std::string_view areaName, std::string_view provider) {
  std::string library = backendFor(areaName, provider);
  if (library.empty()) return false;
  std::string subkey = providerSubkey(areaName, provider);
  if (storedAt(backend::ProviderDLL, subkey).empty()) writeAt(backend::ProviderDLL, subkey, library);
  writeAt(area::CurrentProvider, areaName, provider);
  return true;
}

void restoreArea(std::string_view areaName, std::string_view provider) {
  if (!switchArea(areaName, provider)) writeAt(area::CurrentProvider, areaName, provider);
}

namespace {

using CryptoCall = int (*)(char* passPhrase, char* input, char* output);

CryptoCall encryptCall() {
  static CryptoCall bound = [] {
    zv::loader::LibraryHandle library = zv::loader::load("ZVAISO.DLL");
    return library ? reinterpret_cast<CryptoCall>(zv::loader::symbol(library, "EncryptString")) : nullptr;
  }();
  return bound;
}

}  // namespace

std::string encryptPassword(const std::string& plain) {
  CryptoCall encrypt = encryptCall();
  if (encrypt == nullptr) return {};
  std::string phrase = passPhrase();
  std::string input = plain;
  // The library's results are at most 1024 characters.
  std::string output(2048, '\0');
  // 10: the text was only base64-encoded, which is no encryption.
  int result = encrypt(phrase.data(), input.data(), output.data());
  std::string stored = result == 1 ? std::string(output.c_str()) : std::string();
  wipe(phrase);
  wipe(input);
  wipe(output);
  return stored;
}

bool decryptPassword(const std::string& stored, std::string& plain) {
  return zv::odbc::DecryptWithSystemOptions(stored, plain);
}

}  // namespace zv::migration
