// Reading the connection settings of a backend from the registry.
#include <strings.h>

#include <cstring>
#include <string>

#include "common/settings/tables/address_map_area.h"
#include "common/settings/tables/address_map_backend.h"
#include "common/settings/tables/providers.h"
#include "providers/odbc/engine/odbc_engine.h"

namespace zv::odbc {

namespace {

namespace providers = zv::settings::providers;
// Every front's area holds the same values, and each of its backends'
// subkeys: read at the area the engine serves.
namespace area = zv::settings::address_map_area;
namespace backend = zv::settings::address_map_backend;
using zv::settings::readNumber;
using zv::settings::readText;
using zv::settings::relocated;

void wipe(std::string& text) {
  // Written through a volatile pointer because plain stores to a text about to be cleared could be
  // optimized away, and clear() alone leaves the characters in the buffer.
  volatile char* p = text.data();
  for (size_t i = 0; i < text.size(); ++i) p[i] = 0;
  text.clear();
}

}  // namespace

// Gives a form fit for the log: "DSN=a;UID=u;PWD={x;y};" becomes "DSN=a;UID=u". The attributes
// kept are copied unchanged and in order; empty ones go.
std::string WithoutPassword(std::string_view connectionString) {
  std::string result;
  size_t i = 0;
  while (i < connectionString.size()) {
    // One attribute: up to a ';' outside braces.
    size_t start = i;
    int depth = 0;
    for (; i < connectionString.size(); ++i) {
      char c = connectionString[i];
      if (c == '{') {
        depth = 1;
      } else if (c == '}' && depth) {
        // A doubled brace inside braces stands for one literal '}', so both are passed and the
        // value goes on: in "PWD={a}};b};UID=u" the password ends at the last '}', not at the
        // first ';'.
        if (i + 1 < connectionString.size() && connectionString[i + 1] == '}') ++i;
        else depth = 0;
      } else if (c == ';' && !depth) {
        break;
      }
    }
    std::string_view part = connectionString.substr(start, i - start);
    // Without this step the next round would stop at the same ';' with an empty part, and the loop
    // would not end.
    if (i < connectionString.size()) ++i;  // the ';'
    size_t eq = part.find('=');
    std::string key(part.substr(0, eq == std::string_view::npos ? part.size() : eq));
    while (!key.empty() && key.front() == ' ') key.erase(key.begin());
    while (!key.empty() && key.back() == ' ') key.pop_back();
    // The key has lost its outer blanks by now and case is ignored, so " pwd =x" is dropped too,
    // as is a bare "PWD" without '='.
    if (strcasecmp(key.c_str(), "PWD") == 0 || strcasecmp(key.c_str(), "PASSWORD") == 0) continue;
    if (part.empty()) continue;
    if (!result.empty()) result += ';';
    result += part;
  }
  return result;
}

ConnectionSettings ReadConnectionSettings(std::string_view areaKey, const PasswordDecryptor& decrypt) {
  ConnectionSettings settings;
  settings.connectionMode = readNumber(providers::ConnectionMode);
  settings.poolingMode = readNumber(providers::ConnectionPoolingMode);
  const std::string areaPath = std::string(ZV_SETTINGS_ROOT) + "\\" + std::string(areaKey);
  settings.provider = readText(relocated(area::CurrentProvider, areaPath));
  // The connection string is still empty here, which Engine::Acquire answers with no connection.
  if (settings.provider.empty()) return settings;
  if (strcasecmp(settings.provider.c_str(), "MySQL") == 0) settings.dialect = Dialect::MySql;
  const std::string providerKey = areaPath + "\\" + settings.provider;
  auto text = [&](const zv::settings::Setting& setting) { return readText(relocated(setting, providerKey)); };
  auto number = [&](const zv::settings::Setting& setting) { return readNumber(relocated(setting, providerKey)); };

  std::string dataSource = text(backend::DataSource);
  if (!dataSource.empty()) {
    // A complete data source wins: the DSN, user name and password are not read, and decrypt is
    // not called.
    settings.connectionString = dataSource;
    return settings;
  }
  bool trusted = number(backend::TrustedConnection) != 0;
  std::string dsn = text(backend::DSN);
  if (trusted) {
    settings.connectionString = "DSN=" + QuoteConnectionValue(dsn);
    if (settings.dialect != Dialect::MySql) settings.connectionString += ";Trusted_Connection=yes";
  } else {
    settings.userName = text(backend::UserName);
    std::string stored = text(backend::Password);
    std::string password;
    // An empty stored password is used as an empty one without calling decrypt; a stored one with
    // no decryptor counts as unreadable.
    if (!stored.empty() && !(decrypt && decrypt(stored, password))) {
      // A password that cannot be read back: better no connection than one
      // made with the stored text as the password.
      wipe(stored);
      settings.connectionString.clear();
      settings.recoveryMode = number(backend::ConnectionRecoveryMode);
      return settings;
    }
    // From here on the string holds the password in plain text, so it must pass through
    // WithoutPassword before it is logged.
    settings.connectionString = "DSN=" + QuoteConnectionValue(dsn) + ";UID=" +
                                QuoteConnectionValue(settings.userName) + ";PWD=" + QuoteConnectionValue(password);
    wipe(password);
    wipe(stored);
  }
  settings.recoveryMode = number(backend::ConnectionRecoveryMode);
  return settings;
}

}  // namespace zv::odbc
