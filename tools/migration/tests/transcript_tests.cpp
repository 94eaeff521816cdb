// zvmimgr --ui=script over installations made by zvsetup: the provider list
// and its buttons, the tab-delimited repository, and (the MariaDb cases,
// run under the private MariaDB server) the MySQL repository's properties,
// initialisation and schema, Populate in both directions with its results
// and log, the selections and the password policy, Activate with the
// system working on the database afterwards, and Patch DB.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "platform/registry.h"
#include "testsupport/dependencies.h"
#include "testsupport/files.h"
#include "tools/migration/tests/reply_support.h"
#include "tools/migration/tests/transcript_support.h"

namespace migrationtest {
namespace {

using zv::Json;

// Root of the registry paths the tests read and write. area() puts a path relative to it, such as
// an entry of kAreas, behind it with one backslash, so the entries carry no leading or trailing
// backslash.
constexpr char kRoot[] = "SOFTWARE\\Zelvane\\Zelvane";
// The configuration areas that Populate and Activate switch between providers. The tests go over
// the whole list to see that no area is left behind. Position 0, the address maps, is used by
// index for the area that decides which row is Active, so keep it first. "Providers\\System" is
// the one entry that stays on the tab files after Activate, and the checks single it out by this
// text.
const std::vector<std::string> kAreas = {
    "Providers\\Address Map",
    "Providers\\Authentication",
    "Connectors\\LS\\Providers\\Configuration",
    "Connectors\\SF\\Providers\\Configuration",
    "Services\\POP\\Providers\\Configuration",
    "Connectors\\SMTP\\Providers\\Configuration",
    "Connectors\\POP\\Providers\\Configuration",
    "Providers\\System",
    "Providers\\Directory",
};
std::string area(const std::string& relative) { return std::string(kRoot) + "\\" + relative; }

// Gives the string as a JSON literal with its surrounding quotes and escapes, so callers paste the
// result straight into a request and add no quotes of their own.
std::string quoted(const std::string& s) { return zv::writeJson(Json::fromText(s)); }

const char kWindow[] = R"({"do":"window"})";
// The value is the text of the row's first column, for example "MySQL". The buttons work on the
// selected row, so the tests put this request before the presses that act on a provider.
std::string select(const std::string& row) {
  return R"({"do":"set","control":"lstMigrateTo","value":)" + quoted(row) + "}";
}
// The answers are pasted in as raw JSON, not quoted: an array with one entry for each prompt that
// needs an answer, in the order the prompts come up. A message box takes a string such as "ok", a
// form takes an object with the controls to set and the button to press. The empty default is for
// a press that raises no prompt.
std::string press(const std::string& button, const std::string& answers = "[]") {
  return R"({"do":"press","control":)" + quoted(button) + R"(,"answers":)" + answers + "}";
}

// The lines of the migration log, without their ends.
std::vector<std::string> logLines(const Installation& installation) {
  // Every line of the log ends in CR LF, so the end of the last line must not count as one more,
  // empty line: "a\r\nb\r\n" gives two entries, because start reaches the text's size and the loop
  // stops. A last line without its end is still kept. lines() below differs on this point.
  std::vector<std::string> lines;
  std::string text = installation.log();
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// The results window's text, from the Populate reply.
std::string resultsText(const Json& reply) {
  // The window is looked up by its title, not by position, because the policy question or the
  // abort questions can come before it. When it never came up, a marker text is returned, which
  // keeps that case apart from a window with an empty text: the test with nothing selected expects
  // exactly "".
  const Json* prompts = reply.member("prompts");
  if (!prompts) return "<no prompts>";
  for (const Json& p : prompts->items)
    if (text(p, "title") == "Configuration Export Status") return formControl(*p.member("form"), "txtResults");
  return "<no results window>";
}
std::string resultsDescription(const Json& reply) {
  const Json* prompts = reply.member("prompts");
  for (const Json& p : prompts->items)
    if (text(p, "title") == "Configuration Export Status") return formControl(*p.member("form"), "lblDescription", "label");
  return "<no results window>";
}

// Splits a text whose lines are separated, not ended, by CR LF. An empty text gives no lines at
// all, "a\r\nb" gives two, and "a\r\n" gives "a" and an empty one. A test that expects 15 results
// therefore also checks that no line end follows the last of them.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= text.size() && !text.empty()) {
    size_t end = text.find("\r\n", start);
    out.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 2;
  }
  return out;
}

// ---- without a database ---------------------------------------------------------------

TEST(MigrationTranscripts, AFreshInstallationShowsTheTabFilesActive) {
  Installation installation;
  // Replies come back in the order of the requests, so replies[n] belongs to request n; the tests
  // below index them the same way. Each reply shows the window as it stands after its request.
  std::vector<Json> replies = installation.run({kWindow, select("SQL Server"), select("MySQL"),
                                                select("Tab Delimited Files"), press("cmdError", R"(["ok"])")});
  const Json& first = replies[0];
  EXPECT_EQ(text(first, "form.title"), "Provider Migration Utility");
  ASSERT_EQ(providerRows(first).size(), 3u);
  EXPECT_EQ(providerRows(first)[0][0], "SQL Server");
  EXPECT_EQ(providerRows(first)[1][0], "MySQL");
  EXPECT_EQ(providerRows(first)[2][0], "Tab Delimited Files");
  // No SQL Server driver here; the MariaDB driver serves MySQL; no data source yet.
  bool freeTds = std::filesystem::exists("/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so");
  // What is expected of SQL Server depends on the machine: with the driver file present the row
  // says Installed and offers its first two buttons, without it the row says Not Installed and
  // offers none. The status texts are compared letter for letter.
  EXPECT_EQ(providerRow(first, "SQL Server"),
            (std::vector<std::string>{"SQL Server", freeTds ? "Installed" : "Not Installed", "Not Intialized", ""}));
  EXPECT_EQ(providerRow(first, "MySQL"), (std::vector<std::string>{"MySQL", "Installed", "Not Intialized", ""}));
  EXPECT_EQ(providerRow(first, "Tab Delimited Files"),
            (std::vector<std::string>{"Tab Delimited Files", "Installed", "Blank", "Active"}));
  // In the button text the last two places stand for Populate and Activate, with a dash where the
  // button is not offered. The word after them is the caption of the Populate button, which
  // becomes Append over a populated target.
  EXPECT_EQ(buttonStates(replies[1]), freeTds ? "PI-- Populate" : "---- Populate");
  EXPECT_EQ(buttonStates(replies[2]), "PI-- Populate");
  // The active row: no Populate, no Activate.
  EXPECT_EQ(buttonStates(replies[3]), "PI-- Populate");
  EXPECT_EQ(control(replies[3], "cmdPatch", "visible"), "false");
  EXPECT_EQ(control(first, "cmdError", "visible"), "true");
  const std::string errors = promptTexts(replies[4])[0];
  // The leading CR LF in the searched text makes sure that each provider's message starts a line
  // of its own in the box.
  EXPECT_NE(errors.find("\r\nSQL Server: ZV01 - DSN does not exist"), std::string::npos) << errors;
  EXPECT_NE(errors.find("\r\nMySQL: ZV01 - DSN does not exist"), std::string::npos) << errors;
  // Showing the collected errors uses them up: the button was visible in the first reply and is
  // gone after the press.
  EXPECT_EQ(control(replies[4], "cmdError", "visible"), "false");
  // Nothing of the machine's /etc was written; the installation's own list was made.
  EXPECT_TRUE(std::filesystem::exists(installation.path("odbc/odbcinst.ini")));
}

TEST(MigrationTranscripts, TheWindowsMenusAndTheSixtyFourBitNotice) {
  Installation installation;
  // The 64 bit notice comes up with the window itself, so its answer has to travel with the
  // "window" request and not with a press. Windows sets this variable for a 32 bit process on a 64
  // bit system; here the test passes it through the environment.
  std::vector<Json> replies = installation.run(
      {R"({"do":"window","answers":["ok"]})", press("mnuAbout", R"(["ok"])"), press("mnuOptions", R"(["cancel"])"),
       press("CmdExit")},
      {"PROCESSOR_ARCHITEW6432=AMD64"});
  ASSERT_EQ(replies.size(), 4u);
  EXPECT_EQ(promptTexts(replies[0]),
            std::vector<std::string>{"Important: This migration utility runs under the Win32 environment.\r\nOnce you "
                                     "have migrated any data to a database, you will need to create the 'Zelvane-SQL "
                                     "Server' or 'Zelvane-MySQL' 64 bit data sources manually under the Administrative "
                                     "Tools|Data Sources program group."});
  EXPECT_EQ(promptTexts(replies[0], "icon"), std::vector<std::string>{"error"});
  EXPECT_EQ(promptTexts(replies[1], "title"), std::vector<std::string>{"Provider Migration Utility (Version 1.0)"});
  // The options window: its boxes top to bottom, all ticked.
  const Json* options = at(replies[2], "prompts.0.form");
  ASSERT_NE(options, nullptr);
  EXPECT_EQ(text(*options, "title"), "Migration Options");
  std::vector<std::string> captions;
  // The captions are gathered in the order of the controls, so the comparison below fixes their
  // order and number as well as their wording. Counted from 0, the places of Authentication, POP
  // Access and POP Retreiver are 4, 9 and 13, the numbers onlyKinds() is given for these kinds.
  for (const Json& c : options->member("controls")->items)
    if (text(c, "kind") == "check") {
      captions.push_back(text(c, "label"));
      EXPECT_EQ(text(c, "value"), "1") << text(c, "label");
    }
  EXPECT_EQ(captions, (std::vector<std::string>{"Postoffices", "Groups", "Mailboxes", "Group Members",
                                                "Authentication and User Accounts",
                                                "Address Maps  (Addresses and Message Routing)",
                                                "Directory Configuration", "Lists", "List Members", "POP Access",
                                                "Domains", "SMTP Blacklist", "SMTP Access List", "POP Retreiver",
                                                "System Options"}));
  EXPECT_EQ(text(replies[3], "closed"), "true");
  EXPECT_EQ(installation.lastExitCode(), 0);

  // x86 in any case, or no variable: no notice.
  replies = installation.run({kWindow}, {"PROCESSOR_ARCHITEW6432=x86"});
  EXPECT_TRUE(promptTexts(replies[0]).empty());
}

TEST(MigrationTranscripts, TabInitializeAsksAndRemovesOnlyTheSixTables) {
  Installation installation;
  const std::string config = installation.configFolder();
  // Seven files are written but Initialize removes six. LIST.TAB is the one that has to survive,
  // which shows that the tables are removed by name and the folder is not simply emptied.
  for (const char* table : {"ADDRESS-MAP.TAB", "AUTH.TAB", "POSTOFFICE.TAB", "DOMAIN.TAB", "DIRECTORY.TAB",
                            "POPRETREIVER.TAB", "LIST.TAB"})
    testsupport::WriteBytes(config + "/" + table, "x\r\n");
  // No is tried first, because the same files must still be there for the Yes of the next run.
  std::vector<Json> replies = installation.run({select("Tab Delimited Files"), press("CmdInitialize", R"(["no"])")});
  EXPECT_EQ(providerRow(replies[0], "Tab Delimited Files")[2], "Populated");
  EXPECT_EQ(promptTexts(replies[1]),
            std::vector<std::string>{"This operation is about to initialize your Tab Delimited Files (ie: make them "
                                     "blank). Are you sure you want to do this?"});
  EXPECT_EQ(promptTexts(replies[1], "title"), std::vector<std::string>{"Overwite Configuration"});
  EXPECT_TRUE(std::filesystem::exists(config + "/DOMAIN.TAB"));
  EXPECT_EQ(providerRow(replies[1], "Tab Delimited Files")[2], "Populated");
  replies = installation.run({select("Tab Delimited Files"), press("CmdInitialize", R"(["yes"])")});
  EXPECT_EQ(providerRow(replies[1], "Tab Delimited Files")[2], "Blank");
  for (const char* table : {"ADDRESS-MAP.TAB", "AUTH.TAB", "POSTOFFICE.TAB", "DOMAIN.TAB", "DIRECTORY.TAB",
                            "POPRETREIVER.TAB"})
    EXPECT_FALSE(std::filesystem::exists(config + "/" + table)) << table;
  EXPECT_TRUE(std::filesystem::exists(config + "/LIST.TAB"));
  // The same row is selected again.
  EXPECT_EQ(buttonStates(replies[1]), "PI-- Populate");
}

TEST(MigrationTranscripts, InitializeWithoutStoredSettingsStopsBeforeWritingTheAreas) {
  Installation installation;
  // CmdProperties was never pressed in this installation, so there is no stored driver name to
  // make a data source from. Two boxes follow each other, the missing name and then the abort,
  // hence two answers.
  std::vector<Json> replies = installation.run({select("MySQL"), press("CmdInitialize", R"(["ok","ok"])")});
  EXPECT_EQ(promptTexts(replies[1]),
            (std::vector<std::string>{"Missing driver name", "Unable to create DSN. Operation Aborted."}));
  EXPECT_EQ(promptTexts(replies[1], "title"), (std::vector<std::string>{"Missing Information", "Error"}));
  // The absence of a MySQL key under every area shows that the abort comes before anything is
  // written for the areas, so a failed Initialize leaves no half of a configuration behind.
  for (const std::string& a : kAreas)
    EXPECT_FALSE(zv::reg::keyExists(zv::reg::Hive::LocalMachine, area(a) + "\\MySQL")) << a;
}

TEST(MigrationTranscripts, WithoutCurrentProviderNoRowIsActive) {
  Installation installation;
  // The value is deleted in the address map area alone. The other areas keep theirs, and still no
  // row is Active, so the Active column hangs on this one area. The test process edits the
  // registry itself and the next run picks the change up.
  zv::reg::deleteValue(zv::reg::Hive::LocalMachine, area(kAreas[0]), "Current Provider");
  std::vector<Json> replies = installation.run({select("Tab Delimited Files")});
  for (const auto& row : providerRows(replies[0])) EXPECT_EQ(row[3], "") << row[0];
  // Blank and not active: Populate and Activate are offered.
  EXPECT_EQ(buttonStates(replies[0]), "PIpa Populate");
}

// ---- over the private MariaDB server ------------------------------------------------------

class MariaDbTranscripts : public ::testing::Test {
 protected:
  // The socket is checked before the installation is made, since useMariaDb() and every query need
  // the server.
  void SetUp() override {
    ZV_REQUIRE_DEPENDENCY(!mariaDbSocket().empty(), "the private MariaDB server (ctest starts it; packages mariadb-server, odbc-mariadb)");
    installation = std::make_unique<Installation>();
    installation->useMariaDb();
  }
  // Properties with the installation's database, then Initialize; the
  // replies of the two presses.
  std::vector<Json> initializeMySql(const std::string& initializeAnswers = R"(["ok"])") {
    // The form answer sets the two boxes and presses OK in one step. Both presses share one run,
    // so Initialize works with what Properties has just stored. The reply to the selection is
    // dropped: index 0 of the result is Properties, index 1 Initialize. The default single "ok"
    // fits a database that does not exist yet; an existing one raises two prompts.
    std::string properties = press("CmdProperties", R"([{"set":{"txtDatabase":)" + quoted(installation->database()) +
                                                       R"(,"txtPWD":"Db-Secret9"},"press":"cmdOK"}])");
    std::vector<Json> replies =
        installation->run({select("MySQL"), properties, press("CmdInitialize", initializeAnswers)});
    return {replies[1], replies[2]};
  }
  // Records of every kind in the tab files, beside zvsetup's postoffice
  // Main with its mailbox and login postmaster@Main and their address map.
  void seedRecords() {
    // All requests are collected first and sent in one autohost run, because the object numbers
    // count up within a run and would not hold across two.
    std::vector<std::string> requests;
    int object = 0;
    // Turns one record into requests: a create, a put for each property and a call of the method
    // that stores it. Objects are numbered from 1 in the order of their creation, so the counter
    // goes up between the create and the puts. The postoffice below has three properties and so
    // becomes five requests, all for object 1. Values are written back as JSON, which keeps
    // numbers as numbers and strings quoted.
    auto add = [&](const std::string& progId, const std::string& properties, const std::string& method) {
      requests.push_back(R"({"op":"create","progid":")" + progId + R"("})");
      ++object;
      auto parsed = parse(properties);
      for (const auto& [name, value] : parsed.members)
        requests.push_back(R"({"op":"put","object":)" + std::to_string(object) + R"(,"name":)" + quoted(name) +
                           R"(,"value":)" + zv::writeJson(value) + "}");
      requests.push_back(R"({"op":"call","object":)" + std::to_string(object) + R"(,"name":")" + method +
                         R"(","args":[]})");
    };
    // Records that others refer to come first: Sales before its mailboxes, Team before its
    // members, news before its reader. The numbers of records matter too. Together with what
    // zvsetup makes they give the totals in kAllIntoMySql, for example 1 + 2 = 3 mailboxes and 1 +
    // 2 = 3 POP access items. Adding or removing a record here changes those lines and the counts
    // in several tests.
    add("ZVAOPO.Postoffice", R"({"Name":"Sales","Account":"Sales","Status":1})", "AddPostoffice");
    add("ZVAOPO.Mailbox", R"({"Postoffice":"Sales","Mailbox":"anna","RedirectAddress":"","RedirectStatus":0,"Status":1,"Limit":1000,"Size":0})", "AddMailbox");
    // Bert differs from Anna in his redirection and in the limit of -1, so that the copied rows
    // show both values of each column.
    add("ZVAOPO.Mailbox", R"({"Postoffice":"Sales","Mailbox":"bert","RedirectAddress":"[SMTP:bert@elsewhere.example]","RedirectStatus":1,"Status":1,"Limit":-1,"Size":0})", "AddMailbox");
    add("ZVAOPO.Group", R"({"Postoffice":"Main","GroupName":"Team","RecipientAddress":"team@example.org","GroupFile":"","GroupStatus":1})", "AddGroup");
    add("ZVAOPO.GroupMember", R"({"Postoffice":"Main","Mailbox":"Team","Address":"[SF:Main/postmaster]"})", "AddGroupMember");
    add("ZVAOPO.GroupMember", R"({"Postoffice":"Main","Mailbox":"Team","Address":"[SF:Sales/anna]"})", "AddGroupMember");
    // The quotes in the description are there on purpose: the text has to pass through an SQL
    // statement and arrive unchanged. The password has to satisfy the password policy, since the
    // policy test counts exactly one refused login.
    add("ZVAOAU.Login", R"({"UserName":"anna@Sales","Account":"Sales","Password":"Anna-Garden42","Rights":"USER","Description":"Anna's 'own' login","Status":1})", "AddLogin");
    add("ZVAOAM.AddressMap", R"({"Account":"Sales","SourceAddress":"[SMTP:anna@example.org]","DestinationAddress":"[SF:Sales/anna]","Scope":"","Status":1})", "AddAddressMap");
    add("ZVAOAM.AddressMap", R"({"Account":"Sales","SourceAddress":"[SMTP:bert@example.org]","DestinationAddress":"[SF:Sales/bert]","Scope":"","Status":1})", "AddAddressMap");
    add("ZVAODP.Directory", R"({"Account":"Sales","DirectoryEntryID":"E1.VCF","DisplayName":"Anna Example","MailAddress":"[SMTP:anna@example.org]","DirectoryLocatorID":"","EntryType":0})", "AddDirectory");
    add("ZVAOLS.List", R"({"AccountName":"Sales","ListName":"news","ListAddress":"news@example.org","Description":"News","ModeratorAddress":"anna@example.org","Password":"List-Pass9","ListType":0,"ListStatus":1,"MaxMessageSize":100})", "AddList");
    add("ZVAOLS.ListMember", R"({"AccountName":"Sales","ListName":"news","Address":"reader@example.com"})", "AddListMember");
    add("ZVAOPS.Access", R"({"Mode":0,"AddressMask":"192.168.1.*","Status":1,"Account":"","Right":"ALLOW"})", "AddAccess");
    add("ZVAOPS.Access", R"({"Mode":1,"AddressMask":"10.9.*.*","Status":1,"Account":"","Right":"DENY"})", "AddAccess");
    add("ZVAOSM.Domain", R"({"AccountName":"Sales","DomainName":"example.org","DomainRedirectionHosts":"","DomainRedirectionStatus":0,"Status":1,"RetainMode":1,"PollForMessages":1,"UpStreamHost":"mx.upstream.example","PollInterval":15,"AliasMode":1,"Alias":"example.net"})", "AddDomain");
    add("ZVAOSM.Blacklist", R"({"Account":"","TargetDomainName":"example.org","BannedDomainName":"spam.example","Status":1})", "AddBlacklist");
    add("ZVAOSM.Access", R"({"Mode":0,"AddressMask":"127.0.0.1","Status":1,"Account":"","Right":"RELAY"})", "AddAccess");
    add("ZVAOSM.Access", R"({"Mode":1,"AddressMask":"10.0.0.*","Status":1,"Account":"","Right":"DENY"})", "AddAccess");
    add("ZVAOPC.POPRetreiver", R"({"LocalPostoffice":"Sales","LocalMailbox":"anna","MailServer":"pop.remote.example","Port":110,"Status":1,"LeaveOnServer":1,"APOP":0,"UserName":"anna.remote","Password":"Remote-Pop7","DownloadNewOnly":1,"CheckEvery":10,"LastUsed":0,"DownloadedMessagesFile":""})", "AddPOPRetreiver");
    std::vector<Json> replies = installation->automation(requests);
    // The ASSERT macros of GoogleTest leave the current function only and need it to return void,
    // which is why this method returns nothing. The size is checked before the loop pairs each
    // reply with its request by index.
    ASSERT_EQ(replies.size(), requests.size());
    for (size_t i = 0; i < replies.size(); ++i) {
      ASSERT_EQ(replies[i].member("error"), nullptr) << requests[i] << " " << zv::writeJson(replies[i]);
      // A reply without an error is not enough for a call: the method's own result must be 1 as
      // well. The check is an EXPECT, so that one run reports every record that was refused.
      if (requests[i].find(R"("op":"call")") != std::string::npos) {
        EXPECT_EQ(text(replies[i], "result"), "1") << requests[i];
      }
    }
  }
  // The count comes back as the server's text, so the tests compare it with "1" and not with a
  // number. The table may carry a schema name, as in information_schema.COLUMNS. If the query
  // gives no rows, the marker returned equals no count.
  std::string count(const std::string& table, const std::string& where = "") {
    auto rows = installation->query("SELECT COUNT(*) FROM " + table + (where.empty() ? "" : " WHERE " + where),
                                    installation->database());
    return rows.empty() ? "<none>" : rows[0][0];
  }
  // GoogleTest makes a new fixture object for each test, so each test has its own installation and
  // database, and both go when this pointer is destroyed.
  std::unique_ptr<Installation> installation;
};

