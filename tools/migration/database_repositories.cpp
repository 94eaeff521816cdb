// The SQL Server and MySQL configuration repositories.
#include "tools/migration/database_repositories.h"

#include "common/settings/tables/address_map_backend.h"
#include "platform/console/ui.h"
#include "platform/paths.h"
#include "tools/common/tool_registry.h"
#include "tools/migration/data_access.h"
#include "tools/migration/logon_dialog.h"
#include "tools/migration/odbc_admin.h"
#include "tools/migration/provider_keys.h"
#include "tools/migration/script_batches.h"

namespace zv::migration {
namespace {

using zv::console::MsgAnswer;
using zv::console::MsgButtons;
using zv::console::MsgIcon;

// The tool's test for a database that holds data; countedMedia judges the number.
constexpr char kCountQuery[] = "Select COUNT(*) As RecordCount From ADDRESS_MAP";
constexpr char kOverwriteQuestion[] =
    "Important: Database Already Exists. You can either configure this server to use the data in this database "
    "(clustered configuration) or overwrite the database with an empty configuration. Do you wish to overwrite the "
    "data in this database?";
constexpr char kConnectionError[] = "Database connection error occurred when attempting to create database: ";

std::string storedValue(const char* provider, const zv::settings::Setting& setting) {
  return tools::readLocalString(setting, provider);
}

std::string applicationScript(const char* file) { return zv::path::join(GetApplicationDirectory(), file); }

// The count query's verdict: more than two address map rows is Populated.
int countedMedia(DbConnection& connection) {
  // A failing query, for instance because the table does not exist yet, is treated as no rows and
  // so gives 0 (Blank) rather than an error. Two rows also give 0, three give 1.
  int64_t count = 0;
  DbError error;
  if (!connection.queryNumber(kCountQuery, count, error)) count = 0;
  return count > 2 ? 1 : 0;
}

std::string schemaConnectionError(const std::string& description) {
  return std::string(kConnectionError) + "[" + description +
         "]. Please check the ODBC DSN for connectivity and verify the specified connection details.";
}

// Used both for creating the database and for its schema; the two differ in the catalog they start
// in. With integrated security, the user and password are left out of the request even when the
// caller passes them.
ConnectionRequest sqlServerRequest(MigrationTool& tool, const std::string& server, const std::string& catalog,
                                   const std::string& user, const std::string& password, bool integrated) {
  ConnectionRequest request;
  request.provider = kSqlServerProvider;
  request.dataSource = server;
  request.initialCatalog = catalog;
  request.integratedSecurity = integrated;
  if (!integrated) {
    request.userId = user;
    request.password = password;
  }
  // The driver chosen in the properties wins; before any choice, the provider's own name serves as
  // the driver name.
  request.driver = tool.connection.Driver.empty() ? std::string(kSqlServer) : tool.connection.Driver;
  return request;
}

// Leaves provider empty, so the connection goes through the data source and its failures are
// numbered the ODBC way, which is how kErrorDatabaseExistsMySql can come back. The host is not a
// parameter, because the data source already names it. An empty database leaves the catalog out of
// the connection string.
ConnectionRequest mySqlRequest(const std::string& user, const std::string& password, const std::string& database) {
  ConnectionRequest request;
  request.dataSource = kMySqlDsn;
  request.userId = user;
  request.password = password;
  request.initialCatalog = database;
  return request;
}

// Shared first steps of the two properties flows: the lists, the data
// source entry selected (put first when the list lacks it); the driver
// whose name holds the provider's selected. False (after the box) when no
// driver holds it.
bool prepareProperties(MigrationTool& tool, frmODBCLogon& dialog, const char* provider) {
  zv::console::Control& sources = dialog.control("cboDSNList");
  // The data source name follows from the provider, so the list only shows it and cannot be
  // changed by hand.
  sources.setEnabled(false);
  std::string dsn = std::string(kDsnPrefix) + provider;
  int found = FindListIndexLike(sources, dsn);
  if (found >= 0) {
    sources.setListIndex(found);
  } else {
    // Inserted at the front so that index 0 is certain to be the new entry.
    frmODBCLogon::insertFirst(sources, dsn);
    sources.setListIndex(0);
  }
  zv::console::Control& drivers = dialog.control("cboDrivers");
  // Matched by a part of the name, since installed drivers may carry more in their names than the
  // provider's name alone.
  int driver = FindListIndexContaining(drivers, provider);
  // The caller returns on false without having shown the dialog, so the stored values and the data
  // source stay as they were.
  if (driver < 0) {
    tool.ui().MsgBox(std::string(provider) + " Drivers are not installed on this server", MsgButtons::Ok,
                     MsgIcon::None, kProgramTitle);
    return false;
  }
  drivers.setListIndex(driver);
  drivers.setEnabled(false);
  dialog.control("txtServer").setEnabled(true);
  return true;
}

std::string orDefault(const std::string& value, const char* fallback) { return value.empty() ? fallback : value; }

}  // namespace

// The closing bracket is the one character that could end the name early, so it is doubled: a]b
// becomes [a]]b]. A name typed by the user therefore stays one identifier inside CREATE DATABASE.
std::string bracketedIdentifier(const std::string& name) {
  std::string out = "[";
  for (char c : name) {
    out += c;
    if (c == ']') out += ']';
  }
  return out + "]";
}

// The same rule with MySQL's delimiter: a`b becomes `a``b`.
std::string backquotedIdentifier(const std::string& name) {
  std::string out = "`";
  for (char c : name) {
    out += c;
    if (c == '`') out += '`';
  }
  return out + "`";
}

// ---- SQL Server -------------------------------------------------------------

namespace sqlserver {

int GetDriverStatus(MigrationTool& tool) { return IsDriverInstalled(tool, kSqlServer); }

// Tests the stored configuration, not the values in tool.connection. It shows no box: each way of
// returning 3 leaves one entry in the connectivity errors, and a reachable database gives
// countedMedia's 0 or 1.
int GetMediaStatus(MigrationTool& tool) {
  std::string dsn = storedValue(kSqlServer, zv::settings::address_map_backend::DSN);
  std::string user = storedValue(kSqlServer, zv::settings::address_map_backend::UserName);
  if (dsn.empty()) {
    tool.addConnectivityError("SQL Server: ZV01 - DSN does not exist");
    return 3;
  }
  // The provider stays empty here, so even SQL Server is reached through its ODBC data source and
  // not through the request that sqlServerRequest makes.
  ConnectionRequest request;
  request.connectionString = "DSN=" + dsn;
  request.userId = user;
  request.password = GetPassword(kSqlServer);
  DbError error;
  std::unique_ptr<DbConnection> connection = tool.data().open(request, error);
  if (!connection) {
    // The password itself is never shown.
    tool.addConnectivityError("SQL Server (Get Media Status): " + std::to_string(error.number) + "-" +
                              error.description + ". Connect String = DSN=" + dsn + ";UID=" + user + ";PWD=");
    return 3;
  }
  return countedMedia(*connection);
}

void ShowProperties(MigrationTool& tool) {
  // A reference into the tool, not a copy: values changed there while the dialog is open are the
  // ones written and used for the data source below.
  ConnectionValues& values = tool.connection;
  frmODBCLogon dialog(tool);
  dialog.GetDSNsAndDrivers();
  dialog.control("txtUID").setText(orDefault(values.Username, "sa"));
  dialog.control("txtPWD").setText(values.Password);
  dialog.control("chkIS").setChecked(values.TrustedConnection != 0);
  dialog.control("txtServer").setEnabled(true);
  dialog.control("txtServer").setText(orDefault(values.Host, "localhost"));
  dialog.control("txtDatabase").setText(orDefault(values.Database, "Zelvane"));
  // Comes after the fields are filled and before the dialog is shown, so a missing driver ends the
  // flow with its message alone.
  if (!prepareProperties(tool, dialog, kSqlServer)) return;
  // Closed by its close box, the dialog counts as cancelled.
  values.Cancelled = true;
  tool.ui().ShowModal(dialog);
  if (values.Cancelled) return;
  // Reached only when Cancelled was cleared while the dialog was open. The provider settings are
  // stored first, then the data source is made from the same values.
  WriteProviderSettings(kSqlServer, values);
  CreateDSN(tool, std::string(kDsnPrefix) + values.Driver, values.Host, values.Username, values.Password,
            values.Database, kDataSourceDescription, values.Driver, kSqlServerDriverFile, values.TrustedConnection != 0);
}

// A refused connection has already been reported in a box when 10 comes back, while a failed
// statement is left to the caller to report. The statement's error numbers are negative as
// int32_t, so 10 cannot be mistaken for one of them.
int32_t CreateDatabase(MigrationTool& tool, const std::string& server, const std::string& catalog,
                       const std::string& user, const std::string& password, bool integrated,
                       const std::string& database) {
  DbError error;
  std::unique_ptr<DbConnection> connection =
      tool.data().open(sqlServerRequest(tool, server, catalog, user, password, integrated), error);
  if (!connection) {
    tool.ui().MsgBox(kConnectionError + error.description, MsgButtons::Ok, MsgIcon::Error,
                     "Database Connection Error");
    return 10;
  }
  if (connection->execute("CREATE DATABASE " + bracketedIdentifier(database), error)) return 0;
  return error.number;
}

// Keeps three outcomes apart: nullopt means nothing could be run, 0 means the script was read and
// no batch failed, and any other value is an error number that the caller shows.
std::optional<int32_t> CreateSchema(MigrationTool& tool, const std::string& server, const std::string& database,
                                    const std::string& user, const std::string& password, bool integrated,
                                    const std::string& scriptPath) {
  DbError error;
  std::unique_ptr<DbConnection> connection =
      tool.data().open(sqlServerRequest(tool, server, database, user, password, integrated), error);
  if (!connection) {
    tool.ui().MsgBox(schemaConnectionError(error.description), MsgButtons::Ok, MsgIcon::Error,
                     "Database Connection Error");
    return std::nullopt;
  }
  std::string text;
  int32_t fileError = 0;
  // The script is read only once the connection stands, so an unreachable server is reported
  // before a missing file.
  if (!ReadScript(scriptPath, text, fileError)) return fileError;
  // A failing batch shows nothing, and its error stays until a later one fails.
  int32_t lastError = 0;
  // A failure does not stop the run. If the second of three batches fails and the third succeeds,
  // the second's number is returned; if both fail, the third's is.
  for (const std::string& batch : ScriptBatches(text)) {
    DbError batchError;
    if (!connection->execute(batch, batchError)) lastError = batchError.number;
  }
  return lastError;
}

// Runs creation and schema as two separate connections, because the configuration database cannot
// be connected to until the first step has made it. An existing database goes on to the schema
// only after the user agrees.
int InitializeRepository(MigrationTool& tool) {
  const ConnectionValues values = tool.connection;
  bool integrated = values.TrustedConnection != 0;
  // The connection starts in master, which exists on every SQL Server, as the database to be made
  // may not exist yet.
  int32_t created = CreateDatabase(tool, values.Host, "master", values.Username, values.Password, integrated,
                                   values.Database);
  if (created == 0) {
    tool.ui().MsgBox("Status: Database Initialised Sucessfully", MsgButtons::Ok, MsgIcon::None, kProgramTitle);
  } else if (created == kErrorCommand) {
    if (tool.ui().MsgBox(kOverwriteQuestion, MsgButtons::YesNo, MsgIcon::Information,
                         "Overwite existing configuration") != MsgAnswer::Yes)
      return 2;
  } else {
    // Also reached with 10, so a failed connection shows its own box first and then this one.
    tool.ui().MsgBox("Error: Could Not Create Zelvane Database", MsgButtons::Ok, MsgIcon::None, kProgramTitle);
    return 0;
  }
  // Runs for a new database and for one the user agreed to overwrite. No statement here empties an
  // existing database: what becomes of its rows is decided by the script.
  std::optional<int32_t> schema = CreateSchema(tool, values.Host, values.Database, values.Username, values.Password,
                                               integrated, applicationScript(kSqlServerSchema));
  // Without a connection no schema was made: the initialisation failed.
  if (!schema) return 0;
  // A schema error is shown but does not change the result, so 1 means that the schema step was
  // carried out, not that each batch succeeded.
  if (*schema != 0)
    tool.ui().MsgBox("Error: Unable to Create Database schema. Error:" + std::to_string(*schema), MsgButtons::Ok,
                     MsgIcon::None, kProgramTitle);
  return 1;
}

}  // namespace sqlserver

// ---- MySQL ------------------------------------------------------------------

namespace mysql {

int GetDriverStatus(MigrationTool& tool) { return IsDriverInstalled(tool, kMySql); }

// The same check as for SQL Server, with the same results 0, 1 and 3, on the settings stored for
// MySQL.
int GetMediaStatus(MigrationTool& tool) {
  std::string dsn = storedValue(kMySql, zv::settings::address_map_backend::DSN);
  if (dsn.empty()) {
    tool.addConnectivityError("MySQL: ZV01 - DSN does not exist");
    return 3;
  }
  ConnectionRequest request;
  request.connectionString = "DSN=" + dsn;
  request.userId = storedValue(kMySql, zv::settings::address_map_backend::UserName);
  request.password = GetPassword(kMySql);
  DbError error;
  std::unique_ptr<DbConnection> connection = tool.data().open(request, error);
  if (!connection) {
    tool.addConnectivityError("MySQL (Get Media Status): " + std::to_string(error.number) + "-" + error.description +
                              ". Connect String = DSN=" + dsn);
    return 3;
  }
  return countedMedia(*connection);
}

void ShowProperties(MigrationTool& tool) {
  ConnectionValues& values = tool.connection;
  frmODBCLogon dialog(tool);
  dialog.GetDSNsAndDrivers();
  // No integrated security with MySQL.
  dialog.control("chkIS").setChecked(false);
  // Disabled as well as cleared, so that the box cannot be ticked again in the dialog.
  dialog.control("chkIS").setEnabled(false);
  dialog.control("txtUID").setText(orDefault(values.Username, "root"));
  dialog.control("txtPWD").setText(values.Password);
  dialog.control("txtServer").setEnabled(true);
  dialog.control("txtServer").setText(orDefault(values.Host, "localhost"));
  dialog.control("txtDatabase").setText(orDefault(values.Database, "Zelvane"));
  if (!prepareProperties(tool, dialog, kMySql)) return;
  // Set before the dialog opens, so that one closed without a decision leaves settings and data
  // source untouched.
  values.Cancelled = true;
  tool.ui().ShowModal(dialog);
  if (values.Cancelled) return;
  WriteProviderSettings(kMySql, values);
  // The data source gets the fixed name kMySqlDsn because mySqlRequest opens exactly that name.
  // Under another name, creation and schema would not find it.
  CreateDSN(tool, kMySqlDsn, values.Host, values.Username, values.Password, values.Database, kDataSourceDescription,
            values.Driver, values.DriverFile, values.TrustedConnection != 0);
}

// Unlike the SQL Server version, this one shows the statement's error itself, so the caller adds
// no box of its own for a failure.
int32_t CreateDatabase(MigrationTool& tool, const std::string& user, const std::string& password,
                       const std::string& database) {
  DbError error;
  // No catalog is given, because connecting to a database that does not exist yet would fail
  // before it could be created.
  std::unique_ptr<DbConnection> connection = tool.data().open(mySqlRequest(user, password, ""), error);
  if (!connection) {
    tool.ui().MsgBox(kConnectionError + error.description, MsgButtons::Ok, MsgIcon::Error,
                     "Database Connection Error");
    return 10;
  }
  if (connection->execute("CREATE DATABASE " + backquotedIdentifier(database), error)) return 0;
  // An existing database passes through here too, so the user sees this box before the overwrite
  // question.
  tool.ui().MsgBox("Database error occurred when attempting to create database: " + error.description,
                   MsgButtons::Ok, MsgIcon::Error, "Database Error");
  return error.number;
}

// A missing script and a failed connection both come back as 10. The file's own error number is
// not passed on, and only the connection failure has shown a box by then.
int32_t CreateSchema(MigrationTool& tool, const std::string& user, const std::string& password,
                     const std::string& database, const std::string& scriptPath) {
  DbError error;
  // On the configuration database, whatever database the data source names.
  std::unique_ptr<DbConnection> connection = tool.data().open(mySqlRequest(user, password, database), error);
  if (!connection) {
    tool.ui().MsgBox(schemaConnectionError(error.description), MsgButtons::Ok, MsgIcon::Error,
                     "Database Connection Error");
    return 10;
  }
  std::string text;
  int32_t fileError = 0;
  if (!ReadScript(scriptPath, text, fileError)) return 10;
  return RunScriptBatches(tool, *connection, ScriptBatches(text));
}

// Works quietly from start to end: without a connection or script it does nothing, and the
// caller's result is 2 either way.
void AddMissingIndexes(MigrationTool& tool, const std::string& user, const std::string& password,
                       const std::string& database, const std::string& scriptPath) {
  DbError error;
  std::unique_ptr<DbConnection> connection = tool.data().open(mySqlRequest(user, password, database), error);
  std::string text;
  int32_t fileError = 0;
  if (!connection || !ReadScript(scriptPath, text, fileError)) return;
  // An index the database has already fails as a duplicate name: passed over.
  for (const std::string& batch : ScriptBatches(text)) {
    // Matches the exact beginning of the batch, capitals included. CREATE TABLE, INSERT and CREATE
    // UNIQUE INDEX batches are passed over, so the existing rows are not touched.
    if (!batch.starts_with("CREATE INDEX ")) continue;
    DbError batchError;
    // The result is dropped on purpose: each batch stands alone, and a name that exists already
    // must not keep the later indexes from being made.
    connection->execute(batch, batchError);
  }
}

// The same course as for SQL Server, but told apart by MySQL's own "exists" number, and a kept
// database still gets its missing indexes.
int InitializeRepository(MigrationTool& tool) {
  const ConnectionValues values = tool.connection;
  int32_t created = CreateDatabase(tool, values.Username, values.Password, values.Database);
  if (created == 0) {
    tool.ui().MsgBox("Status: Database Initialised Sucessfully", MsgButtons::Ok, MsgIcon::Information, "Success");
  } else if (created == kErrorDatabaseExistsMySql) {
    if (tool.ui().MsgBox(kOverwriteQuestion, MsgButtons::YesNo, MsgIcon::Information,
                         "Overwite existing configuration") != MsgAnswer::Yes) {
      // Its data stays; the look-ups by name get the indexes of the schema.
      AddMissingIndexes(tool, values.Username, values.Password, values.Database, applicationScript(kMySqlSchema));
      return 2;
    }
  } else {
    // No box here: CreateDatabase has already shown one, for a refused connection as well as for a
    // failed statement.
    return 0;
  }
  int32_t schema = CreateSchema(tool, values.Username, values.Password, values.Database, applicationScript(kMySqlSchema));
  // The error is only reported; the result is 1 even so, as the database exists by now.
  if (schema != 0)
    tool.ui().MsgBox("Error: Unable to Create Database schema. Error:" + std::to_string(schema), MsgButtons::Ok,
                     MsgIcon::Error, "Error");
  return 1;
}

}  // namespace mysql

}  // namespace zv::migration
