// The ODBC administration the utility needs: system data sources, the
// installed drivers, and their registry keys SOFTWARE\ODBC\ODBC.INI and
// SOFTWARE\ODBC\ODBCINST.INI, kept in step with the driver manager's
// odbc.ini and odbcinst.ini in the installation's ODBC folder (ODBCSYSINI,
// <home>/odbc when unset; /etc is only ever read).
//
// The installation's driver list starts from the drivers of this machine
// (/etc/odbcinst.ini and the known driver files): Debian's MariaDB driver
// is listed also as "MySQL ODBC Driver (MariaDB)", and "SQL Server" is
// listed only when an ODBC driver for it (FreeTDS) is installed. A data
// source's section keeps the values of its own beside those written here (a
// socket, a port); its Driver names the driver by its name, which the
// driver list resolves. No password is written into a data source.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/migration/migration_tool.h"

namespace zv::migration {

inline constexpr char kOdbcIniKey[] = "SOFTWARE\\ODBC\\ODBC.INI";
inline constexpr char kOdbcInstIniKey[] = "SOFTWARE\\ODBC\\ODBCINST.INI";
inline constexpr char kMySqlDriverAlias[] = "MySQL ODBC Driver (MariaDB)";

std::string odbcIniPath();      // <ODBC folder>/odbc.ini
std::string odbcInstIniPath();  // <ODBC folder>/odbcinst.ini

// Adds the machine's drivers the installation's list lacks, then mirrors the
// list into ODBCINST.INI.
void refreshDriverList();

// modODBC.CreateDSN: 1 written, 0 refused or failed (a box told why).
int CreateDSN(MigrationTool& tool, const std::string& dsn, const std::string& server, const std::string& user,
              const std::string& password, const std::string& database, const std::string& description,
              const std::string& driverName, const std::string& driverFile, bool trustedConnection);

// modODBC.IsDriverInstalled: 1 when an installed driver's name holds the
// provider name (case counts).
int IsDriverInstalled(MigrationTool& tool, const std::string& provider);

struct InstalledDriver {
  std::string name;
  std::string file;  // the library's file name
};
// The drivers of ODBCINST.INI in its order, without those whose APILevel is
// a number below 2; nullopt when the key cannot be opened.
std::optional<std::vector<InstalledDriver>> installedDrivers();
// The file name of a driver's library from its Driver value; "" when unknown.
std::string driverFileOf(const std::string& driverName);

// The data source names the driver manager lists (system and user).
std::vector<std::string> dataSourceNames();

}  // namespace zv::migration