// The options window's answer that ticks exactly these kinds.
std::string onlyKinds(std::set<int> kinds) {
  // The boxes all come up ticked, so every one of the fifteen is written, with "1" or "0"; leaving
  // the others out would keep them ticked. For {9} the answer holds
  // "chkDataMigrate8":"0","chkDataMigrate9":"1" and so on, and an empty set unticks everything.
  // The press of mnuOptions that carries this answer has to come before cmdPopulate in the run.
  std::string answer = R"([{"set":{)";
  for (int kind = 0; kind < 15; ++kind)
    answer += (kind ? "," : "") + quoted("chkDataMigrate" + std::to_string(kind)) + (kinds.count(kind) ? R"(:"1")" : R"(:"0")");
  return answer + R"(},"press":"cmdOK"}])";
}

// The results after seedRecords(), in the order in which they are reported. That is not quite the
// order of the boxes in the options window: here the group members come before the mailboxes.
// Other tests pick lines by the same positions, 0 for postoffices, 3 for mailboxes, 5 for address
// maps and 14 for options.
const std::vector<std::string> kAllIntoMySql = {
    "Successfully migrated 2 postoffices",       "Successfully migrated 1 groups",
    "Successfully migrated 2 group members",     "Successfully migrated 3 mailboxes",
    "Successfully migrated 2 authentication entries", "Successfully migrated 3 address maps",
    "Successfully migrated 1 directory entries", "Successfully migrated 1 lists",
    "Successfully migrated 1 list members",      "Successfully migrated 3 POP access items",
    "Successfully migrated 1 domains",           "Successfully migrated 1 blacklist entries",
    "Successfully migrated 2 SMTP access items", "Successfully migrated 1 POP retrieval items",
    "Successfully migrated 0 options"};

