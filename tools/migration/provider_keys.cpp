// The provider areas and the values the migration utility keeps in them.
#include "tools/migration/provider_keys.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/loader.h"
#include "platform/registry.h"
#include "providers/odbc/engine/odbc_engine.h"
#include "tools/common/tool_registry.h"

namespace zv::migration {
namespace {

using zv::reg::Hive;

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
constexpr char kAuthPolicyKey[] = "SOFTWARE\\Zelvane\\Zelvane\\providers\\authentication";
constexpr char kAuthPolicyValue[] = "Auth Policy Status";

std::string providerSubkey(std::string_view area, std::string_view provider) {
  return std::string(area) + "\\" + std::string(provider);
}

std::string addressMapSubkey(std::string_view provider) {
  return providerSubkey(areaKey(kAddressMapArea), provider);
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

std::string passPhrase() {
  std::string configured = tools::readLocalString(std::string(kRootKey) + "\\Providers",
                                                  zv::odbc::kPasswordPassPhraseSetting);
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
  if (zv::reg::keyExists(Hive::LocalMachine, addressMapSubkey(kTabDelimited))) return kTabDelimited;
  return kTabDelimitedFiles;
}

std::string providerKeyName(std::string_view rowName) {
  if (rowName == kTabDelimitedFiles) return tabProviderName();
  return std::string(rowName);
}

std::string GetCurrentProvider() { return tools::readLocalString(areaKey(kAddressMapArea), "Current Provider"); }
std::string GetUserName(std::string_view provider) { return tools::readLocalString(addressMapSubkey(provider), "UserName"); }
std::string GetDatabase(std::string_view provider) { return tools::readLocalString(addressMapSubkey(provider), "Database"); }
std::string GetHost(std::string_view provider) { return tools::readLocalString(addressMapSubkey(provider), "Host"); }
std::string GetDriver(std::string_view provider) { return tools::readLocalString(addressMapSubkey(provider), "Driver"); }
uint32_t GetTrustedConnection(std::string_view provider) {
  return tools::readLocalDWORD(addressMapSubkey(provider), "Trusted Connection");
}

std::string GetPassword(std::string_view provider) {
  std::string stored = tools::readLocalString(addressMapSubkey(provider), "Password");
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

uint32_t GetAuthPolicyStatus() { return tools::readLocalDWORD(kAuthPolicyKey, kAuthPolicyValue); }

void SetAuthPolicyStatus(int32_t status) {
  SetLocalMachineValue(kAuthPolicyKey, kAuthPolicyValue, std::to_string(status), true);
}

std::string GetApplicationDirectory() { return tools::readLocalString(kRootKey, "Application Directory"); }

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
  SetLocalMachineValue(key, "DSN", std::string(kDsnPrefix) + std::string(provider));
  SetLocalMachineValue(key, "Username", values.Username);
  std::string stored = values.Password.empty() ? std::string() : encryptPassword(values.Password);
  // A password that cannot be stored encrypted is not stored at all.
  if (values.Password.empty() || !stored.empty()) SetLocalMachineValue(key, "Password", stored);
  SetLocalMachineValue(key, "Database", values.Database);
  SetLocalMachineValue(key, "Driver", values.Driver);
  SetLocalMachineValue(key, "Host", values.Host);
  SetLocalMachineValue(key, "Trusted Connection", std::to_string(values.TrustedConnection), true);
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

std::string areaProvider(std::string_view area) { return tools::readLocalString(area, "Current Provider"); }

std::string backendFor(std::string_view area, std::string_view provider) {
  if (provider.empty()) return {};
  std::string configured = tools::readLocalString(providerSubkey(area, provider), "Provider DLL");
  if (!configured.empty()) return configured;
  const AreaBackends* backends = backendsOf(area);
  if (backends == nullptr) return {};
  if (isTabProvider(provider)) return backends->tab;
  if ((provider == kSqlServer || provider == kMySql) && backends->database) return backends->database;
  return {};
}

bool switchArea(std::string_view area, std::string_view provider) {
  std::string backend = backendFor(area, provider);
  if (backend.empty()) return false;
  std::string subkey = providerSubkey(area, provider);
  if (tools::readLocalString(subkey, "Provider DLL").empty()) SetLocalMachineValue(subkey, "Provider DLL", backend);
  SetLocalMachineValue(area, "Current Provider", provider);
  return true;
}

void restoreArea(std::string_view area, std::string_view provider) {
  if (!switchArea(area, provider)) SetLocalMachineValue(area, "Current Provider", provider);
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
