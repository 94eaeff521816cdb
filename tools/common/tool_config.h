// Where the suite's folders and settings are, as the tools read them: the
// root key SOFTWARE\<vendor>\<product> (both "Zelvane") and its folder
// values. The getters give the value as stored ("" when missing); the
// ...OrDefault forms fall back to the installation's own folders, where the
// suite keeps them when nothing was configured (the tab store's tables in
// config/, mail in data/, queues in queues/), for callers that would
// otherwise build a path on "".
#pragma once

#include <string>
#include <string_view>

namespace zv::tools {

std::string getVendorKeyName();   // "Zelvane"
std::string getProductKeyName();  // "Zelvane"
// "SOFTWARE\Zelvane\Zelvane"
std::string rootKey();
// rootKey() + "\" + subkey
std::string rootSubkey(std::string_view subkey);

std::string getConfigurationDirectory();  // Configuration Directory
std::string getApplicationDirectory();    // Application Directory
std::string getDataDirectory();           // Data Directory
std::string getMailRoot();                // Mail Root
std::string getConnectorRootDirectory();  // Connector Root Directory of Connectors

std::string configurationDirectoryOrDefault();  // else <home>/config
std::string applicationDirectoryOrDefault();    // else the running program's folder
std::string dataDirectoryOrDefault();           // else <home>/data
std::string mailRootOrDefault();                // else <data directory>/POSTOFFICES
std::string connectorRootDirectoryOrDefault();  // else <home>/queues
// The installation's log folder (<home>/logs).
std::string logDirectory();

// The computer's name as its NetBIOS name reads (the short host name in
// upper case); "" when it does not fit the 40 characters the tools allow.
std::string getLocalComputerName();
// An absolute path with each component as the file system stores it
// (looked up without regard to case); "" when a component does not exist.
std::string getLongPathName(std::string_view path);

// Processing Order of Agents\MTA\Filters and of
// Connectors\SMTP\Reverse DNS Blacklist (REG_SZ, errors ignored).
void setFilterProcessingOrder(std::string_view order);
void setRBLProcessingOrder(std::string_view order);
std::string filtersKey();
std::string dnsBlacklistKey();

}  // namespace zv::tools