TEST_F(MariaDbTranscripts, MySqlPropertiesAndInitializeMakeTheStoresSchema) {
  std::string properties = press("CmdProperties", R"([{"set":{"txtDatabase":)" + quoted(installation->database()) +
                                                     R"(,"txtPWD":"Db-Secret9"},"press":"cmdOK"}])");
  std::vector<Json> replies = installation->run({select("MySQL"), properties});
  const Json* dialog = at(replies[1], "prompts.0.form");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(text(*dialog, "title"), "Configuration Provider Details");
  EXPECT_EQ(formControl(*dialog, "txtUID"), "root");
  EXPECT_EQ(formControl(*dialog, "txtServer"), "localhost");
  // The dialog as it came up: no password stored yet.
  EXPECT_EQ(formControl(*dialog, "txtPWD"), "");
  EXPECT_EQ(formControl(*dialog, "chkIS"), "0");
  EXPECT_EQ(formControl(*dialog, "chkIS", "enabled"), "false");
  EXPECT_EQ(formControl(*dialog, "cboDSNList"), "Zelvane-MySQL");
  EXPECT_EQ(formControl(*dialog, "cboDrivers"), "MySQL ODBC Driver (MariaDB)");
  // Stored for every area, the password encrypted, and the data source.
  for (const std::string& a : kAreas) {
    // One press of OK has to write the same settings under each area, because each area looks up
    // its provider's settings under its own key.
    EXPECT_EQ(installation->registryString(area(a) + "\\MySQL", "Database"), installation->database()) << a;
    EXPECT_EQ(installation->registryString(area(a) + "\\MySQL", "Password").find("Db-Secret9"), std::string::npos);
  }
  std::string odbcIni = testsupport::ReadBytes(installation->path("odbc/odbc.ini"));
  EXPECT_NE(odbcIni.find("SOCKET=" + mariaDbSocket()), std::string::npos) << odbcIni;
  EXPECT_NE(odbcIni.find("Database=" + installation->database()), std::string::npos) << odbcIni;
  EXPECT_EQ(odbcIni.find("Db-Secret9"), std::string::npos);
  // The database does not exist yet: the data source cannot be opened.
  EXPECT_EQ(providerRow(replies[1], "MySQL")[2], "Not Intialized");
  EXPECT_EQ(buttonStates(replies[1]), "PI-- Populate");

  // A new run: the driver's file, not chosen in this run, is found from its name.
  replies = installation->run({select("MySQL"), press("CmdInitialize", R"(["ok"])")});
  EXPECT_EQ(promptTexts(replies[1]), std::vector<std::string>{"Status: Database Initialised Sucessfully"});
  // The driver's path lies inside the installation's own folder, so the data source does not
  // depend on a registration of the machine.
  EXPECT_EQ(installation->registryString("SOFTWARE\\ODBC\\ODBC.INI\\Zelvane-MySQL", "Driver"),
            installation->path("system/windows/system32/libmaodbc.so"));
  EXPECT_EQ(promptTexts(replies[1], "title"), std::vector<std::string>{"Success"});
  EXPECT_EQ(providerRow(replies[1], "MySQL")[2], "Blank");
  EXPECT_EQ(buttonStates(replies[1]), "PIpa Populate");

  // The schema is the ODBC store's: the same tables, columns and indexes.
  const std::string reference = installation->database() + "_ref";
  ASSERT_TRUE(installation->execute("CREATE DATABASE `" + reference + "`", ""));
  std::string store;
  {
    // The file's own statements, its comment lines left out.
    std::string text = testsupport::ReadBytes(ZV_SOURCE_DIR "/providers/odbc/schema/mysql.sql");
    // Comment lines have to go before the text is cut at semicolons, otherwise a semicolon inside
    // a comment would split a statement. Only lines that begin with the two dashes are dropped.
    size_t at = 0;
    while (at < text.size()) {
      size_t nl = text.find('\n', at);
      std::string line = text.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
      if (!line.starts_with("--")) store += line + "\n";
      if (nl == std::string::npos) break;
      at = nl + 1;
    }
  }
  size_t start = 0;
  // Each piece up to a semicolon is run as one statement, without the semicolon. A piece of blanks
  // and line ends is skipped, because an empty statement is an error for the server. Text after
  // the last semicolon is not run, so the schema's last statement needs its own.
  while (start < store.size()) {
    size_t end = store.find(';', start);
    if (end == std::string::npos) break;
    std::string sql = store.substr(start, end - start);
    start = end + 1;
    if (sql.find_first_not_of(" \n") != std::string::npos) {
      ASSERT_TRUE(installation->execute(sql, reference)) << sql;
    }
  }
  // The schema name is used in the condition but not selected, otherwise no row of one database
  // could equal a row of the other. The ORDER BY makes the two lists comparable row by row; for
  // the indexes it also keeps the order of the columns within each index.
  auto columns = [&](const std::string& db) {
    return installation->query("SELECT TABLE_NAME, COLUMN_NAME, COLUMN_TYPE, EXTRA FROM information_schema.COLUMNS "
                               "WHERE TABLE_SCHEMA='" + db + "' ORDER BY TABLE_NAME, ORDINAL_POSITION", "");
  };
  auto indexes = [&](const std::string& db) {
    return installation->query("SELECT TABLE_NAME, INDEX_NAME, NON_UNIQUE, COLUMN_NAME FROM information_schema.STATISTICS "
                               "WHERE TABLE_SCHEMA='" + db + "' ORDER BY TABLE_NAME, INDEX_NAME, SEQ_IN_INDEX", "");
  };
  EXPECT_EQ(columns(installation->database()), columns(reference));
  EXPECT_EQ(indexes(installation->database()), indexes(reference));
  // Two equally empty databases would pass the comparisons above, so the number of tables is fixed
  // too.
  EXPECT_EQ(installation->query("SELECT COUNT(DISTINCT TABLE_NAME) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA='" +
                                    installation->database() + "'", ""),
            (std::vector<std::vector<std::string>>{{"15"}}));
  installation->execute("DROP DATABASE `" + reference + "`", "");

  // Again: the database exists; No keeps its data and points the data
  // source at it, Yes runs the schema on it afresh.
  ASSERT_TRUE(installation->execute("INSERT INTO ADDRESS_MAP (Account) VALUES ('kept')", installation->database()));
  // A database made before the look-up indexes: kept, it gets them.
  ASSERT_TRUE(installation->execute("DROP INDEX AUTH_USERNAME ON AUTH", installation->database()));
  ASSERT_TRUE(installation->execute("DROP INDEX ADDRESS_MAP_SOURCE ON ADDRESS_MAP", installation->database()));
  // Two prompts, two answers: "ok" closes the server's error about creating the database, and "no"
  // declines to run the schema on the existing one.
  replies = installation->run({select("MySQL"), press("CmdInitialize", R"(["ok","no"])")});
  std::vector<std::string> shown = promptTexts(replies[1]);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_TRUE(shown[0].starts_with("Database error occurred when attempting to create database: ")) << shown[0];
  EXPECT_NE(shown[0].find("database exists"), std::string::npos) << shown[0];
  EXPECT_TRUE(shown[1].starts_with("Important: Database Already Exists."));
  EXPECT_EQ(count("ADDRESS_MAP"), "1");
  // STATISTICS has one row for each column of an index, so the 2 stands for one row under each of
  // the two names dropped above.
  EXPECT_EQ(count("information_schema.STATISTICS", "TABLE_SCHEMA='" + installation->database() +
                                                       "' AND INDEX_NAME IN ('AUTH_USERNAME', 'ADDRESS_MAP_SOURCE')"),
            "2");
  odbcIni = testsupport::ReadBytes(installation->path("odbc/odbc.ini"));
  EXPECT_NE(odbcIni.find("Database=" + installation->database()), std::string::npos) << odbcIni;
  replies = installation->run({select("MySQL"), press("CmdInitialize", R"(["ok","yes"])")});
  EXPECT_EQ(promptTexts(replies[1]).size(), 2u);
  EXPECT_EQ(count("ADDRESS_MAP"), "0");
}

