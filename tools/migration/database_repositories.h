// The two database providers of the provider list, "SQL Server" (modSQLServer)
// and "MySQL" (modMySQL): whether a driver is installed, whether the
// configuration database is reachable and holds data, the properties flow
// over frmODBCLogon, and the creation of the database with its schema. Both
// reach their database through the data access layer; SQL Server's creation
// and schema through its own provider, MySQL only through the data source
// Zelvane-MySQL.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tools/migration/migration_tool.h"

namespace zv::migration {

inline constexpr char kSqlServerDriverFile[] = "SQLSRV32.dll";
inline constexpr char kSqlServerSchema[] = "ZVDB-SQLServer.sql";
inline constexpr char kMySqlSchema[] = "ZVDB-MySQL.sql";
inline constexpr char kSqlServerPatch[] = "ZVDB-CP-SQLServer.sql";
inline constexpr char kMySqlPatch[] = "ZVDB-CP-MySQL.sql";
inline constexpr char kMySqlDsn[] = "Zelvane-MySQL";
inline constexpr char kSqlServerDsn[] = "Zelvane-SQL Server";

namespace sqlserver {
int GetDriverStatus(MigrationTool& tool);
// 0 Blank, 1 Populated, 3 Not Intialized (an entry in the connectivity errors).
int GetMediaStatus(MigrationTool& tool);
void ShowProperties(MigrationTool& tool);
// 0 created, the statement's error, 10 when no connection could be opened.
int32_t CreateDatabase(MigrationTool& tool, const std::string& server, const std::string& catalog,
                       const std::string& user, const std::string& password, bool integrated,
                       const std::string& database);
// nullopt when no connection could be opened; else the most recent error of
// the run (0 none), or the script file's error.
std::optional<int32_t> CreateSchema(MigrationTool& tool, const std::string& server, const std::string& database,
                                    const std::string& user, const std::string& password, bool integrated,
                                    const std::string& scriptPath);
// 0 not created (or no schema connection), 1 created or kept with the schema
// step done, 2 kept with its data.
int InitializeRepository(MigrationTool& tool);
}  // namespace sqlserver

namespace mysql {
int GetDriverStatus(MigrationTool& tool);
int GetMediaStatus(MigrationTool& tool);
void ShowProperties(MigrationTool& tool);
int32_t CreateDatabase(MigrationTool& tool, const std::string& user, const std::string& password,
                       const std::string& database);
// On the configuration database: 10 when no connection or no script, else
// the error the last batch left.
int32_t CreateSchema(MigrationTool& tool, const std::string& user, const std::string& password,
                     const std::string& database, const std::string& scriptPath);
// An existing configuration database: the script's non-unique indexes it
// lacks are made (its tables and rows stay as they are).
void AddMissingIndexes(MigrationTool& tool, const std::string& user, const std::string& password,
                       const std::string& database, const std::string& scriptPath);
// 0 not created, 1 created or overwritten, 2 kept with its data (and given
// the indexes it lacked).
int InitializeRepository(MigrationTool& tool);
}  // namespace mysql

// A name as a delimited identifier: [name] with "]" doubled, `name` with "`"
// doubled.
std::string bracketedIdentifier(const std::string& name);
std::string backquotedIdentifier(const std::string& name);

}  // namespace zv::migration
