// Data sources and drivers: the registry keys and the driver manager's files.
#include "tools/migration/odbc_admin.h"

#include <odbcinst.h>
#include <sql.h>
#include <sqlext.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>

#include "platform/console/ui.h"
#include "platform/home.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "tools/common/tool_registry.h"
#include "tools/common/tool_shell.h"
#include "tools/common/tool_strings.h"
#include "tools/migration/ini_file.h"

namespace zv::migration {
namespace {

using zv::console::MsgButtons;
using zv::console::MsgIcon;
using zv::reg::Hive;

constexpr char kDataSourcesKey[] = "SOFTWARE\\ODBC\\ODBC.INI\\ODBC Data Sources";
constexpr char kMachineDriverList[] = "/etc/odbcinst.ini";
constexpr const char* kDriverFolders[] = {"/usr/lib/x86_64-linux-gnu/odbc", "/usr/lib/aarch64-linux-gnu/odbc",
                                          "/usr/lib/odbc", "/usr/lib/x86_64-linux-gnu", "/usr/lib64", "/usr/local/lib"};

struct KnownDriver {
  const char* name;
  const char* file;
  const char* description;
};
// Drivers Debian packages install, by the name their packages register.
constexpr KnownDriver kKnownDrivers[] = {
    {"MariaDB Unicode", "libmaodbc.so", "MariaDB Connector/ODBC(Unicode)"},
    {"SQLite3", "libsqlite3odbc.so", "SQLite3 ODBC Driver"},
    {"FreeTDS", "libtdsodbc.so", "FreeTDS Driver for SQL Server"},
};
constexpr char kMariaDbFile[] = "libmaodbc.so";
constexpr char kFreeTdsFile[] = "libtdsodbc.so";

std::string fileNameOf(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A driver library as the driver manager will load it: a path as given when
// it exists, a bare name from the machine's driver folders.
std::string installedLibrary(const std::string& value) {
  if (value.empty()) return {};
  if (value.find('/') != std::string::npos) return ::access(value.c_str(), R_OK) == 0 ? value : std::string();
  for (const char* folder : kDriverFolders) {
    std::string candidate = std::string(folder) + "/" + value;
    if (::access(candidate.c_str(), R_OK) == 0) return candidate;
  }
  return {};
}

std::string sectionFile(const IniSection& section) {
  const std::string* driver = section.get("Driver");
  return driver ? fileNameOf(*driver) : std::string();
}

bool listsFile(const IniFile& list, const std::string& file) {
  for (const IniSection& section : list.sections)
    if (sectionFile(section) == file) return true;
  return false;
}

bool listsNameHolding(const IniFile& list, const std::string& part) {
  for (const IniSection& section : list.sections)
    if (section.name.find(part) != std::string::npos) return true;
  return false;
}

const IniSection* sectionWithFile(const IniFile& list, const std::string& file) {
  for (const IniSection& section : list.sections)
    if (sectionFile(section) == file) return &section;
  return nullptr;
}

// of is a copy: adding a section may move the others.
void addAlias(IniFile& list, const std::string& name, IniSection of, const std::string& description) {
  IniSection& alias = list.section(name);
  alias.set("Description", description);
  alias.set("Driver", *of.get("Driver"));
  if (const std::string* setup = of.get("Setup")) alias.set("Setup", *setup);
}

// The installation's list with what the machine has and it lacks; true when
// something was added.
bool completeDriverList(IniFile& list) {
  bool changed = false;
  if (list.sections.empty()) {
    // A new list starts from the machine's own, with the library paths made
    // whole so nothing depends on where the driver manager looks.
    IniFile machine;
    if (IniFile::load(kMachineDriverList, machine)) {
      for (const IniSection& section : machine.sections) {
        const std::string* driver = section.get("Driver");
        std::string library = driver ? installedLibrary(*driver) : std::string();
        if (library.empty()) continue;
        IniSection copy = section;
        copy.set("Driver", library);
        if (const std::string* setup = section.get("Setup")) {
          std::string setupLibrary = installedLibrary(*setup);
          if (!setupLibrary.empty()) copy.set("Setup", setupLibrary);
        }
        list.sections.push_back(copy);
        changed = true;
      }
    }
  }
  for (const KnownDriver& known : kKnownDrivers) {
    std::string library = installedLibrary(known.file);
    if (library.empty() || listsFile(list, known.file) || list.find(known.name)) continue;
    IniSection& section = list.section(known.name);
    section.set("Description", known.description);
    section.set("Driver", library);
    changed = true;
  }
  if (const IniSection* mariaDb = sectionWithFile(list, kMariaDbFile); mariaDb && !listsNameHolding(list, "MySQL")) {
    addAlias(list, kMySqlDriverAlias, *mariaDb, "MariaDB Connector/ODBC for MySQL and MariaDB servers");
    changed = true;
  }
  if (const IniSection* freeTds = sectionWithFile(list, kFreeTdsFile);
      freeTds && !listsNameHolding(list, "SQL Server")) {
    addAlias(list, "SQL Server", *freeTds, "FreeTDS Driver for SQL Server");
    changed = true;
  }
  return changed;
}

// ODBCINST.INI holds one key per section of the list, nothing else.
void mirrorDriverKeys(const IniFile& list) {
  zv::reg::createKey(Hive::LocalMachine, kOdbcInstIniKey);
  for (const std::string& name : zv::reg::subkeys(Hive::LocalMachine, kOdbcInstIniKey))
    if (list.find(name) == nullptr) zv::reg::deleteKey(Hive::LocalMachine, std::string(kOdbcInstIniKey) + "\\" + name);
  for (const IniSection& section : list.sections) {
    if (!isPlainIniName(section.name)) continue;
    std::string key = std::string(kOdbcInstIniKey) + "\\" + section.name;
    zv::reg::createKey(Hive::LocalMachine, key);
    for (const zv::reg::NamedValue& value : zv::reg::values(Hive::LocalMachine, key))
      if (section.get(value.name) == nullptr) zv::reg::deleteValue(Hive::LocalMachine, key, value.name);
    for (const IniSection::Line& line : section.lines)
      if (!line.comment) zv::reg::setString(Hive::LocalMachine, key, line.key, line.value);
  }
}

// The driver manager keeps what it read of its ini files for a while; only
// a write through it makes it read them again. One value is written again
// as it stands, after the file was replaced whole.
void refreshDriverManager(const std::string& path, const std::string& section, const std::string& key,
                          const std::string& value) {
  SQLWritePrivateProfileString(section.c_str(), key.c_str(), value.c_str(), path.c_str());
}

void missingInformation(MigrationTool& tool, const char* text) {
  tool.ui().MsgBox(text, MsgButtons::Ok, MsgIcon::Warning, "Missing Information");
}

int unableToCreate(MigrationTool& tool) {
  tool.ui().MsgBox("Unable to create DSN", MsgButtons::Ok, MsgIcon::Error, "Error");
  return 0;
}

// VB's IsNumeric and CInt for the APILevel rule: a number, rounded half to
// even.
bool numberBelowTwo(const std::string& text) {
  std::string value = tools::trimmed(text);
  if (value.empty()) return false;
  char* end = nullptr;
  double number = std::strtod(value.c_str(), &end);
  if (end == nullptr || *end != '\0' || !std::isfinite(number)) return false;
  return std::nearbyint(number) < 2;
}

}  // namespace

std::string odbcIniPath() { return zv::path::join(zv::home::odbcSystemFolder(), "odbc.ini"); }
std::string odbcInstIniPath() { return zv::path::join(zv::home::odbcSystemFolder(), "odbcinst.ini"); }

void refreshDriverList() {
  IniFile list;
  if (!IniFile::load(odbcInstIniPath(), list)) return;
  if (completeDriverList(list) && list.save(odbcInstIniPath()) && !list.sections.empty()) {
    const IniSection& first = list.sections.front();
    for (const IniSection::Line& line : first.lines)
      if (!line.comment) {
        refreshDriverManager(zv::path::resolve(odbcInstIniPath()), first.name, line.key, line.value);
        break;
      }
  }
  mirrorDriverKeys(list);
}

int CreateDSN(MigrationTool& tool, const std::string& dsn, const std::string& server, const std::string& user,
              const std::string& password, const std::string& database, const std::string& description,
              const std::string& driverName, const std::string& driverFile, bool trustedConnection) {
  (void)password;  // every connection through the data source gives its own
  if (dsn.empty()) {
    missingInformation(tool, "Missing data source name");
    return 0;
  }
  if (description.empty()) {
    missingInformation(tool, "Missing data source description");
    return 0;
  }
  if (tools::trimmed(driverName).empty()) {
    missingInformation(tool, "Missing driver name");
    return 0;
  }
  // The name becomes a registry key and a section of the file.
  if (!isPlainIniName(dsn)) return unableToCreate(tool);
  std::string driverPath = zv::path::join(tools::getSystemFolder(), tools::trimmed(driverFile));
  if (tools::trimmed(driverFile).empty()) driverPath = tools::getSystemFolder() + "/";
  const char* trusted = trustedConnection ? "Yes" : "No";

  std::string key = std::string(kOdbcIniKey) + "\\" + dsn;
  bool written = zv::reg::createKey(Hive::LocalMachine, key) &&
                 zv::reg::setString(Hive::LocalMachine, key, "Description", description) &&
                 zv::reg::setString(Hive::LocalMachine, key, "Driver", driverPath) &&
                 zv::reg::setString(Hive::LocalMachine, key, "Database", database) &&
                 (user.empty() || zv::reg::setString(Hive::LocalMachine, key, "UID", user)) &&
                 (server.empty() || zv::reg::setString(Hive::LocalMachine, key, "Server", server)) &&
                 zv::reg::setString(Hive::LocalMachine, key, "Trusted_Connection", trusted);
  if (!written) return unableToCreate(tool);
  // The list of data sources: its outcome does not count.
  zv::reg::setString(Hive::LocalMachine, kDataSourcesKey, dsn, driverName);

  // The driver manager's own record: what it connects with.
  IniFile sources;
  if (!IniFile::load(odbcIniPath(), sources)) return unableToCreate(tool);
  IniSection& section = sources.section(dsn);
  section.set("Description", description);
  section.set("Driver", tools::trimmed(driverName));
  section.set("Database", database);
  if (!user.empty()) section.set("UID", user);
  if (!server.empty()) section.set("Server", server);
  section.set("Trusted_Connection", trusted);
  if (!sources.save(odbcIniPath())) return unableToCreate(tool);
  refreshDriverManager(zv::path::resolve(odbcIniPath()), dsn, "Description", description);

  // The Windows folder's profile, which nothing reads any more.
  IniFile profile;
  std::string profilePath = zv::path::join(tools::getWindowsFolder(), "ODBC.INI");
  if (IniFile::load(profilePath, profile)) {
    profile.section(dsn).set("Driver32", driverPath);
    profile.save(profilePath);
  }
  return 1;
}

int IsDriverInstalled(MigrationTool& tool, const std::string& provider) {
  refreshDriverList();
  if (!zv::reg::keyExists(Hive::LocalMachine, kOdbcInstIniKey)) {
    tool.ui().MsgBox("Cannot open key", MsgButtons::Ok, MsgIcon::None, kProgramTitle);
    return 0;
  }
  for (const std::string& name : zv::reg::subkeys(Hive::LocalMachine, kOdbcInstIniKey))
    if (name.find(provider) != std::string::npos) return 1;
  return 0;
}

std::optional<std::vector<InstalledDriver>> installedDrivers() {
  refreshDriverList();
  if (!zv::reg::keyExists(Hive::LocalMachine, kOdbcInstIniKey)) return std::nullopt;
  std::vector<InstalledDriver> drivers;
  for (const std::string& name : zv::reg::subkeys(Hive::LocalMachine, kOdbcInstIniKey)) {
    std::string key = std::string(kOdbcInstIniKey) + "\\" + name;
    if (numberBelowTwo(tools::readLocalString(key, "APILevel"))) continue;
    drivers.push_back({name, fileNameOf(tools::readLocalString(key, "Driver"))});
  }
  return drivers;
}

std::string driverFileOf(const std::string& driverName) {
  if (driverName.empty() || !isPlainIniName(driverName)) return {};
  refreshDriverList();
  return fileNameOf(tools::readLocalString(std::string(kOdbcInstIniKey) + "\\" + driverName, "Driver"));
}

std::vector<std::string> dataSourceNames() {
  std::vector<std::string> names;
  SQLHENV env = SQL_NULL_HENV;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) return names;
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  for (;;) {
    SQLCHAR name[1024] = {}, description[1024] = {};
    SQLSMALLINT nameLength = 0, descriptionLength = 0;
    SQLRETURN rc = SQLDataSources(env, SQL_FETCH_NEXT, name, sizeof name, &nameLength, description,
                                  sizeof description, &descriptionLength);
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) break;
    std::string text(reinterpret_cast<char*>(name), static_cast<size_t>(std::max<SQLSMALLINT>(nameLength, 0)));
    if (text.find_first_not_of(' ') != std::string::npos) names.push_back(text);
  }
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  return names;
}

}  // namespace zv::migration
