// The migration window in this process, its SQL Server row over the
// scripted data access layer (no SQL Server runs here): the buttons by
// availability, media and status, Properties, Initialize, Patch DB,
// Errors.. and Activate; and the migration agent's protocol through
// zvmigagent.
#include <gtest/gtest.h>

#include "platform/automation/automation_error.h"
#include "platform/automation/dispatch.h"
#include "platform/automation/object_factory.h"
#include "platform/automation/out_of_process.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "testsupport/files.h"
#include "tools/common/tool_registry.h"
#include "tools/common/tool_shell.h"
#include "tools/common/tool_window.h"
#include "tools/migration/migration_window.h"
#include "tools/migration/odbc_admin.h"
#include "tools/migration/provider_keys.h"
#include "tools/migration/tests/model_support.h"
#include "tools/migration/tests/reply_support.h"

namespace zv::migration {
namespace {

using migrationtest::buttonStates;
using migrationtest::control;
using migrationtest::FakeData;
using migrationtest::formControl;
using migrationtest::parse;
using migrationtest::promptTexts;
using migrationtest::providerRow;
using migrationtest::text;
using zv::Json;
using zv::reg::Hive;

std::string reg(const std::string& key, const std::string& name) { return tools::readLocalString(key, name); }

class SqlServerWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    migrationtest::resetInstallation();
    std::string link = migrationtest::applicationDirectory() + "/ZVAISO.so";
    if (!zv::path::exists(link)) ::symlink(ZV_APP_DIR "/ZVAISO.so", link.c_str());
    // A driver for SQL Server is listed, as FreeTDS would be.
    testsupport::WriteBytes(odbcInstIniPath(), "[SQL Server]\nDescription=FreeTDS\nDriver=/opt/freetds/libtdsodbc.so\n");
    for (const std::string& area : kProviderAreas) {
      zv::reg::setString(Hive::LocalMachine, area, "Current Provider", "Tab Delimited");
      zv::reg::setString(Hive::LocalMachine, area + "\\Tab Delimited", "Provider DLL", "ZVAIXXTD.DLL");
    }
    session = std::make_unique<tools::ToolSession>(
        tools::ToolWindowSpec{.name = kProgramTitle, .makeMainWindow = [this] { return newMigrationWindow(data); }});
  }
  Json send(const std::string& request) { return session->handle(parse(request)); }

  FakeData data;
  std::unique_ptr<tools::ToolSession> session;
};