TEST_F(MariaDbTranscripts, PopulateCopiesEveryKindAndTheSystemWorksOnTheDatabase) {
  // The records land in the tab files because these are the current provider until Activate.
  // Initialize prepares the database but does not switch to it.
  seedRecords();
  initializeMySql();
  // Three prompts come up but only two answers are needed: cmdLog opens the viewer, which takes
  // none, and the results window is then shown again and takes cmdClose.
  std::vector<Json> replies = installation->run(
      {select("MySQL"), press("cmdPopulate", R"([{"press":"cmdLog"},{"press":"cmdClose"}])")});
  const Json& populate = replies[1];
  EXPECT_EQ(resultsDescription(populate), "Exported Details to : MySQL.");
  // The log in the read-only viewer, the results window still open.
  EXPECT_EQ(promptTexts(populate, "kind"), (std::vector<std::string>{"form", "view", "form"}));
  EXPECT_EQ(lines(resultsText(populate)), kAllIntoMySql);
  std::vector<std::string> log = logLines(*installation);
  // Two lines for a run that copied every kind: successes are not logged one by one, only failures
  // and errors are.
  ASSERT_EQ(log.size(), 2u) << installation->log();
  EXPECT_TRUE(log[0].starts_with("# Starting migration to MySQL. "));
  EXPECT_TRUE(log[1].starts_with("# Finished migration to MySQL. "));
  // Every area names the tab files again.
  for (const std::string& a : kAreas) EXPECT_EQ(installation->registryString(area(a), "Current Provider"), "Tab Delimited") << a;
  // This area is switched as well but is not in kAreas, so the loop above does not cover it.
  EXPECT_EQ(installation->registryString(area("Connectors\\SF\\Providers\\Authentication"), "Current Provider"),
            "Tab Delimited");
  // Three address maps: Populated, so Append.
  EXPECT_EQ(providerRow(populate, "MySQL")[2], "Populated");
  EXPECT_EQ(buttonStates(populate), "PIpa Append");

  // What arrived, field by field where it matters.
  EXPECT_EQ(installation->query("SELECT Name, Account, Status FROM POSTOFFICE ORDER BY Name", installation->database()),
            (std::vector<std::vector<std::string>>{{"Main", "Main", "1"}, {"Sales", "Sales", "1"}}));
  EXPECT_EQ(installation->query("SELECT Description FROM AUTH WHERE UserName='anna@Sales'", installation->database()),
            (std::vector<std::vector<std::string>>{{"Anna's 'own' login"}}));
  // The Alias property of the domain object is kept in the column AliasValue; the other columns
  // read here have the names of their properties.
  EXPECT_EQ(installation->query("SELECT RetainMode, PollForMessages, UpStreamHost, PollInterval, AliasMode, AliasValue "
                                "FROM DOMAIN", installation->database()),
            (std::vector<std::vector<std::string>>{{"1", "1", "mx.upstream.example", "15", "1", "example.net"}}));
  EXPECT_EQ(installation->query("SELECT Mode, AddressMask, AccessRight FROM SMTP_ACCESS ORDER BY Mode", installation->database()),
            (std::vector<std::vector<std::string>>{{"0", "127.0.0.1", "RELAY"}, {"1", "10.0.0.*", "DENY"}}));
  EXPECT_EQ(installation->query("SELECT Mode, AddressMask FROM POP_ACCESS ORDER BY Mode", installation->database()),
            (std::vector<std::vector<std::string>>{{"0", "127.*.*.*"}, {"0", "192.168.1.*"}, {"1", "10.9.*.*"}}));
  EXPECT_EQ(installation->query("SELECT Postoffice, Mailbox, RedirectAddress, RedirectStatus, SizeLimit FROM MAILBOX "
                                "ORDER BY Postoffice, Mailbox", installation->database()),
            (std::vector<std::vector<std::string>>{{"Main", "postmaster", "", "0", "-1"},
                                                   {"Sales", "anna", "", "0", "1000"},
                                                   {"Sales", "bert", "[SMTP:bert@elsewhere.example]", "1", "-1"}}));
  EXPECT_EQ(count("GROUP_MEMBER"), "2");
  EXPECT_EQ(count("LIST_MEMBER"), "1");
  EXPECT_EQ(count("DIRECTORY"), "1");
  EXPECT_EQ(count("POPC", "MailServer='pop.remote.example' AND CheckEvery=10"), "1");
  // Passwords are not stored in clear.
  for (const char* secret : {"Anna-Garden42", "List-Pass9", "Remote-Pop7"}) {
    // Each secret is looked for in all three tables that hold passwords. That the stored form
    // still works is shown further down, where GetLogin accepts Anna's password.
    EXPECT_EQ(count("AUTH", std::string("Password='") + secret + "'"), "0");
    EXPECT_EQ(count("LIST", std::string("Password='") + secret + "'"), "0");
    EXPECT_EQ(count("POPC", std::string("Password='") + secret + "'"), "0");
  }

  // Activate: every area but the system options on MySQL.
  replies = installation->run({select("MySQL"), press("cmdActivate", R"(["yes","ok"])")});
  std::vector<std::string> shown = promptTexts(replies[1]);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_TRUE(shown[1].starts_with("Changed Provider to : MySQL. Please close all Zelvane applications"));
  EXPECT_TRUE(shown[1].ends_with("\r\n\r\nSystem options stay with the Tab Delimited Files provider."));
  for (const std::string& a : kAreas)
    EXPECT_EQ(installation->registryString(area(a), "Current Provider"), a == "Providers\\System" ? "Tab Delimited" : "MySQL") << a;
  EXPECT_EQ(providerRow(replies[1], "MySQL")[3], "Active");
  // Although the database is populated, the caption is Populate again and not Append: once the row
  // is active, neither Populate nor Activate is offered.
  EXPECT_EQ(buttonStates(replies[1]), "PI-- Populate");

  // The system now reads its configuration from the database: records added
  // there only are found through the objects, and a login checks out.
  ASSERT_TRUE(installation->execute("INSERT INTO MAILBOX (Postoffice, Mailbox, RedirectAddress, RedirectStatus, Status, "
                                    "SizeLimit, Size) VALUES ('Sales', 'dbonly', '', 0, 1, -1, 0)", installation->database()));
  // The mailbox is object 1 and the login object 2. The -1 in the number properties does not have
  // to equal the row's value: the row has Status 1 and Size 0, and GetMailbox is still expected to
  // find it. The two calls are requests 8 and 13, counted from 0, which are the replies checked
  // below.
  std::vector<Json> found = installation->automation({
      R"({"op":"create","progid":"ZVAOPO.Mailbox"})",
      R"({"op":"put","object":1,"name":"Postoffice","value":"Sales"})",
      R"({"op":"put","object":1,"name":"Mailbox","value":"dbonly"})",
      R"({"op":"put","object":1,"name":"RedirectAddress","value":""})",
      R"({"op":"put","object":1,"name":"RedirectStatus","value":-1})",
      R"({"op":"put","object":1,"name":"Status","value":-1})",
      R"({"op":"put","object":1,"name":"Limit","value":-1})",
      R"({"op":"put","object":1,"name":"Size","value":-1})",
      R"({"op":"call","object":1,"name":"GetMailbox","args":[]})",
      R"({"op":"create","progid":"ZVAOAU.Login"})",
      R"({"op":"put","object":2,"name":"UserName","value":"anna@Sales"})",
      R"({"op":"put","object":2,"name":"Password","value":"Anna-Garden42"})",
      R"({"op":"put","object":2,"name":"Status","value":-1})",
      R"({"op":"call","object":2,"name":"GetLogin","args":[]})",
      R"({"op":"get","object":2,"name":"Account"})",
  });
  ASSERT_EQ(found.size(), 15u);
  EXPECT_EQ(text(found[8], "result"), "1") << zv::writeJson(found[8]);
  EXPECT_EQ(text(found[13], "result"), "1") << zv::writeJson(found[13]);
  // The test never sets Account on this object, so the value must have been filled in by GetLogin
  // from the stored record.
  EXPECT_EQ(text(found[14], "result"), "Sales");
}

