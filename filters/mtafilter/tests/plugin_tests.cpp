// The plug-in as the transfer agent uses it: loaded by name by the test host
// (or by a child process for the reload), run over items of a queue, with
// the real DNS libraries asking a loopback name server that holds the
// blacklist zone, and stand-ins for the Bayesian and antivirus plug-ins.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/registry_access.h"
#include "dns/w2k_resolver.h"
#include "connectors/filterengine/filter_plugin.h"
#include "filters/mtafilter/plugin_settings.h"
#include "platform/registry.h"
#include "testsupport/files.h"
#include "testsupport/name_server.h"
#include "testsupport/processes.h"
#include "testsupport/temp_home.h"

namespace {

using testsupport::DnsRecord;
using testsupport::LoopbackNameServer;
using zv::mtafilter::kCountersKey;
using zv::mtafilter::kFilterKey;

// Built on the first call and shared by all tests of the program, so each SetUp has to clear what
// the test before it left.
testsupport::TempHome& Home() {
  static testsupport::TempHome home("mtafilter-plugin-tests");
  return home;
}

// Number of rows in a criteria file; the ids below are row positions counted from 0.
constexpr int kCriterionCount = 23;
constexpr int kUrlbl = 20, kAllMessages = 15, kSpam = 12, kVirus = 14;
constexpr const char* kBlacklistKey = ZV_DNS_BLACKLIST_KEY;

const std::string kCommandFile =
    "Recipients=[SMTP:bob@example.com]\r\nSender=[SMTP:a@b.test]\r\nClientIP=10.0.0.1\r\nSubject=Hi\r\n";

// headers must bring its own line ends, because only the blank line before the body is added here:
// "X-ZVFilter: 1\r\n" becomes one more header line.
std::string message(const std::string& headers, const std::string& body) {
  return "From: a@b.test\r\nTo: bob@example.com\r\nSubject: Hi\r\n" + headers + "\r\n" + body;
}

// Ends in CR LF, so the result serves as a whole body line and also as the end of a header line.
std::string link(const std::string& host) { return "<a href=\"http://" + host + "/page\">here</a>\r\n"; }

// Gives each test an application folder, a queue, a filter configuration, settings and a name
// server. The tests write a filter, queue items and run the plug-in in another process; with the
// deleting filter, an item gone from the queue means that the criterion was met.
class Plugin : public ::testing::Test {
 protected:
  // Can be called again within a test, as the table tests do for each case: it drops the plug-in's
  // key and empties the folders before it writes anything.
  void SetUp() override {
    Home();
    zv::reg::deleteKey(zv::reg::Hive::LocalMachine, kFilterKey);
    app = testsupport::FreshFolder(Home().path("app"));
    root = testsupport::FreshFolder(Home().path("queues"));
    config = testsupport::FreshFolder(Home().path("config"));
    logs = testsupport::FreshFolder(Home().path("reports"));
    calls = Home().path("standin-calls.txt");
    std::filesystem::remove(calls);
    setenv("MTAFILTER_STANDIN_CALLS", calls.c_str(), 1);
    // The plug-in looks for its libraries in the application directory, so the built ones are
    // linked into it; that folder must be empty, since create_symlink throws when the name is
    // taken.
    for (const char* name : {"ZVMTAFILTER", "ZVWINDNS", "ZVW2KDNS"}) linkLibrary(ZV_APP_DIR, name);
    WriteRegistryString(ZV_ROOT_KEY, "Application Directory", app.c_str());
    WriteRegistryString(ZV_ROOT_KEY "\\Connectors", "Connector Root Directory", root.c_str());
    WriteRegistryString(ZV_ROOT_KEY, "Configuration Directory", config.c_str());
    WriteRegistryDword(ZV_ROOT_KEY, "Update Statistics", 0);
    WriteRegistryString(kFilterKey, "Activity Log Directory", logs.c_str());
    WriteRegistryDword(kFilterKey, "Activity Log Enabled", 1);
    WriteRegistryDword(kFilterKey, "Perform SBLRBL", 1);
    WriteRegistryString(zv::mtafilter::kSmtpKey, "Local DNS Server List", dns.address().c_str());
    // One address list asked for the hosts of links.
    const std::string service = std::string(kBlacklistKey) + "\\uri";
    WriteRegistryDword(service.c_str(), "Status", 0);
    WriteRegistryDword(service.c_str(), "SURBL Status", 1);
    WriteRegistryString(service.c_str(), "Name Server", "uri.bl.test");
    WriteRegistryDword(service.c_str(), "Record Type", 1);
    WriteRegistryDword(service.c_str(), "Type", 0);
    WriteRegistryString(service.c_str(), "Name", "URI list");
    WriteRegistryString(service.c_str(), "Response", "listed");
    WriteRegistryString(kBlacklistKey, "Processing Order", "uri");
    dns.add(DnsRecord::a("5.0.0.127.uri.bl.test", "127.0.0.2"));
    dns.add(DnsRecord::a("1.0.0.127.uri.bl.test", "127.0.0.2"));
  }
  // SetUp leaves the counters key alone, so it is removed here.
  void TearDown() override { zv::reg::deleteKey(zv::reg::Hive::LocalMachine, kCountersKey); }

