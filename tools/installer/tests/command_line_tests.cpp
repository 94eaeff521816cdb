// zvinstaller's command lines, run as a child over the temporary
// installation: the insert-line procedure, the log of each form, the mode
// switches and the action table, and the processing orders.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "platform/registry.h"
#include "providers/tab/engine/table_block.h"
#include "testsupport/files.h"
#include "tools/installer/tests/installer_test_support.h"

namespace {

using installertest::configFolder;
using installertest::logMessages;
using installertest::runInstaller;
using zv::reg::Hive;

const std::regex kFinished(
    "Finished installation procedure on [A-Z][a-z]+day, [A-Z][a-z]+ [0-9]{1,2}, [0-9]{4} at [0-9]{1,2}:[0-9]{2}:[0-9]{2} [AP]M");

bool finished(const std::string& line) { return std::regex_match(line, kFinished); }

std::string table(const std::string& name) { return configFolder() + "/" + name; }

TEST(InsertLine, TablesOfContentsAndLines) {
  struct Case {
    const char* name;
    const char* before;  // nullptr: no table
    std::vector<std::string> args;
    const char* after;   // nullptr: no table afterwards
  } cases[] = {
      {"drops copies in any case and empty lines", "one\r\ntwo\r\n\r\nONE\r\nthree\r\n", {"/INSLINE", "@T.TAB::one"},
       "two\r\nthree\r\none\r\n"},
      {"a missing table is made", nullptr, {"/INSLINE", "@T.TAB::one"}, "one\r\n"},
      {"LF lines and no line end at the end", "a\nb", {"/INSLINE", "@T.TAB::c"}, "a\r\nb\r\nc\r\n"},
      {"an empty table", "", {"/INSLINE", "@T.TAB::only"}, "only\r\n"},
      {"a lower-case .tab", "x\r\n", {"/INSLINE", "@t.tab::y"}, "x\r\ny\r\n"},
      {"text after a second :: is not the line", "x\r\n", {"/INSLINE", "@T.TAB::a::b"}, "x\r\na\r\n"},
      {"blanks of the command line are kept in the line", "x\r\n", {"/INSLINE", "@T.TAB::a", "b\tc"},
       "x\r\na b\tc\r\n"},
      {"every /INSLINE is taken out", "x\r\n", {"/INSLINE", "@T.TAB::a/INSLINE", "b"}, "x\r\nab\r\n"},
      {"the same line again", "a\r\nb\r\n", {"/INSLINE", "@T.TAB::B"}, "a\r\nB\r\n"},
      {"/insline is a password", "x\r\n", {"/insline", "@T.TAB::y"}, "x\r\n"},
      {"no .TAB: refused", "x\r\n", {"/INSLINE", "@T.TXT::y"}, nullptr},
      {"no line: refused", "x\r\n", {"/INSLINE", "@T.TAB"}, nullptr},
      {"an empty line: refused", "x\r\n", {"/INSLINE", "@T.TAB::"}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::FreshFolder(configFolder());
    installertest::removeLog();
    std::vector<std::string> args;
    for (std::string a : c.args) {
      if (a.rfind('@', 0) == 0) a = configFolder() + "/" + a.substr(1);
      args.push_back(a);
    }
    std::string file = c.args[1].substr(1, c.args[1].find("::") - 1);
    if (c.before) testsupport::WriteBytes(table(file), c.before);
    auto run = runInstaller(args);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    if (c.after) {
      EXPECT_EQ(testsupport::ReadBytes(table(file)), c.after);
    } else {
      EXPECT_EQ(testsupport::ReadBytes(table(file)), c.before ? c.before : "");
    }
    // One file: the table, its backup gone.
    auto files = testsupport::ListBelow(configFolder());
    EXPECT_EQ(files.size(), c.after || c.before ? 1u : 0u) << testing::PrintToString(files);
  }
}

TEST(InsertLine, LogOfRefusalsAndOfTheFormsThatAreNoInsert) {
  testsupport::FreshFolder(configFolder());
  installertest::removeLog();
  runInstaller({"/INSLINE", table("T.TXT") + "::y"});
  auto lines = logMessages();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "Unable to insert the line into " + table("T.TXT") + ": the table's name does not end in .TAB");

  // A table that cannot be read is not replaced by the line alone.
  testsupport::MakeFolder(table("D.TAB"));
  runInstaller({"/INSLINE", table("D.TAB") + "::y"});
  lines = logMessages();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].rfind("Unable to insert the line into " + table("D.TAB") + ": the table cannot be read", 0), 0u)
      << lines[1];

  // A lower-case switch is a password, and its run ends with the closing line.
  installertest::removeLog();
  runInstaller({"/insline", table("T.TAB") + "::y"});
  lines = logMessages();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(finished(lines[0])) << lines[0];
  EXPECT_FALSE(testsupport::Exists(table("T.TAB")));
}

