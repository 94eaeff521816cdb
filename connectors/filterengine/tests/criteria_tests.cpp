// Criterion tests: word matching, each criterion's hits, reports and value
// results, word files and their confinement to the configuration
// directory, and the criteria script with its wrapper.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "connectors/filterengine/criteria.h"
#include "testsupport/files.h"
#include "testsupport/temp_home.h"

namespace {

using namespace zv::filters;

// Built on first use and shared by the tests of this program, so a test that needs an empty folder
// must make it afresh.
testsupport::TempHome& Home() {
  static testsupport::TempHome home("filterengine-criteria-tests");
  return home;
}

struct MatchCase {
  const char* text;
  const char* pattern;
  std::string_view delimiters;
  int caseSensitive;
  int expected;
};

// Each row gives text, pattern, delimiters, the case flag and the expected result. The delimiter
// set decides what may border a word: "exe" is found in "a.exe" with the attachment set but not
// with the general one. Around "*" the first piece must begin the text and the last must end at a
// word border, so "*ney" matches "honey pot" but not "neyx". A pattern with "**" is looked for
// literally.
TEST(MatchWord, Cases) {
  const MatchCase cases[] = {
      {"free offer", "free", kGeneralDelimiters, 0, 1},
      {"freedom", "free", kGeneralDelimiters, 0, 0},
      {"carefree free", "free", kGeneralDelimiters, 0, 0},  // only the first occurrence counts
      {"get it free", "free", kGeneralDelimiters, 0, 1},
      {"a \"free\" gift", "free", kGeneralDelimiters, 0, 1},
      {"free", "", kGeneralDelimiters, 0, 0},
      {"a.exe", "*.exe", kAttachmentDelimiters, 0, 1},
      {"a.exe", "exe", kAttachmentDelimiters, 0, 1},
      {"a.exe", "exe", kGeneralDelimiters, 0, 0},
      {"a.exe.txt", "*.exe", kAttachmentDelimiters, 0, 1},
      {"a.exec", "*.exe", kAttachmentDelimiters, 0, 0},
      {"viagra now", "viag*", kGeneralDelimiters, 0, 1},
      {"buy viagra", "viag*", kGeneralDelimiters, 0, 0},  // the first piece is anchored
      {"money", "*ney", kGeneralDelimiters, 0, 1},
      {"honey pot", "*ney", kGeneralDelimiters, 0, 1},
      {"neyx", "*ney", kGeneralDelimiters, 0, 0},
      {"carefreedom", "*free*", kGeneralDelimiters, 0, 1},
      {"nothing here", "*free*", kGeneralDelimiters, 0, 0},
      {"say free** now", "free**", kGeneralDelimiters, 0, 1},
      {"say FREE** now", "free**", kGeneralDelimiters, 1, 1},  // literal test ignores case always
      {"say free now", "free**", kGeneralDelimiters, 0, 0},
      {"free", "Free", kGeneralDelimiters, 1, 0},
      {"free", "Free", kGeneralDelimiters, 0, 1},
      {"192.168.1.5", "192.168.*", kValueDelimiters, 0, 1},
      {"10.192.168.1", "192.168.*", kValueDelimiters, 0, 0},
      {"[SMTP:bob@example.com]", "bob@example.com", kValueDelimiters, 0, 1},
      {"<bob@example.com>", "bob@example.com", kAddressDelimiters, 0, 1},
      {"xbob@example.com", "bob@example.com", kAddressDelimiters, 0, 0},
  };
  // EXPECT_EQ lets the loop go on after a failure, and the message names the row, since all rows
  // share this line.
  for (const MatchCase& c : cases)
    EXPECT_EQ(c.expected, MatchWord(c.text, c.pattern, c.delimiters, c.caseSensitive))
        << "text [" << c.text << "] pattern [" << c.pattern << "] case " << c.caseSensitive;
}

// Builds one filter and runs single criterion tests on it without a message file. A test calls
// use() for each criterion, then start(), then the test functions, and reads the outcome through
// result(). use() must come before start(), which sizes the results from the set.
class Criteria : public ::testing::Test {
 protected:
  void SetUp() override {
    config = testsupport::FreshFolder(Home().path("config"));
    // MessageContext is filled with zero bytes, so no field a test leaves alone holds leftovers.
    std::memset(&message, 0, sizeof message);
  }
  void write(const std::string& relative, const std::string& text) {
    std::string path = config + "/" + relative;
    // The path always holds a "/" because one is put after config, so rfind finds the parent
    // folder.
    testsupport::MakeFolder(path.substr(0, path.rfind('/')));
    testsupport::WriteBytes(path, text);
  }
  // One filter using criterion id with the values (ValueCount 1).
  void use(int id, const std::string& values, int frequency = 1) {
    // The first call makes the filter; later calls add further slots to the same one, so a test
    // can combine criteria.
    if (set.Filters.empty()) {
      set.Filters.push_back(std::make_unique<FilterDefinition>());
      set.FilterCount = 1;
    }
    CriterionSlot& slot = set.Filters[0]->Slots[id];
    slot.Status = 1;
    slot.Values = values;
    slot.ValueCount = 1;
    slot.Frequency = frequency;
  }
  // Results are allocated anew on each call, so a second run in the same test begins with counts
  // of zero while the set stays as it was.
  FilterRun start() {
    AllocateCriterionResults(set, results);
    return FilterRun{set, results, host, config, Home().path("queues"), &message};
  }
  // Valid only after start(), which creates the entry.
  CriterionResults& result() { return *results.Results[0]; }