TEST_F(SqlServerWindow, PropertiesInitializePatchAndActivate) {
  Json reply = send(R"({"do":"window"})");
  ASSERT_EQ(text(reply, "form.title"), "Provider Migration Utility") << zv::writeJson(reply);
  EXPECT_EQ(providerRow(reply, "SQL Server"), (std::vector<std::string>{"SQL Server", "Installed", "Not Intialized", ""}));
  EXPECT_EQ(providerRow(reply, "Tab Delimited Files")[3], "Active");
  // The first row is selected: no data source yet, so no Populate or Activate.
  EXPECT_EQ(buttonStates(reply), "PI-- Populate");
  EXPECT_EQ(control(reply, "cmdError", "visible"), "true");
  EXPECT_EQ(control(reply, "cmdPatch", "visible"), "false");

  // Properties: the dialog comes with the provider's defaults, its data
  // source and its driver chosen and fixed.
  reply = send(R"({"do":"press","control":"CmdProperties","answers":[{"set":{"txtPWD":"Sql-Secret1","txtServer":"db.example"},"press":"cmdOK"}]})");
  const Json* dialog = migrationtest::at(reply, "prompts.0.form");
  ASSERT_NE(dialog, nullptr) << zv::writeJson(reply);
  EXPECT_EQ(formControl(*dialog, "txtUID"), "sa");
  EXPECT_EQ(formControl(*dialog, "txtDatabase"), "Zelvane");
  EXPECT_EQ(formControl(*dialog, "cboDSNList"), "Zelvane-SQL Server");
  EXPECT_EQ(formControl(*dialog, "cboDSNList", "enabled"), "false");
  EXPECT_EQ(formControl(*dialog, "cboDrivers"), "SQL Server");
  EXPECT_EQ(formControl(*dialog, "cboDrivers", "enabled"), "false");
  EXPECT_EQ(formControl(*dialog, "txtServer", "enabled"), "true");
  for (const std::string& area : kProviderAreas) {
    EXPECT_EQ(reg(area + "\\SQL Server", "DSN"), "Zelvane-SQL Server");
    EXPECT_EQ(reg(area + "\\SQL Server", "Host"), "db.example");
  }
  const std::string dsnKey = std::string(kOdbcIniKey) + "\\Zelvane-SQL Server";
  EXPECT_EQ(reg(dsnKey, "Driver"), tools::getSystemFolder() + "/SQLSRV32.dll");
  EXPECT_EQ(reg(dsnKey, "Server"), "db.example");
  EXPECT_EQ(reg(dsnKey, "UID"), "sa");
  // Now reachable and empty.
  EXPECT_EQ(providerRow(reply, "SQL Server")[2], "Blank");
  EXPECT_EQ(buttonStates(reply), "PIpa Populate");

  // Initialize: the database and its schema.
  reply = send(R"({"do":"press","control":"CmdInitialize","answers":["ok","ok"]})");
  EXPECT_EQ(promptTexts(reply), (std::vector<std::string>{"Status: Database Initialised Sucessfully",
                                                          "Database was created and initialised"}));
  EXPECT_EQ(promptTexts(reply, "title")[1], kProgramTitle);
  // A schema that cannot be reached is no success.
  data.refuse = [](const ConnectionRequest& r) -> std::optional<DbError> {
    if (r.provider == kSqlServerProvider && r.initialCatalog == "Zelvane") return DbError{kErrorFail, "Login failed"};
    return std::nullopt;
  };
  reply = send(R"({"do":"press","control":"CmdInitialize","answers":["ok","ok","ok"]})");
  EXPECT_EQ(promptTexts(reply),
            (std::vector<std::string>{"Status: Database Initialised Sucessfully",
                                      "Database connection error occurred when attempting to create database: [Login "
                                      "failed]. Please check the ODBC DSN for connectivity and verify the specified "
                                      "connection details.",
                                      "Unabled to initialize database"}));
  data.refuse = nullptr;

  // Three address map rows: Populated, and Populate becomes Append.
  data.count = 3;
  std::string patch = migrationtest::applicationDirectory() + "/ZVDB-CP-SQLServer.sql";
  std::string old = migrationtest::applicationDirectory() + "/ZVDB-CP-SQLServer.old";
  testsupport::WriteBytes(patch, "ALTER TABLE DOMAIN ADD Extra INTEGER\r\nGO\r\n");
  testsupport::WriteBytes(old, "an older patch");
  reply = send(R"({"do":"press","control":"cmdError","answers":["ok"]})");
  EXPECT_EQ(promptTexts(reply, "title"), std::vector<std::string>{"Connectivity Information"});
  EXPECT_TRUE(promptTexts(reply)[0].starts_with("Any data source connectivity errors are listed below: \r\n\r\n"));
  EXPECT_EQ(control(reply, "cmdError", "visible"), "false");
  // The list shows the data as of its last refresh: a command refreshes it.
  // Activate answered No writes nothing.
  reply = send(R"({"do":"press","control":"cmdActivate","answers":["no"]})");
  EXPECT_EQ(promptTexts(reply), std::vector<std::string>{"This operation is about to change Zelvane to use the SQL "
                                                          "Server Provider. Are you sure you want to do this?"});
  EXPECT_EQ(promptTexts(reply, "title"), std::vector<std::string>{"Overwite Configuration"});
  EXPECT_EQ(reg(areaKey(kAddressMapArea), "Current Provider"), "Tab Delimited");
  EXPECT_EQ(providerRow(reply, "SQL Server")[2], "Populated");
  EXPECT_EQ(buttonStates(reply), "PIpa Append");
  EXPECT_EQ(control(reply, "cmdPatch", "visible"), "true");

  // Patch DB without a connection: reported, the script kept for the next try.
  data.refuse = [](const ConnectionRequest&) { return DbError{kErrorFail, "Server not found"}; };
  reply = send(R"({"do":"press","control":"cmdPatch","answers":["ok"]})");
  EXPECT_EQ(promptTexts(reply), std::vector<std::string>{"Database Connection Error: Server not found"});
  EXPECT_TRUE(zv::path::exists(patch));
  data.refuse = nullptr;
  reply = send(R"({"do":"set","control":"lstMigrateTo","value":"SQL Server"})");
  EXPECT_EQ(control(reply, "cmdPatch", "visible"), "true");
  // Applied even when its last batch fails; the older .old gives way.
  data.fail = [](const std::string& command) -> std::optional<DbError> {
    if (command.starts_with("ALTER")) return DbError{kErrorCommand, "Column names must be unique"};
    return std::nullopt;
  };
  reply = send(R"({"do":"press","control":"cmdPatch","answers":["ok","ok"]})");
  EXPECT_EQ(promptTexts(reply),
            (std::vector<std::string>{"Warning- Command: [ALTER TABLE DOMAIN ADD Extra INTEGER] produced the Error: "
                                      "Column names must be unique",
                                      "Database Patch Script Applied.\r\n\r\nNote: You should ignore duplication "
                                      "errors if you have previously applied the patch."}));
  data.fail = nullptr;
  EXPECT_FALSE(zv::path::exists(patch));
  EXPECT_EQ(testsupport::ReadBytes(old), "ALTER TABLE DOMAIN ADD Extra INTEGER\r\nGO\r\n");
  EXPECT_EQ(control(reply, "cmdPatch", "visible"), "false");
  // After a patch the first row is selected.
  EXPECT_EQ(control(reply, "lstMigrateTo", "rows.0.selected"), "true");

  // Activate: SQL Server is named wherever it has a backend.
  send(R"({"do":"set","control":"lstMigrateTo","value":"SQL Server"})");
  reply = send(R"({"do":"press","control":"cmdActivate","answers":["yes","ok"]})");
  ASSERT_EQ(promptTexts(reply).size(), 2u);
  EXPECT_EQ(promptTexts(reply)[1],
            "Changed Provider to : SQL Server. Please close all Zelvane applications and restart all Zelvane Services "
            "(including the World Wide Web Publishing Service and any Zelvane COM+ Services). If you are unsure how "
            "to do this you should simply restart your server.\r\n\r\nSystem options stay with the Tab Delimited "
            "Files provider.");
  EXPECT_EQ(promptTexts(reply, "title")[1], "Zelvane Service Reset");
  EXPECT_EQ(reg(areaKey(kAddressMapArea), "Current Provider"), "SQL Server");
  EXPECT_EQ(reg(areaKey(kAddressMapArea) + "\\SQL Server", "Provider DLL"), "ZVAIAMDB.DLL");
  EXPECT_EQ(reg(areaKey(kSystemArea), "Current Provider"), "Tab Delimited");
  // The active row: Populate and Activate off, whatever its media.
  EXPECT_EQ(providerRow(reply, "SQL Server")[3], "Active");
  EXPECT_EQ(buttonStates(reply), "PI-- Populate");
  EXPECT_EQ(providerRow(reply, "Tab Delimited Files")[3], "");
}

