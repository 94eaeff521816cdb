// The content filters extension ZVAdminAV over a zvsetup installation: the
// Filters node below a server, the plug-in rows and their Enable and
// Disable, the report log lists, the address lists' separators mended at
// load, the General, plug-in, Bayesian, auto-training and antivirus pages
// with their dialogs, the preset test with scripted scanners and the real
// clamscan, and a server taken for remote.
#include <gtest/gtest.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "admin/services/tests/extension_test_support.h"
#include "platform/console/tests/console_test_support.h"
#include "platform/registry.h"
#include "testsupport/dependencies.h"
#include "testsupport/files.h"

namespace svctest {
namespace {

// The MTAFILTER key and the preset keys lie below this one. Its own values hold the antivirus
// plug-in's log settings, while kMtaFilter holds those of the message filter, under the same value
// names.
constexpr char kFilters[] = "SOFTWARE\\Zelvane\\Zelvane\\Agents\\MTA\\Filters";
constexpr char kMtaFilter[] = "SOFTWARE\\Zelvane\\Zelvane\\Agents\\MTA\\Filters\\MTAFILTER";
constexpr char kNotice[] = "The changes you have made require a restart of the MTA service before they become active.";
constexpr char kPassed[] = "The configuration for this antivirus module appears to be correct.";
constexpr char kFailed[] =
    "There appears to be an error with the antivirus configuration. Please check your settings and make sure no "
    "resident scanner is active.";

// The name may itself contain a backslash: "ZVOther\\Default" leads to the subkey with that
// preset's default options.
std::string presetKey(const std::string& name) { return std::string(kFilters) + "\\" + name; }

// Each test prepares registry values and folders, then drives the console with JSON requests and
// compares replies, prompts and stored values. Sheets are addressed by the id that open() returns.
// The functions open(), sheet(), set() and press() keep their reply in last_, which state() reads;
// request() and select() do not touch it, so state() after one of those still describes the
// previous sheet reply.
class ContentFilters : public ::testing::Test {
 protected:
  void SetUp() override {
    freshLogs();
    const std::string root = treetest::store().root;
    filterLogs_ = testsupport::FreshFolder(root + "/filterlogs");
    avLogs_ = testsupport::FreshFolder(root + "/avlogs");
    scratch_ = testsupport::FreshFolder(root + "/scratch");
    tools_ = testsupport::FreshFolder(root + "/scanners");
    // Deleted before the folders are written, because the values set next lie in and below this
    // key. Reversing the order would lose the log and scratch directories, and presets from an
    // earlier test would otherwise appear in the list and in "Processing Order".
    zv::reg::deleteKey(zv::reg::Hive::LocalMachine, kFilters);
    setText(kMtaFilter, "Activity Log Directory", filterLogs_);
    setText(kFilters, "Activity Log Directory", avLogs_);
    setText(kMtaFilter, "Antivirus Scratch Directory", scratch_);
    // The test's scanners are the installation's programs.
    setText("SOFTWARE\\Zelvane\\Zelvane", "Event Program Directory", tools_);
  }

  // Builds one request for a node below the server. The argument "more" is raw JSON pasted after
  // the path, so it has to start with a comma. The console and the server name come from con_ and
  // server_, which lets the remote test send the same requests elsewhere.
  Json request(const std::string& what, const std::vector<std::string>& below, const std::string& more = "") {
    return (*con_)(R"({"do":")" + what + R"(","path":)" + serverPath(below, server_) + more + "}");
  }
  Json select(const std::vector<std::string>& below) { return request("select", below); }
  // Opens a sheet (of a row when given); its id.
  int open(const std::vector<std::string>& below, const std::string& row = "", const std::string& answers = "[]") {
    // Selects the node, then asks for its properties. With a row given, the sheet is that
    // plug-in's; without one, it is the node's. The answers serve messages that appear while the
    // sheet loads. The result is -1 when the reply holds no sheet. EXPECT is used because the
    // fatal ASSERT macros do not compile in a function that returns a value.
    select(below);
    last_ = request("verb", below,
                    R"(,"verb":"properties","answers":)" + answers +
                        (row.empty() ? std::string() : R"(,"rows":[)" + quoted(row) + "]"));
    EXPECT_TRUE(ok(last_)) << zv::writeJson(last_);
    return last_.member("sheet") ? sheetId(last_) : -1;
  }
  Json sheet(int id, const std::string& what, const std::string& more = "") {
    last_ = (*con_)(R"({"do":")" + what + R"(","sheet":)" + std::to_string(id) + more + "}");
    return last_;
  }
  // Values travel as strings: "1" or "0" for a check box, the caption for an option group, the
  // row's name for a list. The answers are for prompts the change itself may raise.
  Json set(int id, const std::string& page, const std::string& control, const std::string& value,
           const std::string& answers = "[]") {
    return sheet(id, "set", R"(,"page":)" + quoted(page) + R"(,"control":")" + control + R"(","value":)" +
                                quoted(value) + R"(,"answers":)" + answers);
  }
  Json press(int id, const std::string& page, const std::string& control, const std::string& answers = "[]") {
    return sheet(id, "press", R"(,"page":)" + quoted(page) + R"(,"control":")" + control + R"(","answers":)" + answers);
  }
  // value, then " disabled" and " hidden", of a control of the last sheet.
  std::string state(const std::string& page, const std::string& control) {
    const Json* c = sheetControl(sheetOf(last_), page, control);
    if (!c) return "<none>";
    std::string out = text(c->member("value"));
    if (!c->member("enabled")->boolean) out += " disabled";
    if (!c->member("visible")->boolean) out += " hidden";
    return out;
  }
  // An executable script of the test's own.
  std::string script(const std::string& name, const std::string& body) {
    // Writes into tools_, which SetUp has made the Event Program Directory, so the scanner may be
    // started by the preset test. The mode 0755 is needed because the file is run as a program.
    const std::string path = tools_ + "/" + name;
    testsupport::WriteBytes(path, "#!/bin/sh\n" + body);
    EXPECT_EQ(chmod(path.c_str(), 0755), 0);
    return path;
  }
  // Writes one preset as a subkey of the filters key. Type 1 makes it appear in the antivirus
  // page's list; another test stores Type 2 and expects no row. The last three arguments decide
  // the verdict: whether the exit code counts, which codes are listed, and whether a listed code
  // means that the scanner found the file.
  void preset(const std::string& name, const std::string& program, uint32_t status, const std::string& agent,
              const std::string& parameters, uint32_t byExitCode, const std::string& codes, uint32_t inclusive) {
    const std::string key = presetKey(name);
    setDword(key, "Type", 1);
    setText(key, "Program Name", program);
    setText(key, "Program Info", program + " scans from the command line");
    setDword(key, "Status", status);
    setText(key, "Antivirus Agent", agent);
    setText(key, "Antivirus Parameters", parameters);
    setDword(key, "Exit Code Enabled", byExitCode);
    setText(key, "Exit Codes", codes);
    setDword(key, "Exit Codes Error Inclusive", inclusive);
  }
  // Presses "Test settings..." of the preset on the antivirus page.
  Json runTest(const std::string& name, const std::string& answers = R"(["ok","ok","ok"])") {
    // Opens a new sheet for the run, so the page loads the preset as it was just written. The
    // default answers cover up to three messages; the cases that use them bring up one or two.
    const int id = open(plugins_, "ZVAVFilter");
    set(id, "General", "lvwApps", name);
    return press(id, "General", "cmdTest", answers);
  }

