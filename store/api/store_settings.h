// What the store reads from the registry (HKLM, SOFTWARE\Zelvane\Zelvane):
// the process settings read when the library starts, the values read on each
// use, and those read once per process.
#pragma once

#include <cstdint>
#include <string>

namespace zv::store {

struct StoreProcessSettings {
  std::string mailRoot;          // every store path starts here
  uint32_t allowCustomPostofficePaths = 0;
  std::string badMailDirectory;
};

// Reads them now: `Mail Root Directory` (Services\MAPI), else `Mail Root`,
// else `Data Directory` + "\POSTOFFICES"; with none of the three the
// installation's data/POSTOFFICES folder, so that no path ever starts at the
// file system's root.
StoreProcessSettings ReadProcessSettings();

// Read on every call.
int PublicFoldersEnabled();              // `Public Folders Enabled`, 1 when missing
std::string ApplicationDirectory();      // `Application Directory`
std::string ConfigurationDirectory();    // `Configuration Directory`

// Read once per process (the first reader wins).
std::string XmlVersionSetting();               // Providers\Store `XML Version`
uint32_t QuotaEnumerationMode();               // CONNECTORS\SF, 0
uint32_t QuotaCalcTimeoutSeconds();            // CONNECTORS\SF, 3600
uint32_t DisabledMailboxQuotaEnumerationMode();  // CONNECTORS\SF, 0
// Providers\Store `Index Cache Size`, megabytes, 128 when missing: what the
// process keeps of index files that no session holds (parsed documents,
// sorted views, message lists) stays within about this much; 0 keeps none.
uint32_t IndexCacheMegabytes();

}  // namespace zv::store
