// Where the system's components find their configuration, as the migration
// utility reads and writes it, all under HKEY_LOCAL_MACHINE of this
// machine: the nine provider areas with their Current Provider and their
// per-provider subkeys, the application directory and the password policy
// switch. Readers never fail (a missing value is "" or 0); writers report
// nothing.
//
// A provider is given by its registry name: "SQL Server", "MySQL", or the
// subkey the installation keeps its tab-delimited backends under ("Tab
// Delimited", as zvsetup writes it, or "Tab Delimited Files"), which the
// list's row "Tab Delimited Files" stands for. An area is switched only to a
// provider that has a backend for it; its subkey gets that backend as
// Provider DLL when it names none. Providers\System has no database backend.
//
// The database password is stored as the ODBC store reads it: encrypted
// with EncryptString of ZVAISO under the store's pass phrase, never in clear.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/migration/migration_tool.h"

namespace zv::migration {

inline constexpr char kRootKey[] = "SOFTWARE\\Zelvane\\Zelvane";

// The nine areas, in the order they are always handled.
extern const std::vector<std::string> kProviderAreas;
// Below the root key.
inline constexpr char kAddressMapArea[] = "Providers\\Address Map";
inline constexpr char kAuthenticationArea[] = "Providers\\Authentication";
inline constexpr char kListArea[] = "Connectors\\LS\\Providers\\Configuration";
inline constexpr char kPostofficeArea[] = "Connectors\\SF\\Providers\\Configuration";
inline constexpr char kPopAccessArea[] = "Services\\POP\\Providers\\Configuration";
inline constexpr char kSmtpArea[] = "Connectors\\SMTP\\Providers\\Configuration";
inline constexpr char kPopRetrievalArea[] = "Connectors\\POP\\Providers\\Configuration";
inline constexpr char kSystemArea[] = "Providers\\System";
inline constexpr char kDirectoryArea[] = "Providers\\Directory";
// Switched with Providers\Authentication by the login copy.
inline constexpr char kPostofficeAuthenticationArea[] = "Connectors\\SF\\Providers\\Authentication";

// rootKey + "\" + relative.
std::string areaKey(std::string_view relative);

// The registry name a row of the list stands for.
std::string tabProviderName();
std::string providerKeyName(std::string_view rowName);
bool isTabProvider(std::string_view provider);

// modProvider readers (the subkey of area 1).
std::string GetCurrentProvider();
std::string GetUserName(std::string_view provider);
std::string GetPassword(std::string_view provider);  // decrypted; "" when it does not decrypt
std::string GetDatabase(std::string_view provider);
std::string GetHost(std::string_view provider);
std::string GetDriver(std::string_view provider);
uint32_t GetTrustedConnection(std::string_view provider);
// The six stored settings into values (DriverFile and Cancelled stay).
void LoadProviderSettings(ConnectionValues& values, std::string_view provider);

// modConfig.
uint32_t GetAuthPolicyStatus();
void SetAuthPolicyStatus(int32_t status);
std::string GetApplicationDirectory();
// Writes the value as REG_SZ (or REG_DWORD from decimal text), creating the
// key; true when written.
bool SetLocalMachineValue(std::string_view key, std::string_view name, std::string_view data, bool dword = false);

// modProvider writers.
void WriteAreaSettings(std::string_view area, std::string_view provider, const ConnectionValues& values);
void WriteProviderSettings(std::string_view provider, const ConnectionValues& values);
// Current Provider of each area that has a backend for the provider; the
// areas left as they were, by key.
std::vector<std::string> SetCurrentProvider(std::string_view provider);

// The backend an area loads for a provider: its subkey's Provider DLL, or
// the suite's backend for that kind of provider; "" when there is none.
std::string backendFor(std::string_view area, std::string_view provider);
// Current Provider of one area (a full key), read as stored.
std::string areaProvider(std::string_view area);
// Names the provider in the area, with its backend when the subkey has none;
// false (nothing written) when the provider has no backend for the area.
bool switchArea(std::string_view area, std::string_view provider);
// Writes the name back as it was, whatever the backends.
void restoreArea(std::string_view area, std::string_view provider);

// The password as stored and back.
std::string encryptPassword(const std::string& plain);
bool decryptPassword(const std::string& stored, std::string& plain);

}  // namespace zv::migration
