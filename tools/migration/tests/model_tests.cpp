// The migration utility's modules on their own, in this process: the batch
// format and the script runner, the data sources and drivers kept in step
// with the driver manager's files, the provider keys, the connection
// properties dialog and the SQL Server and MySQL roads over a scripted
// data access layer.
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/console/prompt_ui.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "providers/odbc/engine/odbc_engine.h"
#include "testsupport/dependencies.h"
#include "testsupport/files.h"
#include "tools/common/tool_registry.h"
#include "tools/common/tool_shell.h"
#include "tools/migration/database_repositories.h"
#include "tools/migration/ini_file.h"
#include "tools/migration/logon_dialog.h"
#include "tools/migration/migration_tool.h"
#include "tools/migration/odbc_admin.h"
#include "tools/migration/provider_keys.h"
#include "tools/migration/script_batches.h"
#include "tools/migration/tests/model_support.h"

namespace zv::migration {
namespace {

using migrationtest::FakeData;
using zv::Json;
using zv::reg::Hive;

// Suited to comparing values. Where a test must tell an absent value from an empty one, it asks
// zv::reg::getValue instead.
std::string reg(const std::string& key, const std::string& name) { return tools::readLocalString(key, name); }

struct Prompt {
  std::string title, text, icon, buttons, answer;
};

// Turns the recorded boxes into plain strings. The tests count on each take returning only the
// boxes shown since the one before, so a take also clears the way for the next step.
std::vector<Prompt> takePrompts(zv::console::ScriptedUi& ui) {
  std::vector<Prompt> out;
  for (const Json& p : ui.takePrompts()) {
    auto field = [&p](const char* name) {
      const Json* v = p.member(name);
      if (!v) return std::string();
      // Text is taken without its JSON quotes; a value of another kind is kept as its JSON form,
      // and a missing member becomes "".
      return v->kind == Json::Kind::String ? v->text : zv::writeJson(*v);
    };
    out.push_back({field("title"), field("text"), field("icon"), field("buttons"), field("answer")});
  }
  return out;
}

// Comparing the whole list checks the number and the order of the boxes along with their words.
std::vector<std::string> texts(const std::vector<Prompt>& prompts) {
  std::vector<std::string> out;
  for (const Prompt& p : prompts) out.push_back(p.text);
  return out;
}

// Each test starts with a reset registry, an unused scripted UI and an empty fake, so no test
// depends on the outcome of another.
class MigrationModel : public ::testing::Test {
 protected:
  void SetUp() override {
    migrationtest::resetInstallation();
    // The system options library, for the password as the store reads it.
    std::string link = migrationtest::applicationDirectory() + "/ZVAISO.so";
    // The reset does not remove this link, so it is made by the first test and found by the later
    // ones.
    if (!zv::path::exists(link)) ::symlink(ZV_APP_DIR "/ZVAISO.so", link.c_str());
  }
  // The UI and the fake stand before the tool because members are built in the order they are
  // declared and the tool is given both.
  zv::console::ScriptedUi ui;
  FakeData data;
  MigrationTool tool{ui, data};
};

// ---- the batch format -----------------------------------------------------------

TEST(ScriptBatchesFormat, LinesJoinUntilALineWithTheCapitalsGo) {
  struct Case {
    const char* script;
    std::vector<std::string> batches;
  };
  // In the first case the tab becomes the blank before B and the third line brings its own blank
  // before C. Lines without such a blank run together, as "SELECT 2" and "go" do in the third
  // case.
  const std::vector<Case> cases = {
      // Three lines, the middle one indented with a tab, joined with nothing between.
      {"CREATE TABLE T (A INT,\r\n\tB INT,\r\n C INT)\r\nGO\r\n", {"CREATE TABLE T (A INT, B INT, C INT)"}},
      // The last statement has no GO after it: never run.
      {"SELECT 1\nGO\nSELECT 2\n", {"SELECT 1"}},
      // A comment naming CATEGORY ends the batch and is dropped; "go" in small letters is text.
      {"SELECT 1\n-- the CATEGORY table\nSELECT 2\ngo\nGO\n", {"SELECT 1", "SELECT 2go"}},
      // Empty lines are skipped; a GO with nothing collected is an empty command.
      {"\n\nSELECT 1\n\nGO\nGO\n", {"SELECT 1", ""}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    EXPECT_EQ(ScriptBatches(c.script), c.batches);
  }
}

// Compares the shipped scripts with the store's own schema, so that a table added to one and
// forgotten in the other shows up as a wrong number of batches.
TEST(ScriptBatchesFormat, TheInstalledSchemasHoldNoGoInsideAStatement) {
  std::string store;
  ASSERT_TRUE(zv::path::readFile(ZV_SOURCE_DIR "/providers/odbc/schema/mysql.sql", store));
  // Each table of the store's schema is dropped and made again, each index made.
  size_t tables = 0, indexes = 0;
  // Each search resumes one character after the last hit, which ends the loop when no further hit
  // is found. "CREATE INDEX" does not occur inside "CREATE UNIQUE INDEX", so no index is counted
  // twice.
  for (size_t at = store.find("CREATE TABLE"); at != std::string::npos; at = store.find("CREATE TABLE", at + 1)) ++tables;
  for (const char* index : {"CREATE UNIQUE INDEX", "CREATE INDEX"})
    for (size_t at = store.find(index); at != std::string::npos; at = store.find(index, at + 1)) ++indexes;
  for (const char* script : {"ZVDB-MySQL.sql", "ZVDB-SQLServer.sql"}) {
    SCOPED_TRACE(script);
    std::string text;
    ASSERT_TRUE(zv::path::readFile(std::string(ZV_APP_DIR) + "/" + script, text));
    std::vector<std::string> batches = ScriptBatches(text);
    // A drop and a create for each table and one batch for each index: three tables and two
    // indexes would make 8. A column or comment holding the capitals GO would split a statement
    // and raise the number; a forgotten GO line would lower it.
    EXPECT_EQ(batches.size(), 2 * tables + indexes);
    for (const std::string& batch : batches) {
      EXPECT_FALSE(batch.empty());
      // Each batch goes out as one command, so no statement separator may be left in it.
      EXPECT_EQ(batch.find(';'), std::string::npos) << batch;
    }
    // Every column of the store's tables is there, under its name.
    for (const char* column : {"RedirectAddress", "DestinationAddress", "DigestSchedulingInterval",
                               "DownloadedMessagesFile", "DirectoryLocatorID", "AliasValue", "OptionValue"})
      EXPECT_NE(text.find(column), std::string::npos) << column;
  }
}

// ---- the script runner -------------------------------------------------------------

TEST_F(MigrationModel, TheScriptRunnerReportsOnlyTheLastBatch) {
  std::string script = migrationtest::home("patch.sql");
  testsupport::WriteBytes(script, "BAD ONE\r\nGO\r\nGOOD\r\nGO\r\n");
  // One ordinary failure, one that the runner passes over, and success for anything else.
  data.fail = [](const std::string& command) -> std::optional<DbError> {
    if (command == "BAD ONE") return DbError{kErrorCommand, "Syntax error"};
    if (command == "DROP OLD") return DbError{kErrorCommand, "Unknown table 'OLD'"};
    return std::nullopt;
  };
  tool.connection.Username = "patcher";
  tool.connection.Password = "pw";
  ScriptRun run = ExecuteScript(tool, kMySqlDsn, script);
  EXPECT_TRUE(run.ran());
  // BAD ONE failed, but GOOD ran after it with a cleared error, so only the box tells of the
  // failure.
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(texts(takePrompts(ui)),
            std::vector<std::string>{"Warning- Command: [BAD ONE] produced the Error: Syntax error"});
  // A data source name alone is the data source; the credentials are the working values.
  ASSERT_EQ(data.opened.size(), 1u);
  EXPECT_EQ(data.opened[0].dataSource, kMySqlDsn);
  EXPECT_EQ(data.opened[0].userId, "patcher");
  EXPECT_EQ(data.opened[0].password, "pw");

  // An unknown table passes silently, and its error is the result.
  testsupport::WriteBytes(script, "GOOD\r\nGO\r\nDROP OLD\r\nGO\r\n");
  run = ExecuteScript(tool, kMySqlDsn, script);
  EXPECT_TRUE(takePrompts(ui).empty());
  // Passed over means no box, not no error: DROP OLD is the last batch and its number is still in
  // the error returned.
  EXPECT_EQ(run.result, kErrorCommand);

  // Integrated security sends neither user nor password.
  tool.connection.TrustedConnection = 1;
  // Emptied so that the next request is again the first in the list.
  data.opened.clear();
  // The "=" makes this a connection string; the bare name used above went into the data source
  // instead.
  ExecuteScript(tool, "DSN=Zelvane-SQL Server", script);
  ASSERT_EQ(data.opened.size(), 1u);
  EXPECT_TRUE(data.opened[0].integratedSecurity);
  EXPECT_EQ(data.opened[0].userId, "");
  EXPECT_EQ(data.opened[0].password, "");
  EXPECT_EQ(odbcConnectionString(data.opened[0]), "DSN=Zelvane-SQL Server;Trusted_Connection=Yes");

  // A missing script: its error, nothing shown; no connection: 0 after the box.
  run = ExecuteScript(tool, kMySqlDsn, migrationtest::home("missing.sql"));
  EXPECT_FALSE(run.ran());
  EXPECT_NE(run.result, 0);
  EXPECT_TRUE(takePrompts(ui).empty());
  data.refuse = [](const ConnectionRequest&) { return DbError{kErrorFail, "Data source name not found"}; };
  run = ExecuteScript(tool, kMySqlDsn, script);
  EXPECT_FALSE(run.connected);
  // The script was never reached, so 0 here does not mean success; callers have to look at ran()
  // or connected.
  EXPECT_EQ(run.result, 0);
  auto prompts = takePrompts(ui);
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_EQ(prompts[0].text, "Database Connection Error: Data source name not found");
  EXPECT_EQ(prompts[0].title, "Database Connection Error");
  EXPECT_EQ(prompts[0].icon, "error");
}

TEST(ConnectionStrings, ValuesAreBracedWhereTheSyntaxNeedsIt) {
  ConnectionRequest request;
  // With a provider named, the data source is a server and the string uses DRIVER and SERVER; the
  // second request below has none and gets DSN.
  request.provider = kSqlServerProvider;
  request.driver = "SQL Server";
  request.dataSource = "db;host";
  request.initialCatalog = "master";
  request.userId = "sa";
  request.password = "p;w}d";
  // A semicolon would end the value early, so such values stand in braces, and a closing brace
  // inside them is doubled: p;w}d becomes {p;w}}d}.
  EXPECT_EQ(odbcConnectionString(request), "DRIVER=SQL Server;SERVER={db;host};DATABASE=master;UID=sa;PWD={p;w}}d}");
  ConnectionRequest odbc;
  odbc.dataSource = kMySqlDsn;
  odbc.initialCatalog = "Zelvane";
  odbc.userId = "root";
  // No password was set, and the PWD part is left out altogether rather than written empty.
  EXPECT_EQ(odbcConnectionString(odbc), "DSN=Zelvane-MySQL;DATABASE=Zelvane;UID=root");
}

// ---- ini files --------------------------------------------------------------------------

TEST(IniFiles, ValuesAreSetInPlaceAndTheRestIsKept) {
  // The sample mixes spacing, letter case, a comment and a second section, so that a loss in any
  // of them shows in the text written back.
  IniFile file = IniFile::parse("; kept\n[Zelvane-MySQL]\nSOCKET = /run/x.sock\nport=3307\n\n[Other]\nDriver=X\n");
  // The section is found although its letter case differs; a lookup that minded case would add a
  // second section.
  IniSection& dsn = file.section("zelvane-mysql");
  // Finds the line "port=3307", changes its value in place and keeps the key's own spelling.
  // Database has no line yet and is added at the end of the section, before the blank line.
  dsn.set("Port", "3308");
  dsn.set("Database", "Zelvane");
  ASSERT_NE(dsn.get("socket"), nullptr);
  EXPECT_EQ(*dsn.get("socket"), "/run/x.sock");
  EXPECT_EQ(file.text(),
            "; kept\n[Zelvane-MySQL]\nSOCKET = /run/x.sock\nport = 3308\nDatabase = Zelvane\n\n[Other]\nDriver = X\n");
  // These would break the section syntax or reach outside a single registry key: separators,
  // brackets, a line break, a leading blank and the empty name. A blank inside the name is
  // allowed, as the next check shows.
  for (const char* bad : {"", " a", "a\\b", "a/b", "[a]", "a=b", "a;b", "a\nb"}) EXPECT_FALSE(isPlainIniName(bad)) << bad;
  EXPECT_TRUE(isPlainIniName("Zelvane-SQL Server"));
}

// ---- data sources -----------------------------------------------------------------------

TEST_F(MigrationModel, CreateDsnChecksItsArgumentsInOrder) {
  struct Case {
    std::string dsn, description, driver, message;
  };
  // Each case fills in one argument more than the case before. The first lacks all three and still
  // gets a single message, for the name; the last shows that a driver name of blanks counts as
  // missing.
  const std::vector<Case> cases = {
      {"", "", "", "Missing data source name"},
      {"Zelvane-MySQL", "", "", "Missing data source description"},
      {"Zelvane-MySQL", "Zelvane Configuration Database", "   ", "Missing driver name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(CreateDSN(tool, c.dsn, "", "", "", "", c.description, c.driver, "", false), 0);
    auto prompts = takePrompts(ui);
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].text, c.message);
    EXPECT_EQ(prompts[0].title, "Missing Information");
    EXPECT_EQ(prompts[0].icon, "warning");
  }
  // The refused calls wrote nothing: the reset deleted the ODBC key and it has not come back.
  EXPECT_FALSE(zv::reg::keyExists(Hive::LocalMachine, kOdbcIniKey));
  // A name that would reach another key or section.
  EXPECT_EQ(CreateDSN(tool, "Zelvane\\Other", "", "", "", "", "d", "MySQL", "", false), 0);
  EXPECT_EQ(texts(takePrompts(ui)), std::vector<std::string>{"Unable to create DSN"});
}

// Covers the three places a data source is written to: the registry, the driver manager's file and
// the profile in the Windows folder. A section that already exists there is merged, not replaced.
TEST_F(MigrationModel, CreateDsnWritesTheKeysAndTheDriverManagersFile) {
  // A section of the data source's own: its socket stays.
  testsupport::WriteBytes(odbcIniPath(), "[Zelvane-MySQL]\nSOCKET=/run/mysqld/private.sock\nUID=old\n");
  // The driver name and file are given with blanks around them on purpose, and a password is
  // passed only to prove below that it is not stored.
  ASSERT_EQ(CreateDSN(tool, "Zelvane-MySQL", "", "", "secret-pw", "Zelvane", "Zelvane Configuration Database",
                      " MySQL ODBC Driver (MariaDB) ", " libmaodbc.so ", false),
            1);
  EXPECT_TRUE(takePrompts(ui).empty());
  const std::string key = std::string(kOdbcIniKey) + "\\Zelvane-MySQL";
  EXPECT_EQ(reg(key, "Description"), "Zelvane Configuration Database");
  // The file name is trimmed and put behind the system folder, whatever folder the driver manager
  // itself loads the library from.
  EXPECT_EQ(reg(key, "Driver"), tools::getSystemFolder() + "/libmaodbc.so");
  EXPECT_EQ(reg(key, "Database"), "Zelvane");
  EXPECT_EQ(reg(key, "Trusted_Connection"), "No");
  // No user and no server given: neither is written.
  EXPECT_FALSE(zv::reg::getValue(Hive::LocalMachine, key, "UID").has_value());
  EXPECT_FALSE(zv::reg::getValue(Hive::LocalMachine, key, "Server").has_value());
  // The list of data sources keeps the driver name as given.
  EXPECT_EQ(reg(std::string(kOdbcIniKey) + "\\ODBC Data Sources", "Zelvane-MySQL"), " MySQL ODBC Driver (MariaDB) ");

  IniFile sources;
  ASSERT_TRUE(IniFile::load(odbcIniPath(), sources));
  const IniSection* section = sources.find("Zelvane-MySQL");
  ASSERT_NE(section, nullptr);
  EXPECT_EQ(*section->get("SOCKET"), "/run/mysqld/private.sock");
  // Trimmed here, unlike in the list of data sources, because the driver manager looks the driver
  // up by this name.
  EXPECT_EQ(*section->get("Driver"), "MySQL ODBC Driver (MariaDB)");
  EXPECT_EQ(*section->get("Database"), "Zelvane");
  // No user was passed, so the old entry stays; an empty argument does not erase a value already
  // in the file.
  EXPECT_EQ(*section->get("UID"), "old");
  // get returns a null pointer for a missing key, which is why the values above may be
  // dereferenced only where the key must be there.
  EXPECT_EQ(section->get("Server"), nullptr);
  // No password reaches a data source.
  EXPECT_EQ(testsupport::ReadBytes(odbcIniPath()).find("secret-pw"), std::string::npos);
  EXPECT_EQ(zv::reg::exportRegText(Hive::LocalMachine, kOdbcIniKey).find("secret-pw"), std::string::npos);
  // The Windows folder's profile.
  IniFile profile;
  ASSERT_TRUE(IniFile::load(tools::getWindowsFolder() + "/ODBC.INI", profile));
  ASSERT_NE(profile.find("Zelvane-MySQL"), nullptr);
  EXPECT_EQ(*profile.find("Zelvane-MySQL")->get("Driver32"), tools::getSystemFolder() + "/libmaodbc.so");

  // Integrated security together with a user name: both are stored, the flag does not suppress
  // UID.
  ASSERT_EQ(CreateDSN(tool, "Zelvane-SQL Server", "db.example", "sa", "", "Zelvane", "d", "SQL Server", "", true), 1);
  const std::string sqlKey = std::string(kOdbcIniKey) + "\\Zelvane-SQL Server";
  EXPECT_EQ(reg(sqlKey, "UID"), "sa");
  EXPECT_EQ(reg(sqlKey, "Server"), "db.example");
  EXPECT_EQ(reg(sqlKey, "Trusted_Connection"), "Yes");
  // An empty driver file leaves the folder and its separator.
  EXPECT_EQ(reg(sqlKey, "Driver"), tools::getSystemFolder() + "/");
}

TEST_F(MigrationModel, ADataSourceThatCannotBeWrittenIsAFailure) {
  // The driver manager's file cannot be replaced: a folder stands in its place.
  zv::path::removeFile(odbcIniPath());
  // The folder holds an entry of its own, so it can neither be overwritten as a file nor be
  // removed as an empty folder.
  testsupport::MakeFolder(odbcIniPath() + "/blocked");
  EXPECT_EQ(CreateDSN(tool, "Zelvane-MySQL", "", "root", "", "Zelvane", "d", "MySQL", "", false), 0);
  auto prompts = takePrompts(ui);
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_EQ(prompts[0].text, "Unable to create DSN");
  EXPECT_EQ(prompts[0].title, "Error");
  EXPECT_EQ(prompts[0].icon, "error");
  // Cleared with its content, so that later tests find the path free for a file again.
  std::filesystem::remove_all(odbcIniPath());
}

TEST_F(MigrationModel, TheDriverListFollowsTheDriverManagersFile) {
  // One section for each way APILevel can look: absent, 2, 1, a fraction and no number. The driver
  // paths need not exist, as only their text is used.
  testsupport::WriteBytes(odbcInstIniPath(),
                          "[ODBC]\nTrace=No\n"
                          "[Zeta Driver]\nAPILevel=2\nDriver=/opt/zeta/lib/libzeta.so\n"
                          "[alpha driver]\nDriver=libalpha.so\n"
                          "[Old Driver]\nAPILevel=1\nDriver=/opt/old/libold.so\n"
                          "[Half Driver]\nAPILevel=1.5\nDriver=/opt/half/libhalf.so\n"
                          "[Odd Driver]\nAPILevel=abc\nDriver=/missing/libodd.so\n");
  auto drivers = installedDrivers();
  ASSERT_TRUE(drivers.has_value());
  auto file = [&](const std::string& name) -> std::string {
    for (const auto& d : *drivers)
      if (d.name == name) return d.file;
    // A marker of its own, because a listed driver may have an empty file name, as the ODBC
    // section has just below.
    return "<not listed>";
  };
  // No APILevel, one that is no number and one that rounds to 2 are listed; 1 is not.
  EXPECT_EQ(file("ODBC"), "");
  // The driver manager's own section has no Driver line and no APILevel, and is listed like a
  // driver with no file.
  EXPECT_EQ(file("Zeta Driver"), "libzeta.so");
  // A bare file name is kept as it is; for the paths of the others only the last part is returned.
  EXPECT_EQ(file("alpha driver"), "libalpha.so");
  EXPECT_EQ(file("Old Driver"), "<not listed>");
  EXPECT_EQ(file("Half Driver"), "libhalf.so");
  EXPECT_EQ(file("Odd Driver"), "libodd.so");
  // The registry mirrors the file: a section gone is a key gone.
  EXPECT_TRUE(zv::reg::keyExists(Hive::LocalMachine, std::string(kOdbcInstIniKey) + "\\Old Driver"));
  testsupport::WriteBytes(odbcInstIniPath(), "[Zeta Driver]\nDriver=/opt/zeta/lib/libzeta.so\n");
  refreshDriverList();
  // The list leaves out Old Driver for its level, yet its key existed until the section went, so
  // the mirror is not filtered like the list.
  EXPECT_FALSE(zv::reg::keyExists(Hive::LocalMachine, std::string(kOdbcInstIniKey) + "\\Old Driver"));
  EXPECT_EQ(driverFileOf("Zeta Driver"), "libzeta.so");
  // An unknown driver gives an empty name and no error.
  EXPECT_EQ(driverFileOf("No Such Driver"), "");
  // Names are found with their capitals.
  EXPECT_EQ(IsDriverInstalled(tool, "Zeta"), 1);
  EXPECT_EQ(IsDriverInstalled(tool, "zeta"), 0);
}

TEST_F(MigrationModel, TheInstallationListsTheMachinesDrivers) {
  bool mariaDb = ::access("/usr/lib/x86_64-linux-gnu/odbc/libmaodbc.so", R_OK) == 0;
  ZV_REQUIRE_DEPENDENCY(mariaDb, "the MariaDB ODBC driver (package odbc-mariadb)");
  // The reset removed odbcinst.ini, so the sections found below were put there by this call.
  refreshDriverList();
  IniFile list;
  ASSERT_TRUE(IniFile::load(odbcInstIniPath(), list));
  const IniSection* alias = list.find(kMySqlDriverAlias);
  ASSERT_NE(alias, nullptr);
  EXPECT_EQ(*alias->get("Driver"), "/usr/lib/x86_64-linux-gnu/odbc/libmaodbc.so");
  EXPECT_EQ(IsDriverInstalled(tool, "MySQL"), 1);
  EXPECT_EQ(IsDriverInstalled(tool, "mysql"), 0);
  // SQL Server is offered only with a driver that reaches it.
  bool freeTds = ::access("/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so", R_OK) == 0;
  // The expected value follows the machine: the test passes with FreeTDS installed and without it.
  EXPECT_EQ(IsDriverInstalled(tool, "SQL Server"), freeTds ? 1 : 0);
  // Nothing of /etc is written.
  EXPECT_EQ(zv::path::parent(odbcInstIniPath()), migrationtest::odbcFolder());
}

// ---- provider keys ------------------------------------------------------------------------

TEST_F(MigrationModel, ProviderSettingsGoToEveryAreaWithThePasswordAsTheStoreReadsIt) {
  tool.connection.Username = "root";
  // The semicolon and the brace are there to force quoting when the store builds its connection
  // string below.
  tool.connection.Password = "Se;cret}pw";
  tool.connection.Database = "Zelvane";
  tool.connection.Host = "localhost";
  tool.connection.Driver = "MySQL ODBC Driver (MariaDB)";
  tool.connection.TrustedConnection = 0;
  WriteProviderSettings(kMySql, tool.connection);
  // The entries of kProviderAreas are full keys and are used directly; the single area constants
  // are relative and need areaKey.
  for (const std::string& area : kProviderAreas) {
    SCOPED_TRACE(area);
    EXPECT_EQ(reg(area + "\\MySQL", "DSN"), "Zelvane-MySQL");
    EXPECT_EQ(reg(area + "\\MySQL", "UserName"), "root");
    EXPECT_EQ(reg(area + "\\MySQL", "Database"), "Zelvane");
    // A number, not text, so it is read with the DWORD reader.
    EXPECT_EQ(tools::readLocalDWORD(area + "\\MySQL", "Trusted Connection"), 0u);
    // Never in clear.
    EXPECT_NE(reg(area + "\\MySQL", "Password"), "");
    // Looks for the first part of the password only, enough to catch a stored value that is merely
    // quoted or cut.
    EXPECT_EQ(reg(area + "\\MySQL", "Password").find("Se;cret"), std::string::npos);
  }
  // The ODBC store's backends connect with the password itself.
  ASSERT_TRUE(zv::reg::setString(Hive::LocalMachine, areaKey(kAddressMapArea), "Current Provider", "MySQL"));
  auto settings = zv::odbc::ReadConnectionSettings(kAddressMapArea);
  // The whole way round: encrypted here, decrypted by the store and put in braces with the inner
  // brace doubled.
  EXPECT_EQ(settings.connectionString, "DSN=Zelvane-MySQL;UID=root;PWD={Se;cret}}pw}");
  ConnectionValues loaded;
  LoadProviderSettings(loaded, kMySql);
  EXPECT_EQ(loaded.Password, "Se;cret}pw");
  EXPECT_EQ(loaded.Driver, "MySQL ODBC Driver (MariaDB)");

  // An empty password is an empty value; integrated security is the number 1.
  tool.connection.Password.clear();
  tool.connection.TrustedConnection = 1;
  WriteProviderSettings(kMySql, tool.connection);
  // The value must exist although it is empty; the next line alone would also pass if it were
  // missing.
  EXPECT_TRUE(zv::reg::getValue(Hive::LocalMachine, areaKey(kSystemArea) + "\\MySQL", "Password").has_value());
  EXPECT_EQ(reg(areaKey(kSystemArea) + "\\MySQL", "Password"), "");
  EXPECT_EQ(tools::readLocalDWORD(areaKey(kDirectoryArea) + "\\MySQL", "Trusted Connection"), 1u);
  // The same object is loaded a second time, so an empty stored password has to replace the one
  // left from the first load.
  LoadProviderSettings(loaded, kMySql);
  EXPECT_EQ(loaded.Password, "");
  EXPECT_EQ(loaded.TrustedConnection, 1);
  // Nothing has written the switch since the reset, and a missing number reads as 0.
  EXPECT_EQ(GetAuthPolicyStatus(), 0u);
}

// Goes from the tab files to MySQL and back, then to an installation that uses the long name,
// watching which backend each area ends up with.
TEST_F(MigrationModel, AnAreaIsSwitchedOnlyToAProviderWithABackendForIt) {
  for (const std::string& area : kProviderAreas) {
    ASSERT_TRUE(zv::reg::setString(Hive::LocalMachine, area, "Current Provider", "Tab Delimited"));
    // A backend name that the suite would not choose by itself, so that a later overwrite can be
    // told from a value left alone.
    ASSERT_TRUE(zv::reg::setString(Hive::LocalMachine, area + "\\Tab Delimited", "Provider DLL", "OWN.DLL"));
  }
  EXPECT_EQ(tabProviderName(), "Tab Delimited");
  EXPECT_EQ(providerKeyName(kTabDelimitedFiles), "Tab Delimited");
  // An administrator's own backend for MySQL in one area is kept.
  ASSERT_TRUE(zv::reg::setString(Hive::LocalMachine, areaKey(kSmtpArea) + "\\MySQL", "Provider DLL", "MINE.DLL"));
  // The returned keys are the areas left unswitched. Providers\System has no database backend, so
  // it is the one entry and keeps "Tab Delimited".
  std::vector<std::string> kept = SetCurrentProvider(kMySql);
  EXPECT_EQ(kept, std::vector<std::string>{areaKey(kSystemArea)});
  EXPECT_EQ(reg(areaKey(kSystemArea), "Current Provider"), "Tab Delimited");
  EXPECT_EQ(reg(areaKey(kPostofficeArea), "Current Provider"), "MySQL");
  // The subkey named no backend, so switching filled one in. It depends on the area: the next area
  // gets a different one for the same provider.
  EXPECT_EQ(reg(areaKey(kPostofficeArea) + "\\MySQL", "Provider DLL"), "ZVAIPODB.DLL");
  EXPECT_EQ(reg(areaKey(kPopRetrievalArea) + "\\MySQL", "Provider DLL"), "ZVAIPCDB.DLL");
  EXPECT_EQ(reg(areaKey(kSmtpArea) + "\\MySQL", "Provider DLL"), "MINE.DLL");
  // Back to the tab files: every area, and their own backends stay.
  EXPECT_TRUE(SetCurrentProvider("Tab Delimited").empty());
  for (const std::string& area : kProviderAreas) {
    EXPECT_EQ(reg(area, "Current Provider"), "Tab Delimited");
    EXPECT_EQ(reg(area + "\\Tab Delimited", "Provider DLL"), "OWN.DLL");
  }
  // An installation without the short name stands for the long one.
  zv::reg::deleteKey(Hive::LocalMachine, areaKey(kAddressMapArea) + "\\Tab Delimited");
  ASSERT_TRUE(zv::reg::setString(Hive::LocalMachine, areaKey(kAddressMapArea), "Current Provider", "MySQL"));
  EXPECT_EQ(tabProviderName(), "Tab Delimited Files");
  // The long name is a provider like the short one, and its subkey, new here, gets the suite's tab
  // backend for this area.
  EXPECT_TRUE(switchArea(areaKey(kAddressMapArea), "Tab Delimited Files"));
  EXPECT_EQ(reg(areaKey(kAddressMapArea) + "\\Tab Delimited Files", "Provider DLL"), "ZVAIAMTD.DLL");
  // No backend is known for this provider in this area, so the switch is refused.
  EXPECT_FALSE(switchArea(areaKey(kAddressMapArea), "Oracle"));
  EXPECT_EQ(GetApplicationDirectory(), migrationtest::applicationDirectory());
}

// ---- the connection properties dialog --------------------------------------------------------

TEST(ListSearch, LikePatternsAndContainedTexts) {
  struct Case {
    const char* text;
    const char* pattern;
    bool match;
  };
  // The star stands for any run of characters, the question mark for one, # for one digit,
  // brackets for a set and [!...] for its complement. Case counts, and the whole text has to
  // match: the trailing 2 of the last case makes it fail.
  const std::vector<Case> cases = {
      {"Zelvane-SQL Server", "Zelvane-SQL Server", true}, {"Zelvane-SQL Server", "zelvane-sql server", false},
      {"Zelvane-MySQL", "Zelvane-*", true},               {"abc", "a?c", true},
      {"a1c", "a#c", true},                               {"abc", "a#c", false},
      {"abc", "a[a-c]c", true},                           {"abc", "a[!b]c", false},
      {"Zelvane-MySQL2", "Zelvane-MySQL", false},
  };
  for (const Case& c : cases) EXPECT_EQ(likeMatch(c.text, c.pattern), c.match) << c.text << " " << c.pattern;
}

// Uses the window's controls without showing it: fill the lists, set the fields, fire the buttons
// and look at the working values.
TEST_F(MigrationModel, TheDialogPairsEachDriverWithItsFile) {
  // Registry order is not the list's order.
  testsupport::WriteBytes(odbcInstIniPath(),
                          "[Charlie]\nDriver=/c/libcharlie.so\n[alpha]\nDriver=/a/libalpha.so\n"
                          "[Bravo]\nDriver=/b/libbravo.so\n[Old]\nAPILevel=1\nDriver=/o/libold.so\n");
  frmODBCLogon dialog(tool);
  // Called directly because the window is never opened here; the lists have to be filled before an
  // entry can be picked.
  dialog.GetDSNsAndDrivers();
  zv::console::Control& drivers = dialog.control("cboDrivers");
  std::vector<std::string> names;
  for (int i = 0; i < drivers.listCount(); ++i) names.push_back(drivers.item(i));
  // Compares without regard to case: alpha comes before Bravo here, whereas byte order would put
  // the capital first.
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end(),
                             [](const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; }));
  // Drivers of API level 1 are left out here too, as in the driver list.
  EXPECT_EQ(std::find(names.begin(), names.end(), "Old"), names.end());
  // "(None)" first and selected, which enables the server and the drivers.
  EXPECT_EQ(dialog.control("cboDSNList").item(0), "(None)");
  EXPECT_EQ(dialog.control("cboDSNList").listIndex(), 0);
  EXPECT_TRUE(dialog.control("txtServer").enabled());
  EXPECT_TRUE(dialog.control("cboDrivers").enabled());
  // Charlie is first in the file and sorted behind alpha and Bravo in the list, so pairing names
  // and files by position would give the wrong library below.
  drivers.setListIndex(drivers.findItem("Charlie"));
  dialog.control("txtUID").setText("admin");
  dialog.control("txtPWD").setText("pw");
  dialog.control("txtServer").setText("db1");
  dialog.control("txtDatabase").setText("Conf");
  // Integrated security takes the user name and password out of play.
  dialog.control("chkIS").setChecked(true);
  EXPECT_FALSE(dialog.control("txtUID").enabled());
  EXPECT_FALSE(dialog.control("txtPWD").enabled());
  dialog.control("chkIS").setChecked(false);
  EXPECT_TRUE(dialog.control("txtUID").enabled());
  // Set again after the check of switching it off, so that OK has integrated security to store.
  dialog.control("chkIS").setChecked(true);