TEST_F(SqlServerWindow, ARowWithoutItsDriverHasNoCommandsButADoubleClickStillOpensProperties) {
  testsupport::WriteBytes(odbcInstIniPath(), "[Other]\nDriver=/opt/other/libother.so\n");
  // The tab row without its folder is Not Installed too.
  zv::reg::setString(Hive::LocalMachine, kRootKey, "Configuration Directory", migrationtest::home("no-such-folder"));
  Json reply = send(R"({"do":"set","control":"lstMigrateTo","value":"Tab Delimited Files"})");
  EXPECT_EQ(providerRow(reply, "Tab Delimited Files")[1], "Not Installed");
  EXPECT_EQ(buttonStates(reply), "---- Populate");
  reply = send(R"({"do":"activate","control":"lstMigrateTo","rows":["Tab Delimited Files"],"answers":[{"set":{"txtConfigurationDirectory":")" +
               migrationtest::home("config") + R"("},"press":"CmdOK"}]})");
  EXPECT_EQ(promptTexts(reply, "title"), std::vector<std::string>{"Zelvane Configuration Repository"});
  EXPECT_EQ(reg(kRootKey, "Configuration Directory"), migrationtest::home("config"));
  EXPECT_EQ(providerRow(reply, "Tab Delimited Files")[1], "Installed");
  // The same row is selected again after the command.
  EXPECT_EQ(buttonStates(reply), "PI-- Populate");
  reply = send(R"({"do":"set","control":"lstMigrateTo","value":"SQL Server"})");
  EXPECT_EQ(providerRow(reply, "SQL Server")[1], "Not Installed");
  reply = send(R"({"do":"activate","control":"lstMigrateTo","rows":["SQL Server"],"answers":["ok"]})");
  EXPECT_EQ(promptTexts(reply), std::vector<std::string>{"SQL Server Drivers are not installed on this server"});
}