  void linkLibrary(const std::string& folder, const std::string& name) {
    std::filesystem::create_symlink(folder + "/" + name + ".so", app + "/" + name + ".so");
  }
  void useStandIns(const std::string& variant, std::vector<std::string> names) {
    for (const std::string& name : names) linkLibrary(std::string(ZV_MTAFILTER_STANDINS) + "/" + variant, name);
  }
  // The system filter "Rule" on one criterion (value, frequency 1) whose action deletes the item.
  void deletingFilter(int criterion, const std::string& value = "1") {
    // One row per criterion, and only the chosen one starts with 1: for kUrlbl that is 20 rows
    // starting with 0, the active row, then 2 more.
    std::string criteria;
    for (int id = 0; id < kCriterionCount; ++id)
      criteria += id == criterion ? "1\tR\t" + value + "\t0\td\t1\r\n" : "0\tR\t\t0\td\t1\r\n";
    // C1 ties the three files together: the filter row names it, and the criteria and action files
    // carry it as their name.
    testsupport::WriteBytes(config + "/FILTERS/FILTER.TAB", "FLT1\t1\tC1\t\tRule\r\n");
    testsupport::WriteBytes(config + "/FILTERS/CRITERIA/C1.TAB", criteria);
    testsupport::WriteBytes(config + "/FILTERS/ACTIONS/C1.TAB", "1\tT1\t\tDELETE\t\r\n");
  }
  // An item is two files of the same name, the command file in Inbound and the message in
  // Inbound/Messages; withCommandFile = false leaves the first one out.
  void queue(const std::string& item, const std::string& bytes, bool withCommandFile = true) {
    if (withCommandFile) testsupport::WriteBytes(root + "/SMTP/Inbound/" + item, kCommandFile);
    testsupport::WriteBytes(root + "/SMTP/Inbound/Messages/" + item, bytes);
  }
  // Needs both files, so an item queued without its command file is never reported as queued.
  bool queued(const std::string& item) {
    return testsupport::Exists(root + "/SMTP/Inbound/" + item) &&
           testsupport::Exists(root + "/SMTP/Inbound/Messages/" + item);
  }
  // Runs the test host over the items (every queued one when none are named).
  testsupport::ProgramResult runHost(std::vector<std::string> items = {}, const std::string& connector = "SMTP") {
    std::vector<std::string> argv = {ZV_TEST_BIN_DIR "/filter-host", "ZVMTAFILTER.DLL", "MTAFILTER", connector};
    argv.insert(argv.end(), items.begin(), items.end());
    testsupport::ProgramResult result = testsupport::RunProgram(argv, Home().path("host-output.txt"), 60000);
    // EXPECT rather than ASSERT, since a fatal assertion can only stand in a function that returns
    // void.
    EXPECT_EQ(result.exitCode, 0) << result.output;
    return result;
  }
  // Joins all files, because a run that passes midnight writes a second daily log.
  std::string reportLog() {
    std::string all;
    for (const auto& [path, bytes] : testsupport::FilesBelow(logs)) all += bytes;
    return all;
  }
  // UINT32_MAX stands for a missing value, which keeps "not written" apart from a counter of 0.
  uint32_t counter(const char* name) {
    uint32_t value = 0;
    return ReadRegistryDword(kCountersKey, name, &value) == 1 ? value : UINT32_MAX;
  }