  // Cancel leaves the values as they were.
  tool.connection.Username = "before";
  // Firing Cancel does not destroy the dialog object: its fields keep their text, and the OK fired
  // below still reads them.
  dialog.control("cmdCancel").fire(zv::console::ControlEvent::Click);
  EXPECT_TRUE(tool.connection.Cancelled);
  EXPECT_EQ(tool.connection.Username, "before");
  dialog.control("cmdOK").fire(zv::console::ControlEvent::Click);
  // OK has to take back the flag that Cancel set.
  EXPECT_FALSE(tool.connection.Cancelled);
  EXPECT_EQ(tool.connection.Username, "admin");
  // The field is disabled by integrated security, but its text is stored all the same.
  EXPECT_EQ(tool.connection.Password, "pw");
  EXPECT_EQ(tool.connection.Host, "db1");
  EXPECT_EQ(tool.connection.Database, "Conf");
  EXPECT_EQ(tool.connection.Driver, "Charlie");
  // Found through the driver's name, as the file name is not shown in any field set above.
  EXPECT_EQ(tool.connection.DriverFile, "libcharlie.so");
  EXPECT_EQ(tool.connection.TrustedConnection, 1);
  // A data source picked takes the server and the driver from it.
  frmODBCLogon::insertFirst(dialog.control("cboDSNList"), "Zelvane-MySQL");
  dialog.control("cboDSNList").setListIndex(0);
  EXPECT_FALSE(dialog.control("txtServer").enabled());
  EXPECT_FALSE(dialog.control("cboDrivers").enabled());
}