TEST(InsertLine, TakesTheTablesBlockAndKeepsAnOldBackupName) {
  testsupport::FreshFolder(configFolder());
  installertest::removeLog();
  testsupport::WriteBytes(table("Held.TAB"), "x\r\n");
  // A writer at work: the insert waits for it and then gives up.
  ASSERT_EQ(zv::tab::AcquireTableBlock(configFolder() + "/Held", nullptr, false), 1);
  runInstaller({"/INSLINE", table("Held.TAB") + "::y"});
  EXPECT_EQ(testsupport::ReadBytes(table("Held.TAB")), "x\r\n");
  auto lines = logMessages();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("Unable to insert the line into " + table("Held.TAB") + ": its block", 0), 0u) << lines[0];
  zv::tab::ReleaseTableBlock(configFolder() + "/Held");

  // A backup left by a failed run is replaced, then removed.
  testsupport::WriteBytes(table("Held.BIF"), "stale");
  runInstaller({"/INSLINE", table("Held.TAB") + "::y"});
  EXPECT_EQ(testsupport::ReadBytes(table("Held.TAB")), "x\r\ny\r\n");
  EXPECT_FALSE(testsupport::Exists(table("Held.BIF")));
  EXPECT_FALSE(testsupport::Exists(table("Held.BLK")));
}

TEST(CommandLine, LogOfEachForm) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> lines;  // "FINISHED" for the closing line
  } cases[] = {
      {"one token does nothing", {"password"}, {}},
      {"a lower-case action runs nothing", {"pw", "standard"}, {"FINISHED"}},
      {"an unknown action runs nothing", {"pw", "NOSUCHACTION", "/S", "DEBUG"}, {"FINISHED"}},
      {"a mode alone", {"pw", "", "/S"}, {"FINISHED"}},
      {"GENERAL /TC ends the three applications", {"pw", "GENERAL", "/tc"}, {"RUNNING", "FINISHED"}},
      {"START", {"pw", "START"}, {"FINISHED"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    installertest::removeLog();
    auto run = runInstaller(c.args);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    auto lines = logMessages();
    ASSERT_EQ(lines.size(), c.lines.size()) << testing::PrintToString(lines);
    for (size_t i = 0; i < lines.size(); ++i) {
      if (c.lines[i] == "FINISHED") EXPECT_TRUE(finished(lines[i])) << lines[i];
      else if (c.lines[i] == "RUNNING") EXPECT_EQ(lines[i].rfind("Running General starting on ", 0), 0u) << lines[i];
      else EXPECT_EQ(lines[i], c.lines[i]);
    }
  }
}

TEST(CommandLine, StandardBeginsANewLog) {
  testsupport::WriteBytes(installertest::logPath(), "old\tline\r\n");
  runInstaller({"pw", "STANDARD"});
  auto lines = logMessages();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0].rfind("Installing Zelvane Common Routines starting on ", 0), 0u) << lines[0];
  EXPECT_TRUE(finished(lines.back()));
  // Any other action appends.
  runInstaller({"pw", "AV"});
  EXPECT_EQ(logMessages().size(), lines.size() + 1);
}

TEST(CommandLine, PasswordFromStandardInputNeverLogged) {
  installertest::removeLog();
  zv::reg::deleteValue(Hive::LocalMachine, "SOFTWARE\\Zelvane\\Zelvane\\Services\\WebMail", "WebRoot");
  // A password whose text a logged line happens to hold: the line shows it masked.
  const std::string password = "w3svc/1";
  auto run = runInstaller({"-", "WEBMAIL", "/U"}, password + "\n");
  EXPECT_EQ(run.exitCode, 0);
  std::string log = testsupport::ReadBytes(installertest::logPath());
  EXPECT_EQ(log.find(password), std::string::npos) << log;
  auto lines = logMessages();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "(Web URI Removal): The system cannot find the path specified. "
                      "(IIS://localhost/********/ROOT/ZVWebMail)");
  EXPECT_TRUE(finished(lines.back()));
}

TEST(CommandLine, AutoListInOrder) {
  const std::string key = "SOFTWARE\\Zelvane\\Zelvane\\Installation";
  zv::reg::setString(Hive::LocalMachine, key, "Auto", "COMMON,WEBMAIL,ZEDAREZUZI, MMC,common,DARUREDEZOR,WEBSTATS");
  installertest::removeLog();
  runInstaller({"pw", "IGNORED", "/auto"});
  auto lines = logMessages();
  // The general set-up runs once (a lower-case item is none), then the web steps.
  auto common = std::find(lines.begin(), lines.end(), "END INSTALLATION - COMMON");
  ASSERT_NE(common, lines.end()) << testing::PrintToString(lines);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "BEGIN INSTALLATION - COMMON"), 1);
  lines.erase(lines.begin(), common + 1);
  std::vector<std::string> begun;
  for (const std::string& line : lines)
    if (line.rfind("BEGIN INSTALLATION - ", 0) == 0) begun.push_back(line);
  // Without a web site chosen (a command-line run cancels the choice) each
  // web step skips its work.
  std::vector<std::string> expected = {"BEGIN INSTALLATION - WEBMAIL", "BEGIN INSTALLATION - WEBMAIL",
                                       "BEGIN INSTALLATION - WEBADMIN", "BEGIN INSTALLATION - WEBSTATS"};
  EXPECT_EQ(begun, expected);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Select WebMail Web Root: this dialog cannot be shown in a "
                                                   "command-line run and was closed"),
            2);
  EXPECT_TRUE(finished(lines.back()));

  zv::reg::deleteValue(Hive::LocalMachine, key, "Auto");
  installertest::removeLog();
  runInstaller({"pw", "", "/AUTO"});
  lines = logMessages();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(finished(lines[0]));
}