// ---- the migration agent --------------------------------------------------------------

class MigrationAgent : public ::testing::Test {
 protected:
  void SetUp() override {
    migrationtest::resetInstallation();
    zv::reg::setString(Hive::LocalMachine, kRootKey, "Application Directory", ZV_APP_DIR);
    ASSERT_TRUE(zv::automation::registerProgramClass("ZVMigrationAgent.Migration", ZV_APP_DIR "/zvmigagent"));
    ASSERT_TRUE(zv::automation::registerClass("ZVAOPO.Postoffice", ZV_APP_DIR "/ZVAOPO.so"));
  }
  static void nameArea(const char* provider, const char* backend) {
    zv::reg::setString(Hive::LocalMachine, areaKey(kPostofficeArea), "Current Provider", provider);
    zv::reg::setString(Hive::LocalMachine, areaKey(kPostofficeArea) + "\\" + provider, "Provider DLL", backend);
  }
};

using zv::automation::ObjectRef;
using zv::automation::Variant;

int32_t call(const ObjectRef& o, const char* name, std::vector<Variant> args = {}) {
  Variant v = zv::automation::callMethod(o, name, args);
  return v.isEmpty() ? 0 : v.toLong();
}

int32_t addPostoffice(const ObjectRef& postoffice) {
  zv::automation::putProperty(postoffice, "Name", Variant::text("Main"));
  zv::automation::putProperty(postoffice, "Account", Variant::text("Main"));
  zv::automation::putProperty(postoffice, "Status", Variant::longValue(1));
  return call(postoffice, "AddPostoffice");
}

TEST_F(MigrationAgent, ItsBoundObjectComesUpOnTheProviderTheAreaNamesThen) {
  // A provider whose backend is missing: the first agent's object binds it.
  nameArea("Nowhere", "ZVNOSUCHBACKEND.DLL");
  ObjectRef first = zv::automation::createObject("ZVMigrationAgent.Migration");
  call(first, "Bind", {Variant::text("ZVAOPO.Postoffice")});
  ObjectRef firstBound = zv::automation::getProperty(first, "ZelvaneObject").rawObject();
  ASSERT_TRUE(firstBound);
  EXPECT_EQ(addPostoffice(firstBound), 0);

  // Switched to the tab files: a new agent's object writes there, the
  // first one stays on what it loaded.
  nameArea("Tab Delimited", "ZVAIPOTD.DLL");
  ObjectRef second = zv::automation::createObject("ZVMigrationAgent.Migration");
  call(second, "Bind", {Variant::text("zvaopo.postoffice")});
  ObjectRef bound = zv::automation::getProperty(second, "ZelvaneObject").rawObject();
  EXPECT_EQ(addPostoffice(bound), 1);
  EXPECT_EQ(addPostoffice(firstBound), 0);

  // The same object on every read, until Release.
  ObjectRef again = zv::automation::getProperty(second, "ZelvaneObject").rawObject();
  zv::automation::putProperty(bound, "Name", Variant::text("Sales"));
  EXPECT_EQ(zv::automation::getProperty(again, "Name").rawText(), "Sales");
  call(second, "SetMessage", {Variant::text("Migrating: Main")});
  EXPECT_EQ(zv::automation::getProperty(second, "Message").rawText(), "Migrating: Main");
  call(second, "Release");
  EXPECT_TRUE(zv::automation::getProperty(second, "ZelvaneObject").isEmpty());
  // What the caller still holds stays usable until it lets go.
  EXPECT_EQ(zv::automation::getProperty(bound, "Name").rawText(), "Sales");

  // Quit ends the agent: the next call finds it gone.
  call(second, "Quit");
  try {
    call(second, "SetMessage", {Variant::text("x")});
    ADD_FAILURE() << "the agent answered after Quit";
  } catch (const zv::automation::AutomationError& e) {
    EXPECT_EQ(e.info().number, static_cast<int32_t>(0x800706BE));
  }
  // An agent never binds an agent.
  try {
    call(first, "Bind", {Variant::text("ZVMigrationAgent.Migration")});
    ADD_FAILURE() << "an agent bound an agent";
  } catch (const zv::automation::AutomationError& e) {
    EXPECT_EQ(e.info().number, zv::automation::kCannotCreateObject);
  }
}

}  // namespace
}  // namespace zv::migration