// ---- SQL Server over the scripted data access -----------------------------------------------

class SqlServerRoads : public MigrationModel {
 protected:
  void SetUp() override {
    // Comes first, because it resets the installation; the working values are set on top of it.
    MigrationModel::SetUp();
    tool.connection.Host = "db.example";
    tool.connection.Username = "sa";
    tool.connection.Password = "Sql-Secret1";
    tool.connection.Database = "Zelvane";
    tool.connection.Driver = "SQL Server";
  }
  // Counts with the same cutter the tool uses, so the expected number of commands follows the
  // script when its schema changes.
  size_t schemaBatches() {
    std::string text;
    zv::path::readFile(migrationtest::applicationDirectory() + "/ZVDB-SQLServer.sql", text);
    return ScriptBatches(text).size();
  }
};

TEST_F(SqlServerRoads, ANewDatabaseGetsItsSchema) {
  EXPECT_EQ(sqlserver::InitializeRepository(tool), 1);
  EXPECT_EQ(texts(takePrompts(ui)), std::vector<std::string>{"Status: Database Initialised Sucessfully"});
  // One connection to create the database and a second one for the schema, since the new database
  // cannot be named before it exists.
  ASSERT_EQ(data.opened.size(), 2u);
  // The server's own provider, on master, then on the new database.
  EXPECT_EQ(data.opened[0].provider, kSqlServerProvider);
  EXPECT_EQ(data.opened[0].dataSource, "db.example");
  EXPECT_EQ(data.opened[0].initialCatalog, "master");
  EXPECT_EQ(data.opened[0].userId, "sa");
  EXPECT_EQ(data.opened[0].password, "Sql-Secret1");
  EXPECT_EQ(data.opened[1].initialCatalog, "Zelvane");
  // CREATE DATABASE plus one command for each batch of the schema.
  ASSERT_EQ(data.commands.size(), 1 + schemaBatches());
  EXPECT_EQ(data.commands[0], "CREATE DATABASE [Zelvane]");
  // The schema opens with a drop, which is why an existing database is not touched without asking.
  EXPECT_NE(data.commands[1].find("DROP TABLE"), std::string::npos);
}