  std::string config;
  FilterSet set;
  FilterRunResults results;
  EngineHostSettings host;
  MessageContext message;
};

// met is the expected MetCount, and report the whole expected fragment, "" for a miss.
struct WordCase {
  const char* name;
  int id;
  const char* values;
  const char* text;
  int met;
  const char* report;
};

TEST_F(Criteria, WordAddressAndValueTests) {
  // A tab separates the values of a slot. In the first row both "win" and "prize" are found, so
  // the count is 2, but the report names just the last one. The tag tells the kind of test: MF-W
  // for words, MF-R for addresses, MF-E for values.
  const WordCase cases[] = {
      {"subject word", 0, "win\tprize", "you win a prize", 2, "<MF-W>prize</MF-W>"},
      {"subject miss", 0, "win", "winner", 0, ""},
      {"address list", 6, "spam@bad.example", "\"Bad\" <spam@bad.example>", 1, "<MF-R>spam@bad.example</MF-R>"},
      {"address miss", 6, "spam@bad.example", "friend@good.example", 0, ""},
      {"ip value", 17, "192.168.*", "192.168.1.5", 1, "<MF-E>192.168.*</MF-E>"},
      {"ip outside", 17, "192.168.*", "10.192.168.1", 0, ""},
      {"recipient in brackets", 4, "bob@example.com", "[SMTP:bob@example.com]", 1, "<MF-E>bob@example.com</MF-E>"},
  };
  for (const WordCase& c : cases) {
    // Without a fresh set, use() would add the slot to the filter of the row before.
    set = FilterSet();
    use(c.id, c.values);
    FilterRun run = start();
    // The id alone does not choose the test; the caller does, so the rows are sorted here to the
    // function that fits them.
    if (c.id == 17 || c.id == 4)
      TestValueCriterion(run, c.id, kValueDelimiters, c.text);
    else if (c.id == 6)
      TestAddressCriterion(run, c.id, c.text, kAddressDelimiters);
    else
      TestWordCriterion(run, c.id, c.text, kGeneralDelimiters);
    EXPECT_EQ(c.met, result().MetCount[c.id]) << c.name;
    EXPECT_EQ(c.report, result().Report[c.id]) << c.name;
    // On a miss these tests leave the value result empty. The size and authentication tests
    // further down write "0" instead.
    EXPECT_EQ(c.met ? "1" : "", result().ValueResults[c.id][0]) << c.name;
  }
}

TEST_F(Criteria, WordFilesFromTheScopeTheGeneralFileAndAFolderInsideTheConfiguration) {
  // The empty line between the two words must not become a word that matches: the row with the
  // text "nothing" expects no hit.
  write("FILTERS/PATTERNS/ZVFILTER-1.TXT", "lottery\r\n\r\ncasino\r\n");
  write("FILTERS/PATTERNS/MTAFILER-GENERAL.TXT", "general\n");
  write("lists/extra.txt", "extra\n");
  // Lies beside the config folder, so "..", an absolute path or "../../" would reach it if the
  // lookup followed them.
  testsupport::WriteBytes(Home().path("outside.txt"), "outside\n");
  // values is a std::string because some rows contain the temporary folder's path. An empty value
  // reads the general file. The rows that expect 0 try to leave the configuration folder in
  // different ways, among them a folder whose path merely begins with the same characters as
  // config, and the last names a file that does not exist.
  struct FileCase {
    std::string values;
    const char* text;
    int met;
  } cases[] = {
      {"<REFERENCE><FILE>ZVFILTER-1.TXT</FILE>", "win the lottery at the casino", 2},
      {"<REFERENCE><FILE>ZVFILTER-1.TXT</FILE>", "nothing", 0},
      {"", "a general word", 1},
      {"<REFERENCE>general", "see <REFERENCE>general", 1},  // no FILE element: its text is the word
      {"<REFERENCE><FILE>extra.txt</FILE><PATH>lists</PATH>", "extra", 1},
      {"<REFERENCE><FILE>extra.txt</FILE><PATH>" + config + "/lists</PATH>", "extra", 1},
      {"<REFERENCE><FILE>outside.txt</FILE><PATH>" + Home().path("") + "</PATH>", "outside", 0},
      {"<REFERENCE><FILE>outside.txt</FILE><PATH>" + config + "/../</PATH>", "outside", 0},
      {"<REFERENCE><FILE>outside.txt</FILE><PATH>..</PATH>", "outside", 0},
      {"<REFERENCE><FILE>extra.txt</FILE><PATH>" + config + "x/lists</PATH>", "extra", 0},
      {"<REFERENCE><FILE>../../outside.txt</FILE>", "outside", 0},
      {"<REFERENCE><FILE>missing.txt</FILE>", "anything", 0},
  };
  for (const FileCase& c : cases) {
    const std::string& values = c.values;
    set = FilterSet();
    use(0, values);
    FilterRun run = start();
    TestWordCriterion(run, 0, c.text, kGeneralDelimiters);
    EXPECT_EQ(c.met, result().MetCount[0]) << values;
    if (c.met) {
      // Position 0 means that the report begins with the tag; the word after it differs from row
      // to row.
      EXPECT_EQ(0u, result().Report[0].find("<MF-W>")) << values;
    }
  }
}

TEST_F(Criteria, AttachmentsSizeAuthenticationAndAllMessages) {
  use(8, "*.exe");
  use(9, "");
  use(7, "1000");
  use(16, "1");
  use(15, "");
  FilterRun run = start();
  // One header line serves both attachment criteria: id 9 asks whether there is a file name, id 8
  // compares the name with "*.exe".
  const std::string line = "Content-Disposition: attachment; filename=\"report.exe\"\r\n";
  TestHasAttachment(run, 9, line);
  TestAttachmentName(run, 8, line, kAttachmentDelimiters);
  // The limit is 1000, and only a size above it counts: 1001 is a hit here, exactly 1000 is a miss
  // in the second run.
  TestMessageSize(run, 7, 1001);
  TestSenderAuthenticated(run, 16, 1);
  SetAllMessagesCriterion(run, 15, "MF-ALL", "All Messages");
  EXPECT_EQ(1, result().MetCount[8]);
  EXPECT_EQ("<MF-A>*.exe</MF-A>", result().Report[8]);
  EXPECT_EQ(1, result().MetCount[9]);
  EXPECT_EQ("<MF-HA>1</MF-HA>", result().Report[9]);
  EXPECT_EQ("1", result().ValueResults[9][0]);
  EXPECT_EQ(1, result().MetCount[7]);
  EXPECT_EQ("<SZ>1001</SZ><SZL>1000</SZL>", result().Report[7]);
  EXPECT_EQ(1, result().MetCount[16]);
  EXPECT_EQ("<MF-ALL>All Messages</MF-ALL>", result().Report[15]);

  FilterRun second = start();
  TestMessageSize(second, 7, 1000);
  TestSenderAuthenticated(second, 16, 0);
  // With blanks around "=" the name does not count for this criterion.
  TestHasAttachment(second, 9, "Content-Type: application/octet-stream; name = \"a.bin\"\r\n");
  EXPECT_EQ(0, result().MetCount[7]);
  EXPECT_EQ("0", result().ValueResults[7][0]);
  EXPECT_EQ(0, result().MetCount[16]);
  EXPECT_EQ("0", result().ValueResults[16][0]);
  EXPECT_EQ(0, result().MetCount[9]);
  // An unquoted name ends before the CR LF.
  EXPECT_EQ("name.txt", AttachmentNameOf("Content-Type: text/plain; name=name.txt\r\n"));
}

TEST_F(Criteria, SpamAndVirusOnlyWhenTheHostSwitchesThemOn) {
  use(12, "0.5");
  use(14, "");
  // Counting the calls shows that the scorer is not even asked while the switch is off, which the
  // zero MetCount alone would not prove.
  int scorerCalls = 0;
  host.BayesianScorer = [&](const char*, int, char* out, int*) {
    ++scorerCalls;
    // The scorer answers through the caller's buffer, so the text has to stay short. Its 0.9 lies
    // above the 0.5 that the slot holds.
    strcpy(out, "<SP>0.9</SP>");
    return 1;
  };
  host.AntivirusProvider = [](const char*, const char*, const char*, char* out) {
    strcpy(out, "<VIRUS>Test</VIRUS>");
    return 1;
  };
  // Both hooks are already set at this point, so the switches alone make the difference between
  // the two runs.
  FilterRun off = start();
  TestSpamProbability(off, 12, message);
  TestVirus(off, 14, message);
  EXPECT_EQ(0, scorerCalls);
  EXPECT_EQ(0, result().MetCount[12]);
  EXPECT_EQ(0, result().MetCount[14]);

  host.BayesianEnabled = 1;
  host.AntivirusEnabled = 1;
  FilterRun on = start();
  TestSpamProbability(on, 12, message);
  TestVirus(on, 14, message);
  EXPECT_EQ(1, scorerCalls);
  // One score above the threshold gives a count of 2, so the count is not the number of scorer
  // calls.
  EXPECT_EQ(2, result().MetCount[12]);
  EXPECT_EQ("<BFV>0.900000</BFV><BFT>0.500000</BFT>", result().Report[12]);
  EXPECT_EQ(1, result().MetCount[14]);
  EXPECT_EQ("<VIRUS>Test</VIRUS>", result().Report[14]);
}

TEST_F(Criteria, DecidingCriterionIsTheLastSlotThatReachedItsFrequency) {
  // A frequency of 2 asks for two hits. The single one below is not enough, and with no other slot
  // met yet the answer is -1.
  use(0, "win", 2);
  use(1, "win");
  use(7, "10");
  FilterRun run = start();
  TestWordCriterion(run, 0, "win", kGeneralDelimiters);
  EXPECT_EQ(-1, DecidingCriterion(*set.Filters[0], result()));
  TestWordCriterion(run, 1, "win", kGeneralDelimiters);
  TestMessageSize(run, 7, 20);
  // Slots 1 and 7 have both reached their frequency of 1, and the higher one decides. Slot 0 still
  // stands at one hit of two.
  EXPECT_EQ(7, DecidingCriterion(*set.Filters[0], result()));
}

// Runs a filter whose criteria come from its script. The order in runScript matters: the script is
// parsed first to fill the slots, then the tests record their outcomes, and only then does the
// script run and ask for them.
class Scripts : public Criteria {
 protected:
  int runScript(const std::string& script, const std::string& subject, std::string* data = nullptr) {
    set = FilterSet();
    auto filter = std::make_unique<FilterDefinition>();
    filter->UsesScript = 1;
    filter->ScriptText = script;
    ParseScriptCriteria(*filter, filter->ScriptText);
    set.Filters.push_back(std::move(filter));
    set.FilterCount = 1;
    FilterRun run = start();
    // The subject goes into the message for %SUBJECT% and is also passed to the word test, which
    // receives its text directly.
    zv::queue::SetFieldText(message.Subject, subject);
    TestWordCriterion(run, 0, subject, kGeneralDelimiters);
    TestMessageSize(run, 7, 4321);
    std::string resultData;
    int value = RunFilterScript(run, message, 1, resultData);
    if (data) *data = resultData;
    return value;
  }
};

TEST_F(Scripts, OneMatchesAndTrueDoesNot) {
  // The parser takes "win" out of the CriteriaMet call and stores it as the one value of slot 0.
  // For "you win" that slot is met and the script returns 1.
  const std::string script = "If CriteriaMet([ZV_SUBJECT],\"win\") Then FilterResult = 1\r\n";
  EXPECT_EQ(1, runScript(script, "you win"));
  EXPECT_EQ(1, set.Filters[0]->Slots[0].ValueCount);
  EXPECT_EQ("win", set.Filters[0]->Slots[0].Values);
  EXPECT_EQ(0, runScript(script, "you lose"));
  // In VBScript True is -1 as a number, so this script does not return the 1 that stands for a
  // match.
  EXPECT_EQ(-1, runScript("If CriteriaMet([ZV_SUBJECT],\"win\") Then FilterResult = True\r\n", "you win"));
  // A script that tries to create an object and one with a syntax error both come back as 0, like
  // a filter that did not match.
  EXPECT_EQ(0, runScript("FilterResult = CreateObject(\"x\")\r\n", "you win"));
  EXPECT_EQ(0, runScript("FilterResult = (\r\n", "you win"));
}

TEST_F(Scripts, SizeTokenWithoutArgumentGetsTheSizeAndResultDataComesBack) {
  std::string data;
  // The token stands alone, outside CriteriaMet, and is replaced by the size 4321 that runScript
  // reports.
  EXPECT_EQ(1, runScript("If [ZV_SIZE] = 4321 Then FilterResult = 1\r\nZVResultData = \"big\"\r\n", "x", &data));
  EXPECT_EQ("big", data);  // the wrapper declares it at script level
}

TEST_F(Scripts, MessageValuesAreBoundAsTextNeverAsScript) {
  host.ScriptTokenSubstitution = 1;
  const std::string script = "If InStr(\"%SUBJECT%\", \"win\") > 0 Then FilterResult = 1\r\n";
  EXPECT_EQ(1, runScript(script, "you win"));
  EXPECT_EQ(0, runScript(script, "you lose"));
  // A subject that would close the literal and call an object stays text.
  const std::string injected = "x\" & CreateObject(\"x\") & \"";
  EXPECT_EQ(0, runScript(script, injected));
  // The length, 26, shows that the subject arrives whole, with its quotes neither dropped nor
  // doubled.
  EXPECT_EQ(1, runScript("If Len(\"%SUBJECT%\") = " + std::to_string(injected.size()) + " Then FilterResult = 1\r\n",
                         injected));
  // A token inside a bound value is not replaced by the criterion outcome.
  EXPECT_EQ(1, runScript("If \"%SUBJECT%\" = \"[\" & \"ZV_SIZE]\" Then FilterResult = 1\r\n", "[ZV_SIZE]"));
}

TEST(ScriptWrapper, ProgramAroundTheScript) {
  // FilterResult begins at 0, so a script that never sets it does not match. ZVResultData is
  // declared outside the functions, so ZV_GetResultData can still read it after ZV_Execute has
  // ended.
  EXPECT_EQ(
      "Dim ZVResultData\r\nZVResultData = \"SCRIPT\"\r\nFunction ZV_GetResultData()\r\n"
      "ZV_GetResultData=ZVResultData\r\nEnd Function\r\nFunction CriteriaMet(Value,Condition)\r\n"
      "\tCriteriaMet=(Value<>0)\r\nEnd Function\r\nFunction ZV_Execute\r\n\tFilterResult=0\r\n"
      "BODY\r\nZV_Execute = FilterResult\r\nEnd Function\r\n",
      WrapFilterScript("BODY"));
  EngineHostSettings host;
  std::string logged;
  host.ScriptMessageMode = 1;
  // The log text accumulates over both calls, so each check looks for a message that the other
  // call does not produce.
  host.DebugLog = [&](std::string_view text) { logged += text; };
  std::string data;
  // Calling a function that the program lacks gives 0 and a log entry, not a failure of the
  // caller.
  EXPECT_EQ(0, RunScriptFunction(host, WrapFilterScript(""), "Missing", data, 1024));
  EXPECT_NE(std::string::npos, logged.find("does not define a function"));
  EXPECT_EQ(0, RunScriptFunction(host, WrapFilterScript("FilterResult = 1 +"), "ZV_Execute", data, 1024));
  EXPECT_NE(std::string::npos, logged.find("Syntax Error Occured in Filtering Script"));
}

}  // namespace