  const std::vector<std::string> plugins_{"Filters", "Zelvane Message Filter"};
  std::string server_ = "localhost";
  std::string filterLogs_, avLogs_, scratch_, tools_;
  Console console_;
  Console* con_ = &console_;  // the console the requests go to
  Json last_;
};

TEST_F(ContentFilters, TheNodesAndThePluginRowsByTheirStoredSwitches) {
  // Expanding the Logs node walks the whole branch, so a failure in any node on the way shows here
  // before the lists are compared.
  ASSERT_TRUE(ok(request("expand", {"Filters", "Zelvane Message Filter", "Logs"})));
  Json reply = request("node", {"Filters"});
  EXPECT_EQ(text(&at(reply, "key")), "nodFilters");
  EXPECT_EQ(column(select({"Filters"})), (std::vector<std::string>{"Zelvane Message Filter"}));
  EXPECT_EQ(column(select({"Filters", "Zelvane Message Filter", "Logs"})),
            (std::vector<std::string>{"Filters", "Antivirus"}));
  // Only 1 is "Enabled", and only the other command is active.
  const struct {
    std::optional<uint32_t> value;
    const char* status;
    std::vector<std::string> menu;
  } cases[] = {
      {1, "Enabled", {"mnuAVFilterEnable:inactive", "mnuAVFilterDisable"}},
      {0, "Disabled", {"mnuAVFilterEnable", "mnuAVFilterDisable:inactive"}},
      {2, "Disabled", {"mnuAVFilterEnable", "mnuAVFilterDisable:inactive"}},
      {std::nullopt, "Disabled", {"mnuAVFilterEnable", "mnuAVFilterDisable:inactive"}},
  };
  for (const auto& c : cases) {
    if (c.value) setDword(kMtaFilter, "Antivirus Status", *c.value);
    else removeValue(kMtaFilter, "Antivirus Status");
    // Set again in each round so that the first row stays "Enabled" and a difference in the column
    // can come from the antivirus row alone.
    setDword(kMtaFilter, "Bayesian Filtering Status", 1);
    reply = select(plugins_);
    ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
    EXPECT_EQ(text(&at(reply, "view.tag")), "ZVFilter");
    EXPECT_EQ(column(reply, 0), (std::vector<std::string>{"Enabled", c.status}));
    EXPECT_EQ(column(reply, 1), (std::vector<std::string>{"Zelvane Bayesian Filter", "Zelvane Antivirus Filter"}));
    // The tag joins the view's tag and the row's name with a tab. Requests name the row by the
    // second part, "ZVAVFilter".
    EXPECT_EQ(text(&at(reply, "view.rows.1.tag")), "ZVFilter\tZVAVFilter");
    EXPECT_EQ(treetest::menuStates(request("menu", plugins_, R"(,"rows":["ZVAVFilter"])")), c.menu);
  }
  // Enable writes 1 and the row follows at once; Disable of the other row 0.
  reply = request("click", plugins_, R"(,"rows":["ZVAVFilter"],"item":"mnuAVFilterEnable")");
  // Switching from the row's menu raises no restart notice, unlike an apply on the pages. The last
  // case above left the antivirus value missing, so the stored 1 can only come from this click.
  EXPECT_EQ(promptTexts(reply), (std::vector<std::string>{}));
  EXPECT_EQ(stored(kMtaFilter, "Antivirus Status"), "dword:1");
  request("click", plugins_, R"(,"rows":["ZVBayesianFilter"],"item":"mnuBayesFilterDisable")");
  EXPECT_EQ(zvregGet(kMtaFilter, "Bayesian Filtering Status"), "0");
  // Both rows have changed places: the Bayesian row went from 1 to 0 and the antivirus row from
  // missing to 1.
  EXPECT_EQ(column(select(plugins_), 0), (std::vector<std::string>{"Disabled", "Enabled"}));
}

TEST_F(ContentFilters, ReportLogsByPrefixViewedAndDeleted) {
  // One folder for both plug-ins: each node takes its own prefix, in any case.
  setText(kFilters, "Activity Log Directory", filterLogs_);
  writeFile(filterLogs_ + "/MTAFILTER-Report-240101.log", "filter one", 300);
  writeFile(filterLogs_ + "/mtafilter-report-240102.log", "two", 100);
  writeFile(filterLogs_ + "/ZVAVGEN-Report-240101.log", "antivirus", 200);
  writeFile(filterLogs_ + "/other.log", "neither");
  const std::vector<std::string> filterNode{"Filters", "Zelvane Message Filter", "Logs", "Filters"};
  const std::vector<std::string> avNode{"Filters", "Zelvane Message Filter", "Logs", "Antivirus"};
  Json reply = select(filterNode);
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  // The row for 240102 comes before 240101, so the list is not in ascending order of name. The
  // second column is the size in bytes: "two" has 3 and "filter one" has 10.
  EXPECT_EQ(column(reply), (std::vector<std::string>{"mtafilter-report-240102.log", "MTAFILTER-Report-240101.log"}));
  EXPECT_EQ(column(reply, 1), (std::vector<std::string>{"3", "10"}));
  // The tag carries the full path behind the tab, while requests name the row by its file name.
  EXPECT_EQ(text(&at(reply, "view.rows.1.tag")), "logitems\t" + filterLogs_ + "/MTAFILTER-Report-240101.log");
  EXPECT_EQ(column(select(avNode)), (std::vector<std::string>{"ZVAVGEN-Report-240101.log"}));
  // A double click shows the file.
  select(avNode);
  reply = request("activate", avNode, R"(,"rows":["ZVAVGEN-Report-240101.log"])");
  ASSERT_EQ(promptTexts(reply), (std::vector<std::string>{"antivirus"}));
  EXPECT_EQ(text(prompt(reply, 0).member("kind")), "view");
  // Several rows: one already gone, the other deleted, one message, the list again.
  select(filterNode);
  // Removed after the list was filled, so the row can still be named in the delete request
  // although its file is gone.
  removeFile(filterLogs_ + "/mtafilter-report-240102.log");
  // Two rows bring the question in the plural, answered here with "ok", and a second answer closes
  // the failure message. The missing file must not stop the other one from being deleted,
  // whichever of them comes first.
  reply = request("verb", filterNode,
                  R"(,"verb":"delete","rows":["MTAFILTER-Report-240101.log","mtafilter-report-240102.log"],)"
                  R"("answers":["ok","ok"])");
  EXPECT_EQ(promptTexts(reply), (std::vector<std::string>{"Are you sure you wish to delete these log files?",
                                                          "Could not delete all the log files you selected. They may "
                                                          "be in use."}));
  EXPECT_FALSE(testsupport::Exists(filterLogs_ + "/MTAFILTER-Report-240101.log"));
  EXPECT_EQ(column(select(filterNode)), (std::vector<std::string>{}));
  // One row, answered Yes.
  select(avNode);
  reply = request("verb", avNode, R"(,"verb":"delete","rows":["ZVAVGEN-Report-240101.log"],"answers":["yes"])");
  EXPECT_EQ(promptTexts(reply), (std::vector<std::string>{"Are you sure you want to delete this log file?"}));
  EXPECT_FALSE(testsupport::Exists(filterLogs_ + "/ZVAVGEN-Report-240101.log"));
  EXPECT_TRUE(testsupport::Exists(filterLogs_ + "/other.log"));
  // A folder that does not exist.
  setText(kFilters, "Activity Log Directory", filterLogs_ + "/missing");
  reply = select(avNode);
  // No answer was sent with the selection, so the message is still waiting and is read as pending.
  EXPECT_EQ(pendingText(reply), "Could not find path:\r\n" + filterLogs_ + "/missing");
}

TEST_F(ContentFilters, LoadingMendsTheSeparatorsOfTheAddressLists) {
  setText(kMtaFilter, "Known Spammer Addresses", "[SMTP:a@x.org];[SMTP:b@x.org]");
  setText(kMtaFilter, "Good Mail Addresses", "[SMTP:c@x.org],[SMTP:d@x.org]");
  // A second console, created after the two values are set, so that its load finds them. The
  // fixture's own console already existed by then.
  Console fresh;
  ASSERT_TRUE(ok(fresh(R"({"do":"select","path":)" + serverPath({"Filters"}) + "}")));
  // The semicolon between the two entries becomes a comma and the entries themselves stay as they
  // are. The other list already has its comma and must come back unchanged, which shows that
  // mending a correct list does no harm.
  EXPECT_EQ(stored(kMtaFilter, "Known Spammer Addresses"), "sz:[SMTP:a@x.org],[SMTP:b@x.org]");
  EXPECT_EQ(stored(kMtaFilter, "Good Mail Addresses"), "sz:[SMTP:c@x.org],[SMTP:d@x.org]");
}

TEST_F(ContentFilters, GeneralAndPluginPagesWriteWhatTheyShowWithTheNoticeOnce) {
  // The Filters node: Enabled missing is unticked; OK without an edit writes 0 silently.
  int id = open({"Filters"});
  EXPECT_EQ(state("General", "chkEnableVirusChecking"), "0");
  Json reply = sheet(id, "apply");
  EXPECT_EQ(promptTexts(reply), (std::vector<std::string>{}));
  set(id, "General", "chkEnableVirusChecking", "1");
  // Going from 0 to 1 is the first change of this sheet that needs a restart, so the notice
  // appears now.
  reply = sheet(id, "apply", R"(,"answers":["ok"])");
  EXPECT_EQ(promptTexts(reply), (std::vector<std::string>{kNotice}));
  EXPECT_EQ(text(prompt(reply, 0).member("title")), "Warning");
  EXPECT_EQ(stored(kFilters, "Enabled"), "dword:1");
  set(id, "General", "chkEnableVirusChecking", "0");
  // Still the same sheet: the value goes back from 1 to 0 and is stored, but the notice has been
  // shown and is not repeated. No answer is supplied, so a second notice would turn up in the
  // prompts.
  reply = sheet(id, "ok");
  EXPECT_EQ(promptTexts(reply), (std::vector<std::string>{}));
  EXPECT_EQ(stored(kFilters, "Enabled"), "dword:0");

  // The message filter node: the log box follows its switch; unticked keeps the folder.
  setDword(kMtaFilter, "Activity Log Enabled", 1);
  id = open(plugins_);
  EXPECT_EQ(state("General", "txtActivityLogPath"), filterLogs_);
  EXPECT_EQ(state("General", "txtScratch"), scratch_);
  // Filling the controls from the registry must not count as an edit.
  EXPECT_FALSE(at(last_, "sheet.pages.0.changed").boolean);
  set(id, "General", "chkActivityLog", "0");
  // The box keeps its text while it is disabled, which is why the folder can be stored unchanged
  // below. The browse button has no value, so its state is just " disabled".
  EXPECT_EQ(state("General", "txtActivityLogPath"), filterLogs_ + " disabled");
  EXPECT_EQ(state("General", "cmdBrowseActivity"), " disabled");
  set(id, "General", "txtScratch", "/no/such/scratch");
  reply = sheet(id, "ok", R"(,"answers":["ok"])");
  EXPECT_EQ(promptTexts(reply), (std::vector<std::string>{kNotice}));
  EXPECT_EQ(stored(kMtaFilter, "Activity Log Enabled"), "dword:0");
  EXPECT_EQ(stored(kMtaFilter, "Activity Log Directory"), "sz:" + filterLogs_);
  // The scratch folder is stored although it does not exist. The page does not check it; the
  // preset test reports a missing one when it runs.
  EXPECT_EQ(stored(kMtaFilter, "Antivirus Scratch Directory"), "sz:/no/such/scratch");
}

TEST_F(ContentFilters, BayesianPagesStoreTheirModesAndEachTellsOnce) {
  // The order on the page differs from the stored codes. Code 0 is the second option, 1 the third
  // and 2 the first. A missing value is treated like 0 and saved as 0, while 7 falls to the first
  // option and is saved as 2, so an unknown code does not survive an apply.
  const struct {
    std::optional<uint32_t> stored;
    int shown;          // the option's place top to bottom
    const char* saved;  // what an apply writes
  } modes[] = {{std::nullopt, 1, "dword:0"}, {0, 1, "dword:0"}, {1, 2, "dword:1"}, {2, 0, "dword:2"}, {7, 0, "dword:2"}};
  const char* const options[] = {
      "Measure highest and lowest percentiles of the most frequent tokens (recommended)",
      "Measure all tokens in message (requires large dictionary)",
      "Measure tokens within the highest and lowest percentiles (small dictionary)"};
  for (const auto& m : modes) {
    if (m.stored) setDword(kMtaFilter, "Bayesian Calculation Mode", *m.stored);
    else removeValue(kMtaFilter, "Bayesian Calculation Mode");
    // A new sheet for each mode. Since the notice is given once per sheet, it is expected again in
    // each round.
    const int id = open(plugins_, "ZVBayesianFilter");
    EXPECT_EQ(state("General", "optCalculationMethod"), options[m.shown]);
    // Checked and cleared again: a change; every value is written.
    set(id, "General", "chkProcessHTML", "1");
    set(id, "General", "chkProcessHTML", "0");
    Json reply = sheet(id, "ok", R"(,"answers":["ok"])");
    EXPECT_EQ(promptTexts(reply), (std::vector<std::string>{kNotice}));
    EXPECT_EQ(stored(kMtaFilter, "Bayesian Calculation Mode"), m.saved);
  }
  EXPECT_EQ(stored(kMtaFilter, "Bayesian Process HTML"), "dword:0");
  // Nothing stored this value before, so it shows that an apply writes the empty box as an empty
  // string and does not leave the value missing.
  EXPECT_EQ(stored(kMtaFilter, "Bayesian Filtering Default Dictionary"), "sz:");
  // Edits on both pages and one apply: two notices; a second apply none.
  const int id = open(plugins_, "ZVBayesianFilter");
  set(id, "General", "optCalculationMethod", options[2]);
  set(id, "General", "txtDictionaryPath", "/dictionaries/none.tab");
  // Moves to the second page while the edits on the first are still unsaved. The single apply
  // below has to store both pages.
  sheet(id, "page", R"(,"page":"Auto-training")");
  set(id, "Auto-training", "chkEnabled", "1");
  Json reply = sheet(id, "apply", R"(,"answers":["ok","ok"])");
  // Here each page keeps its own record of having told the user, hence two notices for one apply.
  // The later change of the training mode from 1 to 0 stays silent, because that page has already
  // given its notice.
  EXPECT_EQ(promptTexts(reply), (std::vector<std::string>{kNotice, kNotice}));
  EXPECT_EQ(stored(kMtaFilter, "Bayesian Calculation Mode"), "dword:1");
  EXPECT_EQ(stored(kMtaFilter, "Bayesian Filtering Default Dictionary"), "sz:/dictionaries/none.tab");
  EXPECT_EQ(stored(kMtaFilter, "Bayesian Training Mode"), "dword:1");
  set(id, "Auto-training", "chkEnabled", "0");
  reply = sheet(id, "ok");
  EXPECT_EQ(promptTexts(reply), (std::vector<std::string>{}));
  EXPECT_EQ(stored(kMtaFilter, "Bayesian Training Mode"), "dword:0");
}

// The answers a dialog takes: a press, the input box's text, then OK.
// The answers to "Add..." with each text, and "ok" to the refusal of each refused one.
std::string adds(const std::vector<std::pair<std::string, bool>>& answers) {
  // Each entry ends with a comma, so the caller has to append a last answer. For example,
  // {"no-at", true} becomes the press of cmdAdd, the text "no-at" and "ok" for the refusal. An
  // accepted text has no third part; a surplus "ok" would be taken as the answer to the next
  // prompt and shift the rest.
  std::string out;
  for (const auto& [typed, refused] : answers)
    out += R"({"press":"cmdAdd"},{"text":)" + quoted(typed) + "}," + (refused ? R"("ok",)" : "");
  return out;
}

TEST_F(ContentFilters, AddressListDialogsListAddAndRemove) {
  setText(kMtaFilter, "Known Spammer Addresses", "[SMTP:trap@x.org],bare@x.org");
  const int id = open(plugins_, "ZVBayesianFilter");
  sheet(id, "page", R"(,"page":"Auto-training")");
  // Accepted as typed, duplicates too; refused with the box, the dialog staying.
  Json reply = press(id, "Auto-training", "cmdEditHoneyPot",
                     "[" +
                         adds({{"*@", false}, {"*@spam.example", false}, {"trap@x.org", false}, {" lead@x.org", true},
                               {"a,b@x.org", true}, {"no-at", true}, {"x]@y.org", true}, {"", false}}) +
                         R"({"press":"cmdOK"}])");
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  std::vector<std::string> refusals;
  // The prompts also include the dialog and the input boxes, so the messages are picked out by
  // their kind. Four of the eight texts are refused: the one with a leading space, the one with a
  // comma, the one without an at sign and the one with a closing bracket. The empty text is
  // dropped without a message and adds nothing.
  for (const auto& p : at(reply, "prompts").items)
    if (text(p.member("kind")) == "message") refusals.push_back(text(p.member("text")));
  EXPECT_EQ(refusals, std::vector<std::string>(4, "You must enter a valid email address."));
  EXPECT_EQ(stored(kMtaFilter, "Known Spammer Addresses"),
            "sz:[SMTP:trap@x.org],[SMTP:bare@x.org],[SMTP:*@],[SMTP:*@spam.example],[SMTP:trap@x.org]");
  // The dialog writes the registry itself on OK. The page has nothing left to apply and must not
  // be marked as changed.
  EXPECT_FALSE(at(last_, "sheet.pages.1.changed").boolean);
  // The list as shown, a removal confirmed and one declined; Cancel writes nothing.
  reply = press(id, "Auto-training", "cmdEditHoneyPot",
                R"([{"set":{"lstAddresses":"bare@x.org"},"press":"cmdRemove"},"yes",)"
                R"({"set":{"lstAddresses":"trap@x.org"},"press":"cmdRemove"},"no","cancel"])");
  const Json* form = nullptr;
  // Keeps the last form among the prompts; the title checked below belongs to it.
  for (const auto& p : at(reply, "prompts").items)
    if (text(p.member("kind")) == "form") form = p.member("form");
  ASSERT_NE(form, nullptr) << zv::writeJson(reply);
  EXPECT_EQ(text(form->member("title")), "Honeypot Addresses");
  EXPECT_EQ(stored(kMtaFilter, "Known Spammer Addresses"),
            "sz:[SMTP:trap@x.org],[SMTP:bare@x.org],[SMTP:*@],[SMTP:*@spam.example],[SMTP:trap@x.org]");
  // The ham list: emptied and written empty.
  setText(kMtaFilter, "Good Mail Addresses", "[SMTP:good@x.org]");
  reply = press(id, "Auto-training", "cmdEditHam",
                R"([{"set":{"lstAddresses":"good@x.org"},"press":"cmdRemove"},"yes",{"press":"cmdOK"}])");
  // Prompt 0 is the dialog itself, so the question about the removal is at 1.
  EXPECT_EQ(promptTexts(reply).at(1), "Are you sure you wish to remove the selected address?");
  // Removing the last address stores an empty string; the value itself stays in the key.
  EXPECT_EQ(stored(kMtaFilter, "Good Mail Addresses"), "sz:");
}

TEST_F(ContentFilters, TheAntivirusPageListsPresetsAndWritesThemInFull) {
  // The two presets differ in every respect the page shows: ZVClam is enabled and judged by exit
  // code, ZVOther is disabled and judged by whether the file is deleted. ZVOther also has a
  // Default subkey, and further values that the options dialog has no field for.
  preset("ZVClam", "Clam scanner", 1, "/opt/clam/scan", "[AGENT] [FILENAME]", 1, "1", 1);
  preset("ZVOther", "Other scanner", 0, "/opt/other/scan", "[AGENT] /DEL [FILENAME]", 0, "", 0);
  setText(presetKey("ZVOther"), "Antivirus Scratch Directory", "/carried/scratch");
  setText(presetKey("ZVOther"), "Notification Address", "[SMTP:av@x.org]");
  setDword(presetKey("ZVOther"), "Message Handling", 2);
  setText(presetKey("ZVOther\\Default"), "Antivirus Agent", "/opt/other/default");
  setText(presetKey("ZVOther\\Default"), "Antivirus Parameters", "[AGENT] -REMOVE [FILENAME]");
  setText(presetKey("ZVOther\\Default"), "Exit Codes", "3 4");
  setDword(presetKey("ZVOther\\Default"), "Exit Code Enabled", 1);
  // Type 2 keeps this subkey out of the page's list, where two rows are expected, but not out of
  // "Processing Order", which takes its name as well.
  setDword(presetKey("ZVNotOne"), "Type", 2);
  setDword(kFilters, "Activity Log Enabled", 1);
  int id = open(plugins_, "ZVAVFilter");
  const Json* apps = sheetControl(sheetOf(last_), "General", "lvwApps");
  ASSERT_NE(apps, nullptr);
  ASSERT_EQ(apps->member("rows")->items.size(), 2u) << zv::writeJson(*apps);
  EXPECT_EQ(text(&apps->member("rows")->items[1].member("cells")->items[1]), "Disabled");
  // No row was chosen yet, so the check box and buttons show that the first row, ZVClam, is
  // selected when the page opens.
  EXPECT_EQ(state("General", "chkAVEnabled"), "1");
  EXPECT_EQ(state("General", "cmdTest"), "");
  // The label's value names the selected preset, but pressing it opens the help topic without the
  // part after the question mark.
  EXPECT_EQ(state("General", "lblInfo"), "/help/antivirusfiltering.htm?av=ZVClam");
  EXPECT_EQ(text(&at(press(id, "General", "lblInfo"), "help.0")), "zvhelp.chm::/antivirusfiltering.htm");
  // The other preset: enabled here, its options from the defaults, the question answered Yes.
  set(id, "General", "lvwApps", "ZVOther");
  // ZVOther is stored with Status 0, so its buttons are off. Ticking the box turns them on at
  // once, before anything is applied.
  EXPECT_EQ(state("General", "cmdOptions"), " disabled");
  set(id, "General", "chkAVEnabled", "1");
  EXPECT_EQ(state("General", "cmdOptions"), "");
  // The answers in order: load the defaults, type a message and press OK; answer "no" to the
  // question, which returns to the dialog with its fields kept; choose how the return code is
  // matched and press OK; answer "yes". Had "no" closed the dialog or cleared it, the text
  // "Removed." would not be stored below.
  Json reply = press(id, "General", "cmdOptions",
                     R"([{"press":"cmdDefault"},{"set":{"txtMessage":"Removed."},"press":"cmdOK"},"no",)"
                     R"({"set":{"cboReturnCode":"Match a return code"},"press":"cmdOK"},"yes"])");
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  std::vector<std::string> messages;
  for (const auto& p : at(reply, "prompts").items)
    if (text(p.member("kind")) == "message") messages.push_back(text(p.member("text")));
  // The question comes up at both presses of OK. The loaded defaults combine -REMOVE in the
  // parameters with a check of the exit code, and that combination is what raises it.
  ASSERT_EQ(messages.size(), 2u) << zv::writeJson(reply);
  EXPECT_EQ(messages.at(0),
            "You command line options appear to delete infected attachments. \nThis may not work since you are "
            "checking the return code. Do you wish to continue?");
  // A log folder that does not exist stops the apply after its switch.
  set(id, "General", "txtActivityLogPath", avLogs_ + "/missing");
  reply = sheet(id, "apply", R"(,"answers":["ok"])");
  EXPECT_EQ(promptTexts(reply), (std::vector<std::string>{"The activity log directory is not valid. Please change."}));
  // The value is still missing, which shows that the apply ended before it reached the processing
  // order. The sheet stays open, so the folder can be corrected and the same edits saved with OK.
  EXPECT_EQ(stored(kFilters, "Processing Order"), "");
  set(id, "General", "txtActivityLogPath", avLogs_);
  reply = sheet(id, "ok", R"(,"answers":["ok"])");
  EXPECT_EQ(promptTexts(reply), (std::vector<std::string>{kNotice}));
  const std::string other = presetKey("ZVOther");
  EXPECT_EQ(stored(other, "Status"), "dword:1");
  EXPECT_EQ(stored(other, "Antivirus Agent"), "sz:/opt/other/default");
  EXPECT_EQ(stored(other, "Antivirus Parameters"), "sz:[AGENT] -REMOVE [FILENAME]");
  EXPECT_EQ(stored(other, "Antivirus Notification Message"), "sz:Removed.");
  EXPECT_EQ(stored(other, "Exit Code Enabled"), "dword:1");
  EXPECT_EQ(stored(other, "Exit Codes"), "sz:3 4");
  // Follows from the choice "Match a return code" in the dialog; the preset was written with 0.
  EXPECT_EQ(stored(other, "Exit Codes Error Inclusive"), "dword:1");
  // What the dialog does not show is carried as it was.
  EXPECT_EQ(stored(other, "Antivirus Scratch Directory"), "sz:/carried/scratch");
  EXPECT_EQ(stored(other, "Notification Address"), "sz:[SMTP:av@x.org]");
  EXPECT_EQ(stored(other, "Message Handling"), "dword:2");
  // This value was missing before. Writing a preset in full therefore also creates values it did
  // not have, here as 0.
  EXPECT_EQ(stored(other, "Send Return Notification"), "dword:0");
  // The preset that was not edited keeps its agent.
  EXPECT_EQ(stored(presetKey("ZVClam"), "Antivirus Agent"), "sz:/opt/clam/scan");
  EXPECT_EQ(stored(kFilters, "Activity Log Directory"), "sz:" + avLogs_);
  // Every subkey in the registry's order.
  EXPECT_EQ(stored(kFilters, "Processing Order"), "sz:MTAFILTER,ZVClam,ZVNotOne,ZVOther");
  // Unticking shows "Disabled" at once and turns the buttons off.
  id = open(plugins_, "ZVAVFilter");
  set(id, "General", "chkAVEnabled", "0");
  EXPECT_EQ(state("General", "cmdTest"), " disabled");
  // Looked up again because the pointer has to refer to the newest reply in last_; the earlier one
  // belonged to a sheet reply that has since been replaced.
  apps = sheetControl(sheetOf(last_), "General", "lvwApps");
  EXPECT_EQ(text(&apps->member("rows")->items[0].member("cells")->items[1]), "Disabled");
}

TEST_F(ContentFilters, ThePresetTestJudgesAsThePresetSays) {
  // The script ends with whatever the environment variable CODE holds, so one scanner serves many
  // cases. The second script deletes its first argument, the test file, and returns 0.
  const std::string code = script("exit-code", "exit \"$CODE\"\n");
  const std::string deleter = script("deleter", "rm -f \"$1\"\nexit 0\n");
  // With "1 2" listed, exit code 2 passes when listed codes mean a find and fails when they mean
  // the opposite; code 3 passes in that opposite reading. The word "any" is matched in lower case
  // only: "ANY" is compared as a code, so 3 does not match it. With the exit code switched off,
  // the verdict rests on whether the test file is gone.
  const struct {
    const char* name;
    std::string agent;
    uint32_t byExitCode;
    const char* codes;
    uint32_t inclusive;
    const char* exit;
    std::vector<std::string> prompts;
  } cases[] = {
      {"listed, inclusive", code, 1, "1 2", 1, "2", {kPassed}},
      {"listed, exclusive", code, 1, "1 2", 0, "2", {kFailed}},
      {"unlisted, exclusive", code, 1, "1  2", 0, "3", {kPassed}},
      {"any, nonzero", code, 1, "any", 0, "3", {kPassed}},
      {"any, zero, inclusive", code, 1, "any", 1, "0", {kFailed}},
      {"any, zero, exclusive", code, 1, "any", 0, "0", {kPassed}},
      {"ANY is a code", code, 1, "ANY", 1, "3", {kFailed}},
      {"no codes, file kept", code, 1, "", 1, "5",
       {"Error: AV-1000 Antivirus module returned 5 but no return codes were configured. Please check registry "
        "settings.",
        kFailed}},
      {"no codes, file gone", deleter, 1, "", 1, "0",
       {"Error: AV-1001 Antivirus module returned 0 but no return codes were configured. The test appears to have "
        "passed, but you should check registry settings for this antivirus module.",
        kPassed}},
      {"deleted", deleter, 0, "", 0, "0", {kPassed}},
      {"not deleted", code, 0, "", 0, "1", {"Error: AV-1005 Antivirus Checker Failed - Virus Not Detected", kFailed}},
      {"missing agent", tools_ + "/missing", 1, "1", 1, "0",
       {"Error: AV-1004 Antivirus agent could not run because the path to the antivirus module is incorrect or "
        "invalid. The current path is (" + tools_ + "/missing)",
        kFailed}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Set before the test is started, because the scanner inherits the environment at that moment.
    setenv("CODE", c.exit, 1);
    preset("ZVScript", "Script", 1, c.agent, "[AGENT] [FILENAME]", c.byExitCode, c.codes, c.inclusive);
    Json reply = runTest("ZVScript");
    ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
    // The last prompt is the verdict and an explanation, if there is one, comes before it.
    EXPECT_EQ(promptTexts(reply), c.prompts);
    EXPECT_EQ(text(prompt(reply, c.prompts.size() - 1).member("title")), "Success");
    // The test file must be gone in each case, including those where the scanner left it in place
    // or could not be started.
    EXPECT_FALSE(testsupport::Exists(scratch_ + "/EICAR.ZIP"));
  }
  unsetenv("CODE");
  // No scratch folder.
  preset("ZVScript", "Script", 1, code, "[AGENT] [FILENAME]", 1, "1", 1);
  setText(kMtaFilter, "Antivirus Scratch Directory", scratch_ + "/missing");
  Json reply = runTest("ZVScript");
  // Only the first prompt is compared here; it must name the configured folder that is missing.
  EXPECT_EQ(promptTexts(reply).at(0), "Error: AV-1006 The Scratch Directory (" + scratch_ +
                                          "/missing) configured in the registry for this antivirus application does "
                                          "not exist. Please check your registry settings.");
}

TEST_F(ContentFilters, TheTestRunsTheWordsWithoutAShellAndShowsAllOutput) {
  // Each argument on a line of its own, the test file's mode and text.
  const std::string record = script("record",
                                    "echo \"[$0]\" > \"$RECORD\"\n"
                                    "for a in \"$@\"; do echo \"[$a]\" >> \"$RECORD\"; f=$a; done\n"
                                    "stat -c %a \"$f\" >> \"$RECORD\"\ncat \"$f\" >> \"$RECORD\"\n"
                                    "head -c 300000 /dev/zero | tr '\\0' x\nexit 1\n");
  const std::string out = tools_ + "/arguments.txt";
  // The scanner has no other way to learn where to write: its arguments are the very thing being
  // checked, so the path goes through the environment.
  setenv("RECORD", out.c_str(), 1);
  // The parameters mix a quoted value with a space and a command substitution, which a shell would
  // carry out by creating a file under /tmp.
  preset("ZVRecord", "Recorder", 1, record, "[AGENT] --db=\"a b\" $(touch /tmp/zv-av-shell) [FILENAME]", 1, "1", 1);
  setDword(presetKey("ZVRecord"), "Capture Output", 1);
  Json reply = runTest("ZVRecord", R"([{"press":"cmdClose"},"ok"])");
  unsetenv("RECORD");
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  // The quotes hold "a b" together and are removed, while the substitution is split at its space
  // into two plain words. [AGENT] becomes the program itself, seen by the script as $0, and
  // [FILENAME] the path of the test file. Then come its mode 600, so other users cannot read it,
  // and its content.
  EXPECT_EQ(testsupport::ReadBytes(out),
            "[" + record + "]\n[--db=a b]\n[$(touch]\n[/tmp/zv-av-shell)]\n[" + scratch_ + "/EICAR.ZIP]\n600\n"
            "X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*\r\n");
  EXPECT_FALSE(testsupport::Exists("/tmp/zv-av-shell"));
  const Json& form = *prompt(reply, 0).member("form");
  EXPECT_EQ(text(form.member("title")), "AV Test Results");
  // The output of 300000 characters is far larger than the usual pipe buffer on Linux. Output that
  // was cut short, or a scanner left blocked while writing, would show here.
  EXPECT_EQ(text(formControl(form, "txtResult")->member("value")), std::string(300000, 'x'));
  EXPECT_EQ(text(formControl(form, "lblReturncode")->member("label")), "Command line scanner returned: 1");
  EXPECT_EQ(promptTexts(reply).back(), kPassed);
}

TEST_F(ContentFilters, TheRealScannerFindsTheTestString) {
  const char* scanner = "/usr/bin/clamscan";
  ZV_REQUIRE_DEPENDENCY(access(scanner, X_OK) == 0, "clamscan (package clamav)");
  // The file name contains a space, so the parameters below have to quote it and the test also
  // covers a quoted path with a real program.
  const std::string signatures = tools_ + "/test signatures.ndb";
  // "EICAR-STANDARD-ANTIVIRUS-TEST-FILE" in hex.
  testsupport::WriteBytes(signatures,
                          "Zelvane.Test.Eicar:0:*:45494341522d5354414e444152442d414e544956495255532d544553542d46494c45\n");
  // The program folder holds the scanner (a copy: a link would lead outside it).
  std::filesystem::copy_file(scanner, tools_ + "/clamscan");
  // The agent is a bare file name and is looked up in the Event Program Directory, where the copy
  // was just placed.
  preset("ZVClamScan", "ClamAV", 1, "clamscan", "[AGENT] --no-summary -d \"" + signatures + "\" [FILENAME]", 1, "1",
         1);
  setDword(presetKey("ZVClamScan"), "Capture Output", 1);
  Json reply = runTest("ZVClamScan", R"([{"press":"cmdClose"},"ok"])");
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  const Json& form = *prompt(reply, 0).member("form");
  // ClamAV adds ".UNOFFICIAL" to the names of signatures that are not from its own databases. The
  // option --no-summary keeps the output to this one line, so the text can be compared in full.
  EXPECT_EQ(text(formControl(form, "txtResult")->member("value")),
            scratch_ + "/EICAR.ZIP: Zelvane.Test.Eicar.UNOFFICIAL FOUND\n");
  EXPECT_EQ(promptTexts(reply).back(), kPassed);
  EXPECT_FALSE(testsupport::Exists(scratch_ + "/EICAR.ZIP"));
}

// The test starts only what the filter would start: a scanner outside the
// program folder (or a link leading out of it) is refused with the filter's
// own text, and nothing runs.
TEST_F(ContentFilters, TheTestRefusesAScannerOutsideTheProgramFolder) {
  // A folder beside tools_, not inside it. The script in it works and would create the marker
  // file, so the marker's absence proves that it was not started.
  const std::string outside = testsupport::FreshFolder(treetest::store().root + "/elsewhere");
  const std::string marker = outside + "/ran";
  testsupport::WriteBytes(outside + "/scan", "#!/bin/sh\ntouch \"" + marker + "\"\nexit 1\n");
  ASSERT_EQ(chmod((outside + "/scan").c_str(), 0755), 0);
  // The link itself lies in the program folder but leads to the script outside. A check of the
  // configured path alone would accept it, so the link has to be resolved before the folder is
  // compared.
  ASSERT_EQ(symlink((outside + "/scan").c_str(), (tools_ + "/linked").c_str()), 0);
  const struct {
    std::string agent, reason;
  } cases[] = {
      {outside + "/scan", "it leads to " + outside + "/scan, outside that folder"},
      {"linked", "it leads to " + outside + "/scan, outside that folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.agent);
    preset("ZVOutside", "Outside", 1, c.agent, "[AGENT] [FILENAME]", 1, "1", 1);
    Json reply = runTest("ZVOutside", R"(["ok","ok"])");
    ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
    EXPECT_EQ(promptTexts(reply),
              (std::vector<std::string>{"The program (" + c.agent +
                                            ") named by the setting Antivirus Agent was not run: it must be a file in "
                                            "the Event Program Directory (" + tools_ + "); " + c.reason + ".",
                                        kFailed}));
    EXPECT_FALSE(testsupport::Exists(marker));
    // A refused scanner leaves no test file behind either.
    EXPECT_FALSE(testsupport::Exists(scratch_ + "/EICAR.ZIP"));
  }
  testsupport::RemoveTree(outside);
}

TEST_F(ContentFilters, WithoutTheFiltersKeyThePageSaysSoAndStillSavesTheLog) {
  // Takes away what SetUp stored as well, including the MTAFILTER key, so the page finds neither
  // presets nor log settings.
  zv::reg::deleteKey(zv::reg::Hive::LocalMachine, kFilters);
  select(plugins_);
  // A double click on the row opens its sheet as Properties does.
  Json reply = request("activate", plugins_, R"(,"rows":["ZVAVFilter"],"answers":["ok"])");
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  EXPECT_EQ(promptTexts(reply), (std::vector<std::string>{"Your server is not configured for antivirus."}));
  // The message appears at each opening of the sheet, so this one needs its own answer.
  const int id = open(plugins_, "ZVAVFilter", R"(["ok"])");
  // Without presets the preset controls are off, but the log controls on the same page still work,
  // as the edits below show.
  EXPECT_EQ(state("General", "chkAVEnabled"), "0 disabled");
  EXPECT_EQ(state("General", "cmdOptions"), " disabled");
  set(id, "General", "chkActivityLog", "1");
  set(id, "General", "txtActivityLogPath", avLogs_);
  reply = sheet(id, "ok", R"(,"answers":["ok"])");
  EXPECT_EQ(promptTexts(reply), (std::vector<std::string>{kNotice}));
  EXPECT_EQ(stored(kFilters, "Activity Log Directory"), "sz:" + avLogs_);
  // The apply creates the key again, but there are no subkeys to list, so the order is stored as
  // an empty string. That differs from a value that was not written, which reads as "".
  EXPECT_EQ(stored(kFilters, "Processing Order"), "sz:");
}

TEST_F(ContentFilters, EnableOverZelvaneAdminScript) {
  const std::string node = serverPath(plugins_);
  // The same selection is made before and after the click, so the first and third replies can be
  // compared row by row.
  auto run = consoletest::runScript(R"({"do":"select","path":)" + node + "}\n" + R"({"do":"click","path":)" + node +
                                    R"(,"rows":["ZVBayesianFilter"],"item":"mnuBayesFilterEnable"})" + "\n" +
                                    R"({"do":"select","path":)" + node + "}\n");
  EXPECT_EQ(run.exitCode, 0);
  ASSERT_EQ(run.replies.size(), 3u) << run.output;
  // SetUp stores neither switch, and a missing switch counts as disabled.
  EXPECT_EQ(column(*zv::parseJson(run.replies[0])), (std::vector<std::string>{"Disabled", "Disabled"}));
  EXPECT_EQ(column(*zv::parseJson(run.replies[2])), (std::vector<std::string>{"Enabled", "Disabled"}));
  EXPECT_EQ(zvregGet(kMtaFilter, "Bayesian Filtering Status"), "1");
}

TEST_F(ContentFilters, ARemoteServerUsesNothingOfThisMachine) {
  preset("ZVClam", "Clam scanner", 1, "/opt/clam/scan", "[AGENT] [FILENAME]", 1, "1", 1);
  setDword(kMtaFilter, "Antivirus Status", 1);
  // con_ is a plain pointer and this local variable is the owner, so the console lives until the
  // end of the test body, where con_ is last used. From here on the helpers address the remote
  // server.
  std::unique_ptr<Console> remote = loopbackConsole();
  con_ = remote.get();
  server_ = kRemote;
  // The switches through the outside object (this installation, on loopback).
  Json reply = select(plugins_);
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  EXPECT_EQ(column(reply, 0), (std::vector<std::string>{"Disabled", "Enabled"}));
  // The log folder through the remote listing; its rows are not opened here.
  writeFile(avLogs_ + "/ZVAVGEN-Report-240101.log", "antivirus");
  const std::vector<std::string> avNode{"Filters", "Zelvane Message Filter", "Logs", "Antivirus"};
  reply = select(avNode);
  EXPECT_EQ(column(reply), (std::vector<std::string>{"ZVAVGEN-Report-240101.log"}));
  reply = request("activate", avNode, R"(,"rows":["ZVAVGEN-Report-240101.log"])");
  // The same double click on the local server shows the file's text. Here the path in the row
  // belongs to another machine, so nothing is opened.
  EXPECT_EQ(promptTexts(reply), (std::vector<std::string>{}));
  const int id = open(plugins_, "ZVAVFilter");
  // The buttons that would start a program or browse folders on this machine are both off and out
  // of sight, and the label lblRemote is visible in their place.
  EXPECT_EQ(state("General", "cmdTest"), " disabled hidden");
  EXPECT_EQ(state("General", "cmdBrowseActivity"), " disabled hidden");
  EXPECT_EQ(state("General", "lblRemote"), "");
  // ZVClam is stored in this very registry, which the loopback server shares, yet the list must be
  // empty because the page does not read presets for a remote server.
  EXPECT_EQ(sheetControl(sheetOf(last_), "General", "lvwApps")->member("rows")->items.size(), 0u);
  // A log folder that does not exist here is stored as typed; the order is not rebuilt.
  set(id, "General", "chkActivityLog", "1");
  set(id, "General", "txtActivityLogPath", "/remote/avlogs");
  // On the local server a missing log folder stops the apply with a message. For a remote one this
  // machine cannot judge the path, so it is accepted and the notice is the only prompt.
  reply = sheet(id, "ok", R"(,"answers":["ok"])");
  EXPECT_EQ(promptTexts(reply), (std::vector<std::string>{kNotice}));
  EXPECT_EQ(stored(kFilters, "Activity Log Enabled"), "dword:1");
  EXPECT_EQ(stored(kFilters, "Activity Log Directory"), "sz:/remote/avlogs");
  EXPECT_EQ(stored(kFilters, "Processing Order"), "");
  // No folder choice of this machine on the other pages either.
  open(plugins_);
  // This button is hidden without being disabled, so the state differs from the buttons above. The
  // scratch folder itself is still shown.
  EXPECT_EQ(state("General", "cmdSelectScratch"), " hidden");
  EXPECT_EQ(state("General", "txtScratch"), scratch_);
}

}  // namespace
}  // namespace svctest