TEST_F(MariaDbTranscripts, PopulateFollowsTheSelectionAndThePasswordPolicy) {
  seedRecords();
  // A login whose password the policy refuses, stored while it was off.
  std::vector<Json> added = installation->automation({
      R"({"op":"create","progid":"ZVAOAU.Login"})",
      R"({"op":"put","object":1,"name":"UserName","value":"simple@Sales"})",
      R"({"op":"put","object":1,"name":"Account","value":"Sales"})",
      R"({"op":"put","object":1,"name":"Password","value":"abc"})",
      R"({"op":"put","object":1,"name":"Status","value":1})",
      R"({"op":"call","object":1,"name":"AddLogin","args":[]})",
  });
  ASSERT_EQ(text(added.back(), "result"), "1");
  initializeMySql();
  const std::string policyKey = area("Providers\\Authentication");
  ASSERT_TRUE(zv::reg::setDword(zv::reg::Hive::LocalMachine, policyKey, "Auth Policy Status", 1));
  // Nothing selected: the start and finish lines and an empty results text.
  std::vector<Json> replies = installation->run(
      {press("mnuOptions", onlyKinds({})), select("MySQL"), press("cmdPopulate", R"([{"press":"cmdClose"}])")});
  EXPECT_EQ(resultsText(replies[2]), "");
  // Logins not selected: no question about the policy.
  EXPECT_EQ(promptTexts(replies[2], "title"), std::vector<std::string>{"Configuration Export Status"});
  EXPECT_EQ(logLines(*installation).size(), 2u);

  // POP Access alone; the blacklist stays behind.
  replies = installation->run(
      {press("mnuOptions", onlyKinds({9})), select("MySQL"), press("cmdPopulate", R"([{"press":"cmdClose"}])")});
  // zvsetup's rule for local clients and the two of the test.
  EXPECT_EQ(resultsText(replies[2]), "Successfully migrated 3 POP access items");
  EXPECT_EQ(count("POP_ACCESS"), "3");
  EXPECT_EQ(count("SMTP_BLACKLIST"), "0");

  // Logins with the policy on: No leaves it on, and the login it refuses
  // fails; Yes switches it off for the run and on again at the end.
  auto policy = [&] {
    // The 99 stands for a missing value, so that a deleted policy does not pass for one that is
    // off or on.
    return zv::reg::getDword(zv::reg::Hive::LocalMachine, policyKey, "Auth Policy Status").value_or(99);
  };
  std::string logins = onlyKinds({4});
  // The question about the policy comes before the results window, so its answer stands first. The
  // refused login does not stop the others: two of the three are copied.
  replies = installation->run(
      {press("mnuOptions", logins), select("MySQL"), press("cmdPopulate", R"(["no",{"press":"cmdClose"}])")});
  std::vector<std::string> shown = promptTexts(replies[2]);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0],
            "You have the 'Prevent simple passwords' option enabled. Having this enabled when performing \r\na "
            "migration will prevent any username/password combination which violates this from being migrated.\r\nDo "
            "you wish to disable this during migration (it will be enabled again after completion)?");
  EXPECT_EQ(resultsText(replies[2]), "Failed to migrate 1 authentication entries out of 3");
  EXPECT_NE(installation->log().find("Fail\tZVAOAU.Login\tSales/simple@Sales\r\n"), std::string::npos)
      << installation->log();
  EXPECT_EQ(policy(), 1u);
  EXPECT_EQ(count("AUTH", "UserName='simple@Sales'"), "0");
  replies = installation->run(
      {press("mnuOptions", logins), select("MySQL"), press("cmdPopulate", R"(["yes",{"press":"cmdClose"}])")});
  // The run before has already copied two of the logins. They are counted as successes once more,
  // so the line says 3 and not 1.
  EXPECT_EQ(resultsText(replies[2]), "Successfully migrated 3 authentication entries");
  EXPECT_EQ(count("AUTH", "UserName='simple@Sales'"), "1");
  EXPECT_EQ(policy(), 1u);
}