TEST_F(SqlServerRoads, AnExistingDatabaseIsKeptOrOverwrittenAsTheUserSays) {
  data.fail = [](const std::string& command) -> std::optional<DbError> {
    if (command.starts_with("CREATE DATABASE")) return DbError{kErrorCommand, "Database 'Zelvane' already exists."};
    return std::nullopt;
  };
  // Queued before the call, because the question is answered while InitializeRepository is still
  // running.
  ui.answer(Json::fromText("no"));
  // 2 tells that the user kept the database, apart from 1 for done and 0 for failed.
  EXPECT_EQ(sqlserver::InitializeRepository(tool), 2);
  auto prompts = takePrompts(ui);
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_EQ(prompts[0].title, "Overwite existing configuration");
  EXPECT_EQ(prompts[0].buttons, "yesno");
  EXPECT_TRUE(prompts[0].text.starts_with("Important: Database Already Exists."));
  // Only the attempt to create it was made; no batch of the schema ran.
  EXPECT_EQ(data.commands.size(), 1u);

  ui.answer(Json::fromText("yes"));
  data.commands.clear();
  EXPECT_EQ(sqlserver::InitializeRepository(tool), 1);
  prompts = takePrompts(ui);
  // The schema runs on the existing database; no "initialised" status.
  ASSERT_EQ(prompts.size(), 1u);
  // Creation is tried again and fails as before, then the full schema runs after the yes.
  EXPECT_EQ(data.commands.size(), 1 + schemaBatches());
}