  LoopbackNameServer dns;
  std::string app, root, config, logs, calls;
};

TEST_F(Plugin, ALinkToAListedHostInTheBodyMeetsUrlbl) {
  deletingFilter(kUrlbl);
  struct Case {
    const char* item;
    std::string bytes;
    bool deleted;
  } cases[] = {
      {"LISTED", message("", "Hello\r\n" + link("127.0.0.5")), true},
      {"UNLISTED", message("", "Hello\r\n" + link("127.0.0.6")), false},
      {"INHEADER", message("X-Link: " + link("127.0.0.5"), "Hello\r\n"), false},
      {"ENCODED", message("", "Hello\r\n" + link("%31%32%37.0.0.%35")), true},
      // A name resolves first (here to loopback); its address is what the list holds.
      {"BYNAME", message("", "Hello\r\n" + link("localhost")), true},
      {"QUOTEDPRINTABLE", message("", "<a href=3D\"http://127.0.0.5/\">x</a>\r\n"), true},
      {"INBASE64PART",
       message("Content-Type: multipart/mixed; boundary=\"b1\"\r\n",
               "--b1\r\nContent-Type: text/html\r\nContent-Transfer-Encoding: base64\r\n\r\n" + link("127.0.0.5") +
                   "--b1--\r\n"),
       true},
  };
  for (const Case& c : cases) queue(c.item, c.bytes);
  const testsupport::ProgramResult result = runHost();
  for (const Case& c : cases) {
    EXPECT_EQ(!queued(c.item), c.deleted) << c.item;
    // The host starts the result buffer as "-", so this line shows a return of 1 and an untouched
    // buffer, deleted or not.
    EXPECT_NE(result.output.find(std::string(c.item) + "\t1\t-\n"), std::string::npos) << c.item;
  }
  const std::string log = reportLog();
  EXPECT_NE(log.find("\tMessage LISTED has link to blacklisted IP. 127.0.0.5 (127.0.0.5) was found in blacklist URI "
                     "list\r\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("\tMessage ENCODED has link to blacklisted IP. 127.0.0.5 (127.0.0.5)"), std::string::npos);
  EXPECT_NE(log.find("\tExecuted\tLISTED\tSMTP\tRule\tDELETE\t"), std::string::npos);
  EXPECT_NE(log.find("CRITERIA=URLBL, DATA=<MF-SBLURI>URI list</MF-SBLURI>"), std::string::npos);
  EXPECT_EQ(log.find("\tExecuted\tUNLISTED"), std::string::npos);
  // Only the body links were asked for: the decoded host by its address.
  std::map<std::string, int> asked;
  // 4 is LISTED, ENCODED, QUOTEDPRINTABLE and INBASE64PART; a look-up of the INHEADER link would
  // make it 5. UNLISTED and BYNAME account for one query each.
  for (const auto& entry : dns.log()) ++asked[entry.name];
  EXPECT_EQ(asked, (std::map<std::string, int>{
                       {"1.0.0.127.uri.bl.test", 1}, {"5.0.0.127.uri.bl.test", 4}, {"6.0.0.127.uri.bl.test", 1}}));
  EXPECT_NE(log.find("\tMessage BYNAME has link to blacklisted IP. localhost (127.0.0.1)"), std::string::npos);
}

TEST_F(Plugin, DnsLibraryTextsReachTheReportLogUpToTheLevelLimit) {
  deletingFilter(kUrlbl);
  // The quiet pass comes first, because the level written in the second pass stays in the
  // settings.
  for (bool verbose : {false, true}) {
    SCOPED_TRACE(verbose);
    testsupport::FreshFolder(logs);
    // The library's "checking" lines have level 8; the default limit is 5.
    if (verbose) WriteRegistryDword(kFilterKey, "Debug Logging Level", 8);
    queue("LISTED", message("", link("127.0.0.5")));
    runHost();
    EXPECT_FALSE(queued("LISTED"));
    const std::string log = reportLog();
    // The text of the library ends in CR LF itself; writing its LF as CR LF again gives the
    // doubled CR.
    EXPECT_EQ(log.find("ProcessRegBlacklists (Zone) - checking [5.0.0.127.uri.bl.test] against RBL host uri [" +
                       dns.address() + "]\r\r\n") != std::string::npos,
              verbose)
        << log;
  }
}

TEST_F(Plugin, WithoutPerformSblrblNoLinkIsLookedUp) {
  WriteRegistryDword(kFilterKey, "Perform SBLRBL", 0);
  deletingFilter(kUrlbl);
  queue("LISTED", message("", link("127.0.0.5")));
  runHost();
  EXPECT_TRUE(queued("LISTED"));
  // No query at all shows that the look-up itself is skipped and not just its result ignored.
  EXPECT_EQ(dns.queries(), 0);
}

TEST_F(Plugin, AMessageFullOfLinksStaysWithinTheLookupLimit) {
  WriteRegistryDword(kFilterKey, "URI SBL Max Checks", 3);
  deletingFilter(kUrlbl);
  std::string body;
  for (int line = 0; line < 10; ++line) {
    for (int n = 0; n < 10; ++n) body += "<a href=\"http://127.0.1." + std::to_string(line * 10 + n) + "/\">x</a> ";
    body += "\r\n";
  }
  body += link("127.0.0.5");  // past the limit: never asked
  queue("MANY", message("", body));
  runHost();
  EXPECT_TRUE(queued("MANY"));
  // Pins the number of queries for a setting of 3: it is 5, so the setting is not a plain cap on
  // queries, and a change in how links are counted shows here.
  EXPECT_EQ(dns.queries(), 5);
}

TEST_F(Plugin, FilteredMarkerMissingCommandFileAndUnsafeNames) {
  deletingFilter(kAllMessages);
  // The filter would delete any item, so MARKED stays only because of its X-ZVFilter header; PLAIN
  // is the same message without it.
  queue("MARKED", message("X-ZVFilter: 1\r\n", "body\r\n"));
  queue("PLAIN", message("", "body\r\n"));
  queue("NOCMD", message("", "body\r\n"), false);
  const testsupport::ProgramResult result =
      runHost({"MARKED", "PLAIN", "NOCMD", "../Inbound/PLAIN2", "MARKED\r\nX"});
  EXPECT_TRUE(queued("MARKED"));
  EXPECT_FALSE(queued("PLAIN"));
  EXPECT_NE(result.output.find("NOCMD\t1\t-\n"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("../Inbound/PLAIN2\t1\t-\n"), std::string::npos);

  queue("KEPT", message("", "body\r\n"));
  // This path does lead to the real queue folder, since root is named "queues"; KEPT would be
  // found and deleted if the connector name were followed.
  runHost({"KEPT"}, "../queues/SMTP");
  EXPECT_TRUE(queued("KEPT"));
  const std::string log = reportLog();
  EXPECT_NE(log.find("FilterExecute: message ../Inbound/PLAIN2 of connector SMTP is not a plain file name"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("FilterExecute: message MARKED??X of connector SMTP is not a plain file name"),
            std::string::npos);
  EXPECT_NE(log.find("FilterExecute: message KEPT of connector ../queues/SMTP is not a plain file name"),
            std::string::npos);
}

TEST_F(Plugin, ReloadOneLoadsTheSetAgainAndResetsTheFlag) {
  testsupport::WriteBytes(config + "/FILTERS/FILTER.TAB", "");
  queue("FIRST", message("", "body\r\n"));
  queue("SECOND", message("", "body\r\n"));
  const std::string plugin = app + "/ZVMTAFILTER.so";
  // Runs in a child, so loading and unloading the plug-in leave the test process alone; each exit
  // code from 10 up names the step that failed.
  const testsupport::ChildOutcome outcome = testsupport::RunInChild([&] {
    void* library = dlopen(plugin.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return 10;
    auto execute = reinterpret_cast<FilterPluginCall>(dlsym(library, "FilterExecute"));
    char result[16] = "-";
    if (execute("MTAFILTER", "FIRST", "SMTP", result) != 1 || !queued("FIRST")) return 11;
    deletingFilter(kAllMessages);
    if (execute("MTAFILTER", "SECOND", "SMTP", result) != 1 || !queued("SECOND")) return 12;  // not reloaded yet
    // The filter written above is on disk but not in memory until the next call sees this flag.
    WriteRegistryDword(kFilterKey, "Reload", 1);
    if (execute("MTAFILTER", "SECOND", "SMTP", result) != 1 || queued("SECOND")) return 13;
    // Starts at 9, so a read that fails is not taken for a flag reset to 0.
    uint32_t reload = 9;
    ReadRegistryDword(kFilterKey, "Reload", &reload);
    if (reload != 0) return 14;
    if (std::string(result) != "-") return 15;
    // Runs the library's destructor function, which detaches the plug-in and closes the report.
    dlclose(library);
    return 0;
  });
  EXPECT_EQ(outcome.exitCode, 0);
  // The unload wrote the End line.
  const std::string log = reportLog();
  EXPECT_EQ(log.substr(log.size() - std::string("\tEnd\t-\t-\t-\t-\t-\t-\t-\t-\r\n").size()),
            "\tEnd\t-\t-\t-\t-\t-\t-\t-\t-\r\n");
}

TEST_F(Plugin, TheDnsLibraryLoadsOnTheFirstLookUp) {
  deletingFilter(kAllMessages);
  queue("PLAIN", message("", "body\r\n"));
  queue("LISTED", message("", link("127.0.0.5")));
  const std::string plugin = app + "/ZVMTAFILTER.so";
  const std::string dnsLibrary = std::filesystem::canonical(app + "/ZVWINDNS.so").string();
  const testsupport::ChildOutcome outcome = testsupport::RunInChild([&] {
    void* library = dlopen(plugin.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return 10;
    auto loaded = [&] {
      // RTLD_NOLOAD gives a handle only for a library already in the process and loads nothing;
      // the handle adds a reference, which dlclose gives back.
      void* handle = dlopen(dnsLibrary.c_str(), RTLD_NOW | RTLD_NOLOAD);
      if (handle != nullptr) dlclose(handle);
      return handle != nullptr;
    };
    if (loaded()) return 11;
    auto execute = reinterpret_cast<FilterPluginCall>(dlsym(library, "FilterExecute"));
    char result[16] = "-";
    // A filter that asks no list leaves the library alone.
    if (execute("MTAFILTER", "PLAIN", "SMTP", result) != 1 || queued("PLAIN") || loaded()) return 12;
    deletingFilter(kUrlbl);
    // Needed so that the running plug-in picks up the URLBL filter in place of the first one.
    WriteRegistryDword(kFilterKey, "Reload", 1);
    if (execute("MTAFILTER", "LISTED", "SMTP", result) != 1 || queued("LISTED") || !loaded()) return 13;
    dlclose(library);
    return 0;
  });
  EXPECT_EQ(outcome.exitCode, 0);
  // One query, from LISTED in the child; the same count further down shows that the run without
  // the library asked nothing.
  EXPECT_EQ(dns.queries(), 1);

  // Without the library nothing is found listed, as before.
  std::filesystem::remove(app + "/ZVWINDNS.so");
  // Only the link was removed, not the built library. The item is queued anew, because the child's
  // run deleted the first one.
  queue("LISTED", message("", link("127.0.0.5")));
  const testsupport::ProgramResult result = runHost({"LISTED"});
  EXPECT_TRUE(queued("LISTED"));
  EXPECT_NE(result.output.find("LISTED\t1\t-\n"), std::string::npos) << result.output;
  EXPECT_EQ(dns.queries(), 1);
}

// Cuts at LF and leaves a CR in place; a final line end adds no empty line, so "a\r\nb\r\n" gives
// "a\r" and "b\r".
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

TEST_F(Plugin, TheReportLogOpensWithItsFirstLine) {
  testsupport::WriteBytes(config + "/FILTERS/FILTER.TAB", "");
  queue("PLAIN", message("", "body\r\n"));
  runHost({"PLAIN"});
  EXPECT_TRUE(queued("PLAIN"));
  EXPECT_TRUE(testsupport::FilesBelow(logs).empty()) << reportLog();

  // A refused name is enough to produce one report line; the four lines are then the header,
  // Start, this message and End.
  runHost({"../Inbound/PLAIN"});
  const std::vector<std::string> written = lines(reportLog());
  ASSERT_EQ(written.size(), 4u) << reportLog();
  EXPECT_EQ(written[0].rfind("Time\tAction\tMessageID", 0), 0u);
  EXPECT_NE(written[1].find("\tStart\t"), std::string::npos);
  EXPECT_NE(written[2].find("FilterExecute: message ../Inbound/PLAIN of connector SMTP"), std::string::npos);
  EXPECT_NE(written[3].find("\tEnd\t"), std::string::npos);
}


TEST_F(Plugin, AttachLoadsThePluginsTheirStatusesAskFor) {
  struct Case {
    const char* name;
    std::map<std::string, uint32_t> settings;
    std::string variant;  // stand-ins linked into the application folder ("" none)
    int criterion;
    std::vector<std::string> printed, notPrinted;
    bool deleted;
    std::vector<std::string> calls;  // entry names called, in order
  } cases[] = {
      {"statuses absent", {}, "full", kSpam, {}, {"Bayesian", "Antivirus"}, false, {}},
      {"virus criterion without status", {}, "full", kVirus, {}, {"Antivirus"}, false, {}},
      {"no Bayesian library",
       {{"Bayesian Filtering Status", 1}, {"Bayesian Filtering Load Mode", 1}},
       "",
       kSpam,
       {"Bayesian Filter - Unable to locate Filter Provider."},
       {"Bayesian Filter Loading Library.."},
       false,
       {}},
      {"Bayesian load mode 1",
       {{"Bayesian Filtering Status", 1}, {"Bayesian Filtering Load Mode", 1}},
       "full",
       kSpam,
       {"Bayesian Filter Loading Library..", "Bayesian Filter - Loading Dictionary..",
        "Bayesian Filter - Loading Complete."},
       {},
       true,
       {"Initialize", "Execute", "CleanUp"}},
      {"Bayesian load mode 0",
       {{"Bayesian Filtering Status", 1}},
       "full",
       kSpam,
       {"Bayesian Filter Loading Library.."},
       {"Bayesian Filter - Loading Complete."},
       true,
       {"Execute", "CleanUp"}},
      {"Bayesian entry missing",
       {{"Bayesian Filtering Status", 1}, {"Bayesian Filtering Load Mode", 1}},
       "partial",
       kSpam,
       {"Bayesian Filter - Loading Failed."},
       {"Bayesian Filter - Loading Complete."},
       false,
       {}},
      {"antivirus", {{"Antivirus Status", 1}}, "full", kVirus, {"Antivirus Loading Library.."}, {}, true,
       {"ProviderExecute"}},
      {"no antivirus library",
       {{"Antivirus Status", 1}},
       "",
       kVirus,
       {"Antivirus Loading - Unable to locate Filter Provider."},
       {},
       false,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // gtest has already called it once; calling it again gives each case fresh folders and
    // settings.
    SetUp();
    for (const auto& [name, value] : c.settings) WriteRegistryDword(kFilterKey, name.c_str(), value);
    if (!c.variant.empty()) useStandIns(c.variant, {"ZVFLTBAYES", "ZVAVGEN"});
    deletingFilter(c.criterion, c.criterion == kSpam ? "0.5" : "1");
    queue("VIRUS1", message("", "body\r\n"));
    const testsupport::ProgramResult result = runHost();
    // printed must match up to the end of a line, while notPrinted may be any part, so "Bayesian"
    // rules out all its messages.
    for (const std::string& text : c.printed) EXPECT_NE(result.output.find(text + "\n"), std::string::npos) << text;
    for (const std::string& text : c.notPrinted) EXPECT_EQ(result.output.find(text), std::string::npos) << text;
    EXPECT_EQ(!queued("VIRUS1"), c.deleted);
    std::vector<std::string> called;
    for (const std::string& line : lines(testsupport::ReadBytes(calls))) called.push_back(line.substr(0, line.find('\t')));
    // Order counts too: Initialize at attach, Execute for the item, CleanUp at detach.
    EXPECT_EQ(called, c.calls);
  }
}

TEST_F(Plugin, EntriesGetTheQueuedFilesAndCountersAreWrittenOnlyWithUpdateStatistics) {
  for (uint32_t update : {0u, 1u}) {
    SCOPED_TRACE(update);
    SetUp();
    // No counter from an earlier pass may be left, and SetUp does not remove them.
    TearDown();
    WriteRegistryDword(ZV_ROOT_KEY, "Update Statistics", update);
    WriteRegistryDword(kFilterKey, "Bayesian Filtering Status", 1);
    WriteRegistryDword(kFilterKey, "Antivirus Status", 1);
    useStandIns("full", {"ZVFLTBAYES", "ZVAVGEN"});
    std::string criteria;
    // Both criteria are active in one filter, so a single item makes the Bayesian and the
    // antivirus plug-in run.
    for (int id = 0; id < kCriterionCount; ++id)
      criteria += id == kSpam ? "1\tR\t0.5\t0\td\t1\r\n" : id == kVirus ? "1\tR\t1\t0\td\t1\r\n" : "0\tR\t\t0\td\t1\r\n";
    testsupport::WriteBytes(config + "/FILTERS/FILTER.TAB", "FLT1\t1\tC1\t\tRule\r\n");
    testsupport::WriteBytes(config + "/FILTERS/CRITERIA/C1.TAB", criteria);
    testsupport::WriteBytes(config + "/FILTERS/ACTIONS/C1.TAB", "1\tT1\t\tCOPY_TO_BADMAIL\t\r\n");
    queue("VIRUS1", message("", "body\r\n"));
    runHost();
    const std::vector<std::string> called = lines(testsupport::ReadBytes(calls));
    // Initialize is absent, as the load mode is not set and reads as 0.
    ASSERT_EQ(called.size(), 3u);
    EXPECT_EQ(called[0], "Execute\t<FILENAME>" + root + "/SMTP/Inbound/Messages/VIRUS1</FILENAME><CMDFILE>" + root +
                             "/SMTP/Inbound/VIRUS1</CMDFILE>");
    EXPECT_EQ(called[1], "ProviderExecute\tMTAFILTER\tVIRUS1\tSMTP");
    EXPECT_EQ(called[2], "CleanUp\t");
    // Attaching asks for the counters to be set to 0 in both passes; with the setting at 0 none of
    // them is written.
    if (update == 0) {
      for (const char* name : {"Bayesian Total Scans", "Bayesian Detections", "Antivirus Total Scans",
                               "Antivirus Detected", "Service Start"})
        EXPECT_EQ(counter(name), UINT32_MAX) << name;
    } else {
      EXPECT_EQ(counter("Bayesian Total Scans"), 1u);
      EXPECT_EQ(counter("Bayesian Detections"), 1u);
      EXPECT_EQ(counter("Antivirus Total Scans"), 1u);
      EXPECT_EQ(counter("Antivirus Detected"), 1u);
      EXPECT_NE(counter("Service Start"), UINT32_MAX);
      EXPECT_NE(counter("Service Start"), 0u);
    }
  }
}

// The real Bayesian plug-in behind the SPAM_PROBABILITY criterion: the
// dictionary named by the default setting scores each queued message, the
// filter's threshold decides, and the score header is set in the message.
TEST_F(Plugin, TheBayesianPluginScoresForTheSpamProbabilityCriterion) {
  linkLibrary(ZV_APP_DIR, "ZVFLTBAYES");
  const std::string dictionary = Home().path("bayes-dictionary.txt");
  // "cheap" and "pills" are heavier in the first number, "meeting" and "agenda" in the second,
  // which puts SPAM1 above the threshold of 50 and HAM1 below it.
  testsupport::WriteBytes(dictionary, "Token\t10\t20\r\ncheap\t9\t1\r\npills\t8\t1\r\nmeeting\t1\t15\r\n"
                                      "agenda\t1\t12\r\n");
  WriteRegistryDword(kFilterKey, "Bayesian Filtering Status", 1);
  WriteRegistryDword(kFilterKey, "Bayesian Filtering Load Mode", 1);
  WriteRegistryString(kFilterKey, "Bayesian Filtering Default Dictionary", dictionary.c_str());
  deletingFilter(kSpam, "50");
  queue("HAM1", message("", "meeting agenda meeting\r\n"));
  // Arrives with a score of 0 in its header and is deleted all the same, so a score that comes
  // with the message does not decide.
  queue("SPAM1", message("X-ZV-Bayesian: 0.000000\r\n", "cheap pills cheap\r\n"));
  const testsupport::ProgramResult result = runHost();
  EXPECT_NE(result.output.find("Bayesian Filter - Loading Complete.\n"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("Dictionary Loaded.\n"), std::string::npos) << result.output;
  EXPECT_TRUE(queued("HAM1"));
  EXPECT_FALSE(queued("SPAM1"));
  const std::string ham = testsupport::ReadBytes(root + "/SMTP/Inbound/Messages/HAM1");
  const size_t header = ham.find("\r\nX-ZV-Bayesian: ");
  ASSERT_NE(header, std::string::npos) << ham;
  // 17 is the length of "\r\nX-ZV-Bayesian: ", line end and space included, so stod starts at the
  // number.
  EXPECT_LT(std::stod(ham.substr(header + 17)), 50.0) << ham;
  EXPECT_NE(reportLog().find("Executed\tSPAM1\t"), std::string::npos) << reportLog();
}

}  // namespace