TEST_F(MariaDbTranscripts, AKindThatCannotBeCopiedIsReportedAndItsAreaNamedAsBefore) {
  seedRecords();
  initializeMySql();
  // The target's backend for the retrieval accounts cannot be loaded: the
  // bound object's add raises an error in the agent.
  const std::string retrieval = area("Connectors\\POP\\Providers\\Configuration");
  // Only the MySQL settings of the retrieval accounts are changed, so the logins copied in the
  // same run are not touched by the error.
  ASSERT_TRUE(zv::reg::setString(zv::reg::Hive::LocalMachine, retrieval + "\\MySQL", "Provider DLL", "ZVNOSUCHBACKEND.DLL"));
  ASSERT_TRUE(zv::reg::setDword(zv::reg::Hive::LocalMachine, area("Providers\\Authentication"), "Auth Policy Status", 1));
  std::vector<Json> replies = installation->run({press("mnuOptions", onlyKinds({4, 13})), select("MySQL"),
                                                 press("cmdPopulate", R"(["yes",{"press":"cmdClose"}])")});
  std::vector<std::string> results = lines(resultsText(replies[2]));
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0], "Successfully migrated 2 authentication entries");
  // An error raised by the add is reported differently from a refused record: the result line
  // carries the error's text in place of "1 ... out of 3", and the log line begins with Error
  // instead of Fail.
  EXPECT_EQ(results[1], "Failed to migrate POP retrieval items: Error in loading DLL");
  EXPECT_NE(installation->log().find("Error\tZVAOPC.POPRetreiver\tError in loading DLL\r\n"), std::string::npos)
      << installation->log();
  // The error must not leave the area on the target or the policy switched off. Both were changed
  // for the run and have to be put back on this path too.
  EXPECT_EQ(installation->registryString(retrieval, "Current Provider"), "Tab Delimited");
  EXPECT_EQ(zv::reg::getDword(zv::reg::Hive::LocalMachine, area("Providers\\Authentication"), "Auth Policy Status"),
            std::optional<uint32_t>(1));
}