TEST_F(SqlServerRoads, FailuresOfCreationAndSchema) {
  // A statement that fails otherwise: no schema step.
  data.fail = [](const std::string& command) -> std::optional<DbError> {
    // Neither the number nor the text is that of an existing database, so no question is asked and
    // the result is 0.
    if (command.starts_with("CREATE DATABASE")) return DbError{kErrorFail, "CREATE DATABASE permission denied"};
    return std::nullopt;
  };
  EXPECT_EQ(sqlserver::InitializeRepository(tool), 0);
  EXPECT_EQ(texts(takePrompts(ui)), std::vector<std::string>{"Error: Could Not Create Zelvane Database"});
  EXPECT_EQ(data.commands.size(), 1u);

  // No connection to master.
  data.fail = nullptr;
  data.refuse = [](const ConnectionRequest& r) -> std::optional<DbError> {
    // Refuses by catalog, so that one of the two connections can be made to fail and the other
    // still opens.
    if (r.initialCatalog == "master") return DbError{kErrorFail, "Login failed for user 'sa'."};
    return std::nullopt;
  };
  EXPECT_EQ(sqlserver::InitializeRepository(tool), 0);
  auto prompts = takePrompts(ui);
  // The cause first, from the step that failed, then the summary from the step above it.
  ASSERT_EQ(prompts.size(), 2u);
  EXPECT_EQ(prompts[0].text, "Database connection error occurred when attempting to create database: Login failed for user 'sa'.");
  EXPECT_EQ(prompts[0].title, "Database Connection Error");
  EXPECT_EQ(prompts[1].text, "Error: Could Not Create Zelvane Database");

  // The schema's connection fails: reported, and no success follows.
  data.refuse = [](const ConnectionRequest& r) -> std::optional<DbError> {
    if (r.initialCatalog == "Zelvane") return DbError{kErrorFail, "Cannot open database"};
    return std::nullopt;
  };
  // The database was created, but without a schema connection the whole step counts as failed.
  EXPECT_EQ(sqlserver::InitializeRepository(tool), 0);
  prompts = takePrompts(ui);
  ASSERT_EQ(prompts.size(), 2u);
  EXPECT_EQ(prompts[1].text,
            "Database connection error occurred when attempting to create database: [Cannot open database]. Please "
            "check the ODBC DSN for connectivity and verify the specified connection details.");

  // The fourth batch fails, the later ones run: its code is reported.
  data.refuse = nullptr;
  // Counts schema batches only, as CREATE DATABASE returns before the increment. The hook keeps a
  // reference to it, so it must live as long as the hook is in use.
  int batch = 0;
  data.fail = [&batch](const std::string& command) -> std::optional<DbError> {
    if (command.starts_with("CREATE DATABASE")) return std::nullopt;
    if (++batch == 4) return DbError{kErrorFail, "Invalid column"};
    return std::nullopt;
  };
  data.commands.clear();
  // A failing batch is reported in a box and still gives 1, unlike a connection that cannot be
  // opened, which gave 0 above.
  EXPECT_EQ(sqlserver::InitializeRepository(tool), 1);
  prompts = takePrompts(ui);
  ASSERT_EQ(prompts.size(), 2u);
  // The later batches succeeded and the code is still shown; ExecuteScript, by contrast, returns
  // only what the last batch left.
  EXPECT_EQ(prompts[1].text, "Error: Unable to Create Database schema. Error:-2147467259");
  EXPECT_EQ(data.commands.size(), 1 + schemaBatches());

  // A name holding "]" is created under exactly that name.
  EXPECT_EQ(bracketedIdentifier("Zel]vane"), "[Zel]]vane]");
  // A closing quote character inside a name is doubled, so the name cannot end early: Zel`vane
  // becomes `Zel``vane`.
  EXPECT_EQ(backquotedIdentifier("Zel`vane"), "`Zel``vane`");
}