TEST(CommandLine, RemovalOfWebApplications) {
  const std::string webMail = "SOFTWARE\\Zelvane\\Zelvane\\Services\\WebMail";
  const std::string webAdmin = "SOFTWARE\\Zelvane\\Zelvane\\Services\\WebAdmin";
  zv::reg::setString(Hive::LocalMachine, webMail, "WebRoot", "IIS://localhost/w3svc/3/ROOT/ZVWebMail");
  zv::reg::setString(Hive::LocalMachine, webAdmin, "WebRoot", "IIS://localhost/w3svc/4/ROOT/ZVAdmin");
  installertest::removeLog();
  runInstaller({"pw", "WEBMAIL", "/u"});
  runInstaller({"pw", "WEBADMIN", "/U"});
  runInstaller({"pw", "WEBMAIL", "/U"});
  runInstaller({"pw", "STANDARD", "/U"});
  std::vector<std::string> removals;
  size_t closing = 0;
  for (const std::string& line : logMessages()) {
    if (line.rfind("(Web URI Removal): ", 0) == 0) removals.push_back(line);
    if (finished(line)) ++closing;
  }
  const std::string missing = "(Web URI Removal): The system cannot find the path specified. ";
  std::vector<std::string> expected = {missing + "(IIS://localhost/w3svc/3/ROOT)",
                                       missing + "(IIS://localhost/w3svc/4/ROOT/ZVAdmin)",
                                       // Without a stored root, the default site's.
                                       missing + "(IIS://localhost/w3svc/1/ROOT/ZVWebMail)"};
  EXPECT_EQ(removals, expected);
  EXPECT_EQ(closing, 4u);
  EXPECT_FALSE(zv::reg::getValue(Hive::LocalMachine, webMail, "WebRoot").has_value());
  EXPECT_FALSE(zv::reg::getValue(Hive::LocalMachine, webAdmin, "WebRoot").has_value());
}

TEST(CommandLine, ProcessingOrdersFromTheSubkeys) {
  struct Area {
    const char* action;
    std::string key;
  } areas[] = {{"AV", "SOFTWARE\\Zelvane\\Zelvane\\Agents\\MTA\\Filters"},
               {"ANTISPAM", "SOFTWARE\\Zelvane\\Zelvane\\Connectors\\SMTP\\Reverse DNS Blacklist"}};
  for (const auto& area : areas) {
    SCOPED_TRACE(area.action);
    zv::reg::deleteKey(Hive::LocalMachine, area.key);
    // A missing key: the empty list is still stored (as one blank).
    runInstaller({"pw", area.action});
    EXPECT_EQ(zv::reg::getString(Hive::LocalMachine, area.key, "Processing Order").value_or("?"), " ");
    // No subkeys.
    zv::reg::setString(Hive::LocalMachine, area.key, "Processing Order", "Old,List");
    runInstaller({"pw", area.action});
    EXPECT_EQ(zv::reg::getString(Hive::LocalMachine, area.key, "Processing Order").value_or("?"), " ");
    // In the registry's order, whatever the list held before.
    for (const char* name : {"Charlie", "alpha", "Bravo"}) zv::reg::createKey(Hive::LocalMachine, area.key + "\\" + name);
    zv::reg::setString(Hive::LocalMachine, area.key, "Processing Order", "Charlie,Bravo");
    runInstaller({"pw", area.action, "DEBUG"});
    EXPECT_EQ(zv::reg::getString(Hive::LocalMachine, area.key, "Processing Order").value_or("?"), "alpha,Bravo,Charlie");
    // Only the action in capitals.
    zv::reg::createKey(Hive::LocalMachine, area.key + "\\Delta");
    std::string lower = area.action;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    runInstaller({"pw", lower});
    EXPECT_EQ(zv::reg::getString(Hive::LocalMachine, area.key, "Processing Order").value_or("?"), "alpha,Bravo,Charlie");
  }
}

TEST(CommandLine, MainWindowThroughTheFront) {
  auto run = runInstaller({"--ui=script"}, "{\"do\":\"window\"}\n{\"do\":\"press\",\"control\":\"cmdCancel\"}\n");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("\"title\":\"Zelvane System Configuration Utility\""), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("\"closed\":true"), std::string::npos) << run.output;
  auto wrong = runInstaller({"--ui=nothing"});
  EXPECT_EQ(wrong.exitCode, 2);
}

}  // namespace