TEST_F(MariaDbTranscripts, BackIntoTheTabFilesFailuresAreCountedAndTheAbortEndsTheProgram) {
  seedRecords();
  initializeMySql();
  // Sets up the reverse direction: after the copy and Activate the database is the source, and the
  // tab files, which Populate has left as they were, become the target.
  installation->run({select("MySQL"), press("cmdPopulate", R"([{"press":"cmdClose"}])"),
                     press("cmdActivate", R"(["yes","ok"])")});
  // Starts a new log, so that the lines counted below come from the next run alone.
  std::filesystem::remove(installation->path("logs/ZVMigrate.Log"));
  // The tab files still hold the same records: each add fails, the
  // postoffices ask (No: go on).
  std::vector<Json> replies = installation->run(
      {select("Tab Delimited Files"), press("cmdPopulate", R"(["no","no",{"press":"cmdClose"}])")});
  std::vector<std::string> shown = promptTexts(replies[1]);
  // The size is checked before shown[0] and shown[1] are read: two questions and the results
  // window.
  ASSERT_GE(shown.size(), 3u);
  EXPECT_EQ(shown[0], "Could not migrate postoffice Main. It may already exist. Do you wish to abort?");
  EXPECT_EQ(shown[1], "Could not migrate postoffice Sales. It may already exist. Do you wish to abort?");
  std::vector<std::string> results = lines(resultsText(replies[1]));
  ASSERT_EQ(results.size(), 15u);
  EXPECT_EQ(results[0], "Failed to migrate 2 postoffices out of 2");
  EXPECT_EQ(results[3], "Failed to migrate 3 mailboxes out of 3");
  EXPECT_EQ(results[14], "Successfully migrated 0 options");
  std::vector<std::string> log = logLines(*installation);
  // The whole line has to match, tabs included, and appear exactly once, so a failure logged twice
  // is caught as well.
  EXPECT_TRUE(std::count(log.begin(), log.end(), "Fail\tZVAOPO.Postoffice\tMain") == 1) << installation->log();
  EXPECT_TRUE(std::count(log.begin(), log.end(), "Fail\tZVAOPO.Mailbox\tSales/bert") == 1) << installation->log();
  // A group member logs its group and address, a list member its list only.
  EXPECT_TRUE(std::count(log.begin(), log.end(), "Fail\tZVAOPO.GroupMember\tMain/Team:[SF:Sales/anna]") == 1)
      << installation->log();
  EXPECT_TRUE(std::count(log.begin(), log.end(), "Fail\tZVAOLS.ListMember\tSales/news") == 1) << installation->log();
  // The kinds that log nothing: directory entries, access rules, blacklist, retrieval accounts.
  for (const char* quiet : {"ZVAODP.Directory", "ZVAOPS.Access", "ZVAOSM.Access", "ZVAOSM.Blacklist", "ZVAOPC.POPRetreiver"})
    EXPECT_EQ(installation->log().find(quiet), std::string::npos) << quiet;
  // The areas name MySQL again.
  for (const std::string& a : kAreas)
    EXPECT_EQ(installation->registryString(area(a), "Current Provider"), a == "Providers\\System" ? "Tab Delimited" : "MySQL") << a;

  // Yes at the first question ends the program: no finish line, no results,
  // the area named as before, the policy on again.
  ASSERT_TRUE(zv::reg::setDword(zv::reg::Hive::LocalMachine, area("Providers\\Authentication"), "Auth Policy Status", 1));
  std::filesystem::remove(installation->path("logs/ZVMigrate.Log"));
  // With all kinds ticked the logins are included, so the policy question comes up first; the
  // first "yes" answers it. The second "yes" is the abort at postoffice Main.
  replies = installation->run({select("Tab Delimited Files"), press("cmdPopulate", R"(["yes","yes"])")});
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(text(replies[1], "closed"), "true");
  EXPECT_EQ(promptTexts(replies[1], "title"),
            (std::vector<std::string>{"Zelvane Provider Migration Utility", "Zelvane Provider Migration Utility"}));
  log = logLines(*installation);
  // The failure is written before the question is asked, so it is in the log although the program
  // ends there.
  ASSERT_EQ(log.size(), 2u) << installation->log();
  EXPECT_TRUE(log[0].starts_with("# Starting migration to Tab Delimited Files. "));
  EXPECT_EQ(log[1], "Fail\tZVAOPO.Postoffice\tMain");
  // Ending the program in the middle of a copy still has to put back the provider's name and the
  // policy, otherwise the system would be left working on the target with the policy off.
  EXPECT_EQ(installation->registryString(area("Connectors\\SF\\Providers\\Configuration"), "Current Provider"), "MySQL");
  EXPECT_EQ(zv::reg::getDword(zv::reg::Hive::LocalMachine, area("Providers\\Authentication"), "Auth Policy Status"),
            std::optional<uint32_t>(1));
}