TEST_F(SqlServerRoads, MediaFollowsTheDataSourceAndTheAddressMapRows) {
  // After the reset no provider settings are stored, so there is no data source to try; 3 stands
  // for a check that could not be made.
  EXPECT_EQ(sqlserver::GetMediaStatus(tool), 3);
  EXPECT_EQ(tool.connectivityErrors, "\r\nSQL Server: ZV01 - DSN does not exist");
  tool.connectivityErrors.clear();
  WriteProviderSettings(kSqlServer, tool.connection);
  struct Case {
    int64_t rows;
    bool queryFails;
    int media;
  };
  // Two rows still count as blank and three as populated, which puts the limit between them. In
  // the last case the query fails, so its 50 rows are never seen and the result is 0.
  for (const Case& c : {Case{2, false, 0}, Case{3, false, 1}, Case{50, true, 0}}) {
    data.count = c.rows;
    data.countFails = c.queryFails;
    EXPECT_EQ(sqlserver::GetMediaStatus(tool), c.media) << c.rows;
  }
  // The connection string names the data source alone; the credentials travel in their own fields
  // of the request.
  EXPECT_EQ(data.opened.back().connectionString, "DSN=Zelvane-SQL Server");
  EXPECT_EQ(data.opened.back().password, "Sql-Secret1");
  // A failed count is not a connectivity error: the connection had opened, so nothing was noted.
  EXPECT_EQ(tool.connectivityErrors, "");
  // An unreachable server: one entry per check, the password never shown.
  data.refuse = [](const ConnectionRequest&) { return DbError{kErrorFail, "Server not found"}; };
  EXPECT_EQ(sqlserver::GetMediaStatus(tool), 3);
  EXPECT_EQ(sqlserver::GetMediaStatus(tool), 3);
  const std::string entry =
      "\r\nSQL Server (Get Media Status): -2147467259-Server not found. Connect String = DSN=Zelvane-SQL "
      "Server;UID=sa;PWD=";
  // Entries are appended, so two checks leave two of them; whoever shows the text has to clear it
  // between runs.
  EXPECT_EQ(tool.connectivityErrors, entry + entry);
  EXPECT_EQ(tool.connectivityErrors.find("Sql-Secret1"), std::string::npos);
}

// ---- MySQL over the scripted data access -------------------------------------------------------

TEST_F(MigrationModel, MySqlCreatesThroughItsDataSourceAndFillsTheConfigurationDatabase) {
  tool.connection.Username = "root";
  tool.connection.Password = "My-Secret2";
  // The name holds a backquote so that quoting is tested on the way to the server, while the
  // request's catalog keeps it as it is.
  tool.connection.Database = "Zel`vane";
  EXPECT_EQ(mysql::InitializeRepository(tool), 1);
  auto prompts = takePrompts(ui);
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_EQ(prompts[0].title, "Success");
  EXPECT_EQ(prompts[0].icon, "information");
  ASSERT_EQ(data.opened.size(), 2u);
  // No catalog is asked for on the first connection, as the database is only about to be created,
  // and no provider, as MySQL is reached through its data source.
  EXPECT_EQ(data.opened[0].dataSource, kMySqlDsn);
  EXPECT_EQ(data.opened[0].provider, "");
  EXPECT_EQ(data.opened[0].initialCatalog, "");
  // The schema goes to the configuration database, not to the one the data source names.
  EXPECT_EQ(data.opened[1].initialCatalog, "Zel`vane");
  // Quoted for MySQL, with the inner backquote doubled.
  EXPECT_EQ(data.commands[0], "CREATE DATABASE `Zel``vane`");

  // The database exists: its error first, then the question.
  data.fail = [](const std::string& command) -> std::optional<DbError> {
    if (command.starts_with("CREATE DATABASE"))
      return DbError{kErrorDatabaseExistsMySql, "Can't create database 'Zelvane'; database exists"};
    return std::nullopt;
  };
  ui.answer(Json::fromText("no"));
  EXPECT_EQ(mysql::InitializeRepository(tool), 2);
  prompts = takePrompts(ui);
  // MySQL shows the server's error before the question, where the SQL Server road showed the
  // question alone.
  ASSERT_EQ(prompts.size(), 2u);
  EXPECT_EQ(prompts[0].text,
            "Database error occurred when attempting to create database: Can't create database 'Zelvane'; database "
            "exists");
  EXPECT_EQ(prompts[0].title, "Database Error");
  EXPECT_EQ(prompts[1].title, "Overwite existing configuration");
  // Kept: only the indexes of the schema are made on it, nothing dropped.
  std::vector<std::string> kept(data.commands.end() - 6, data.commands.end());
  EXPECT_EQ(kept, (std::vector<std::string>{"CREATE DATABASE `Zel``vane`",
                                            "CREATE INDEX AUTH_USERNAME ON AUTH (UserName)",
                                            "CREATE INDEX ADDRESS_MAP_SOURCE ON ADDRESS_MAP (SourceAddress(255))",
                                            "CREATE INDEX ADDRESS_MAP_DESTINATION ON ADDRESS_MAP (DestinationAddress(255))",
                                            "CREATE INDEX DOMAIN_NAME ON DOMAIN (DomainName)",
                                            "CREATE INDEX DIRECTORY_MAIL_ADDRESS ON DIRECTORY (MailAddress(255))"}));
  EXPECT_EQ(data.opened.back().initialCatalog, "Zel`vane");

  // No connection for the schema: 10.
  data.fail = nullptr;
  data.refuse = [](const ConnectionRequest& r) -> std::optional<DbError> {
    // The creation request names no catalog and passes; the schema request names one and is
    // refused.
    if (!r.initialCatalog.empty()) return DbError{kErrorFail, "Unknown database"};
    return std::nullopt;
  };
  // The result is 1 although the schema could not be run; only the boxes tell of it. On the SQL
  // Server road the same failure gives 0.
  EXPECT_EQ(mysql::InitializeRepository(tool), 1);
  prompts = takePrompts(ui);
  ASSERT_EQ(prompts.size(), 3u);
  EXPECT_EQ(prompts[2].text, "Error: Unable to Create Database schema. Error:10");
  EXPECT_EQ(prompts[2].title, "Error");

  // The media check: one entry, the data source alone as its connect string.
  tool.connectivityErrors.clear();
  WriteProviderSettings(kMySql, tool.connection);
  data.refuse = [](const ConnectionRequest&) { return DbError{kErrorFail, "Can't connect"}; };
  EXPECT_EQ(mysql::GetMediaStatus(tool), 3);
  // The entry ends with the data source name: neither user nor password part follows it, unlike
  // the SQL Server entry.
  EXPECT_EQ(tool.connectivityErrors, "\r\nMySQL (Get Media Status): -2147467259-Can't connect. Connect String = DSN=Zelvane-MySQL");
}

}  // namespace
}  // namespace zv::migration