// Populate after Activate in the same run reads the provider now current
// (the database), not the one this process first read, and ends.
TEST_F(MariaDbTranscripts, PopulateAfterActivateInTheSameRunReadsTheNewProvider) {
  seedRecords();
  initializeMySql();
  const std::string addressMaps = installation->configFolder() + "/ADDRESS-MAP.TAB";
  // Read before the first Populate, as the reference for the comparison at the end of the test.
  const std::string before = testsupport::ReadBytes(addressMaps);
  // The five requests go to one process on purpose. Split over two runs, the second would read the
  // provider afresh and the test would prove nothing.
  std::vector<Json> replies = installation->run(
      {select("MySQL"), press("cmdPopulate", R"([{"press":"cmdClose"}])"), press("cmdActivate", R"(["yes","ok"])"),
       select("Tab Delimited Files"), press("cmdPopulate", R"(["no","no",{"press":"cmdClose"}])")});
  ASSERT_EQ(replies.size(), 5u);
  std::vector<std::string> results = lines(resultsText(replies[4]));
  ASSERT_EQ(results.size(), 15u);
  EXPECT_EQ(results[0], "Failed to migrate 2 postoffices out of 2");
  EXPECT_EQ(results[3], "Failed to migrate 3 mailboxes out of 3");
  // The tab backend takes an address map twice: each once more, as from a
  // run of its own.
  EXPECT_EQ(results[5], "Successfully migrated 3 address maps");
  // The copied rows have gone through the database and back and must come out the same byte for
  // byte and in the same order. The rows are separated by CR LF with none after the last, so the
  // expected file has one between its two halves.
  EXPECT_EQ(testsupport::ReadBytes(addressMaps), before + "\r\n" + before);
}

TEST_F(MariaDbTranscripts, PatchDbAppliesItsScriptOnce) {
  initializeMySql();
  const std::string patch = installation->applicationDirectory() + "/ZVDB-CP-MySQL.sql";
  // A line with GO ends a command and is not part of it: the warning checked below quotes the
  // ALTER statement without it.
  testsupport::WriteBytes(patch, "ALTER TABLE DOMAIN ADD Extra INTEGER\r\nGO\r\n");
  std::vector<Json> replies = installation->run({select("MySQL"), press("cmdPatch", R"(["ok"])")});
  EXPECT_EQ(control(replies[0], "cmdPatch", "visible"), "true");
  EXPECT_EQ(promptTexts(replies[1], "title"), std::vector<std::string>{"Database Patch Script Applied"});
  // The script is renamed once it has been applied. The .sql file is what makes the button appear,
  // so this is what keeps a patch from being offered twice.
  EXPECT_FALSE(std::filesystem::exists(patch));
  EXPECT_TRUE(std::filesystem::exists(installation->applicationDirectory() + "/ZVDB-CP-MySQL.old"));
  EXPECT_EQ(count("information_schema.COLUMNS", "TABLE_SCHEMA='" + installation->database() +
                                                    "' AND TABLE_NAME='DOMAIN' AND COLUMN_NAME='Extra'"),
            "1");
  replies = installation->run({select("MySQL")});
  EXPECT_EQ(control(replies[0], "cmdPatch", "visible"), "false");
  // Offered again only with a new script; a second run is still applied.
  testsupport::WriteBytes(patch, "ALTER TABLE DOMAIN ADD Extra INTEGER\r\nGO\r\n");
  // The column exists by now, so the server refuses the command. This gives a warning and not a
  // stop: a second prompt follows, and the script is taken away as before, although the .old file
  // of the first time is already there.
  replies = installation->run({select("MySQL"), press("cmdPatch", R"(["ok","ok"])")});
  std::vector<std::string> shown = promptTexts(replies[1]);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_TRUE(shown[0].starts_with("Warning- Command: [ALTER TABLE DOMAIN ADD Extra INTEGER] produced the Error: "));
  EXPECT_FALSE(std::filesystem::exists(patch));
}

TEST_F(MariaDbTranscripts, MediaCountsTheAddressMapRowsAndUnreachableSourcesWaitInErrors) {
  initializeMySql();
  // Two rows still count as Blank and the third makes the database Populated. A fresh installation
  // has an address map of its own, so the mere presence of a row cannot decide it.
  for (int i = 0; i < 2; ++i)
    ASSERT_TRUE(installation->execute("INSERT INTO ADDRESS_MAP (Account) VALUES ('x')", installation->database()));
  std::vector<Json> replies = installation->run({select("MySQL")});
  EXPECT_EQ(providerRow(replies[0], "MySQL")[2], "Blank");
  ASSERT_TRUE(installation->execute("INSERT INTO ADDRESS_MAP (Account) VALUES ('x')", installation->database()));
  replies = installation->run({select("MySQL")});
  EXPECT_EQ(providerRow(replies[0], "MySQL")[2], "Populated");
  EXPECT_EQ(buttonStates(replies[0]), "PIpa Append");
  // A server that cannot be reached: Not Intialized, and the cause waits.
  std::string odbcIni = testsupport::ReadBytes(installation->path("odbc/odbc.ini"));
  size_t at = odbcIni.find(mariaDbSocket());
  // std::string::replace throws when its position is past the end, so the socket must have been
  // found before it is exchanged.
  ASSERT_NE(at, std::string::npos);
  odbcIni.replace(at, mariaDbSocket().size(), installation->path("no-such.sock"));
  testsupport::WriteBytes(installation->path("odbc/odbc.ini"), odbcIni);
  replies = installation->run({select("MySQL"), press("cmdError", R"(["ok"])")});
  EXPECT_EQ(providerRow(replies[0], "MySQL")[2], "Not Intialized");
  EXPECT_EQ(buttonStates(replies[0]), "PI-- Populate");
  std::string errors = promptTexts(replies[1])[0];
  EXPECT_NE(errors.find("\r\nMySQL (Get Media Status): -2147467259-"), std::string::npos) << errors;
  // The message quotes the connect string to help find the cause, which is why the next check
  // makes sure that the password is not part of it.
  EXPECT_NE(errors.find(". Connect String = DSN=Zelvane-MySQL"), std::string::npos) << errors;
  EXPECT_EQ(errors.find("Db-Secret9"), std::string::npos);
}

}  // namespace
}  // namespace migrationtest
