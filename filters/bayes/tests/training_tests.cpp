// Address list patterns, auto-training with its balance rule, and building
// dictionaries from folders: the interleaving, create, merge, prune and
// verify with their console lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bayes_test_support.h"
#include "filters/bayes/auto_training.h"
#include "filters/bayes/folder_training.h"

using namespace zv::bayes;
using bayes_tests::QuietDictionary;
using bayes_tests::TestFolder;

namespace {

// The empty line after Subject ends the headers, so the argument becomes the body. The fixed
// headers put the same words into each message built here.
std::string message(const std::string& body) { return "From: a@b.test\r\nSubject: note\r\n\r\n" + body + "\r\n"; }

// n files named <prefix>NN.mai, each with a word of its own.
void fillFolder(const std::string& folder, const std::string& prefix, int n) {
  // Zero padding applies to the file name only: prefix "s" and i = 0 give the file s00.mai holding
  // "words0" and "common". Because "common" is in each file, its count later equals the number of
  // messages trained.
  for (int i = 0; i < n; ++i) {
    char name[32];
    snprintf(name, sizeof name, "%s%02d.mai", prefix.c_str(), i);
    testsupport::WriteBytes(folder + "/" + name, message("word" + prefix + std::to_string(i) + " common"));
  }
}

// Cuts out each piece of console text from "W=" up to its line end, in printed order. If the last
// line has no newline, end is npos: substr takes the rest, and the next find from npos ends the
// loop.
std::vector<std::string> countLines(const std::string& console) {
  std::vector<std::string> lines;
  size_t from = 0;
  while ((from = console.find("W=", from)) != std::string::npos) {
    size_t end = console.find('\n', from);
    lines.push_back(console.substr(from, end - from));
    from = end;
  }
  return lines;
}

}  // namespace

// An entry without stars must fill a whole item of the list, from separator to separator, and case
// is ignored. A star frees the side it stands on: "a*c" still needs "c" to end at a separator, so
// it takes "abc;d" but not "abcd".
TEST(AddressPatterns, MatchTable) {
  struct Case {
    const char* value;
    const char* entry;
    int expected;
  };
  const Case cases[] = {
      {"user@x.test\r\n", "user@x.test", 1},
      {"USER@X.TEST\r\n", "user@x.test", 1},
      {"a@x.test;user@x.test\r\n", "user@x.test", 1},       // second item of a ";" list
      {"a@x.test,user@x.test", "a@x.test", 1},              // first item of a "," list
      {"[SMTP:user@x.test]\r\n", "user@x.test", 0},         // inside connector brackets
      {"[SMTP:user@x.test]\r\n", "*user@x.test*", 1},
      {"user@x.testing\r\n", "user@x.test", 0},             // does not end at a separator
      {"someuser@x.test\r\n", "user@x.test", 0},            // does not start at one
      {"xab,ab", "ab", 0},                                  // only the first occurrence counts
      {"someone@x.test\r\n", "*@x.test", 1},
      {"someone@x.test.evil\r\n", "*@x.test", 0},
      {"Boss@anywhere\r\n", "boss*", 1},
      {"xboss@anywhere\r\n", "boss*", 0},                   // the first piece stands at the start
      {"abc;d", "a*c", 1},
      {"abcd", "a*c", 0},
      {"x a**b y", "a**b", 1},                              // "**": the entry itself, anywhere
      {"ab", "a**b", 0},
      {"anything", "", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.expected, MatchAddressPattern(c.value, c.entry)) << "value " << c.value << " entry " << c.entry;
  // The first entry of the comma list fails and the second matches, so the search has to go on
  // after a miss.
  EXPECT_TRUE(MatchesAnyEntry("trap@x.test\r\n", "nobody@y.test,trap@x.test"));
  // The trailing commas leave empty entries. They must match nothing, as in the last row of the
  // table, or a stray comma in a list would match every address.
  EXPECT_FALSE(MatchesAnyEntry("trap@x.test\r\n", "nobody@y.test,,"));
}

// Asks both questions of every command file, so each row also shows that the fields for one check
// do not set off the other.
TEST(AddressPatterns, CommandFileChecks) {
  std::string folder = TestFolder("command-files");
  struct Case {
    const char* what;
    std::string content;
    int goodSender;
    int honeypot;
  };
  // The status counts wherever it stands relative to the sender, and a missing, zero or digitless
  // status means not authenticated. The honeypot row has no status at all and still gives 1, so
  // that check does not depend on authentication.
  const Case cases[] = {
      {"authenticated good sender", "Sender=[SMTP:boss@x.test]\r\nAuthenticationStatus=1\r\nRecipients=u@x.test\r\n",
       1, 0},
      {"status before the sender", "AuthenticationStatus=1\r\nSender=[SMTP:boss@x.test]\r\n", 1, 0},
      {"not authenticated", "Sender=[SMTP:boss@x.test]\r\nAuthenticationStatus=0\r\n", 0, 0},
      {"no status at all", "Sender=[SMTP:boss@x.test]\r\n", 0, 0},
      {"status without digits", "Sender=[SMTP:boss@x.test]\r\nAuthenticationStatus=\r\n", 0, 0},
      {"other sender", "Sender=[SMTP:stranger@y.test]\r\nAuthenticationStatus=1\r\n", 0, 0},
      {"honeypot among recipients", "Sender=s@y.test\r\nRecipients=u@x.test;trap@x.test\r\n", 0, 1},
  };
  // The good list is used whole, however long it is.
  std::string goodList(3000, 'z');
  // The matching entry starts at offset 3001, behind 3000 letters and a comma. A list cut to a
  // smaller buffer would lose it, and the first two rows would give 0.
  goodList += ",*boss@x.test*";
  for (const Case& c : cases) {
    std::string path = folder + "/item.cmd";
    testsupport::WriteBytes(path, c.content);
    EXPECT_EQ(c.goodSender, IsGoodSender(path, goodList)) << c.what;
    EXPECT_EQ(c.honeypot, IsHoneypotRecipient(path, "trap@x.test")) << c.what;
  }
  // A command file that cannot be opened answers 0 to both questions, the same as no match.
  EXPECT_EQ(0, IsGoodSender(folder + "/missing.cmd", goodList));
  EXPECT_EQ(0, IsHoneypotRecipient(folder + "/missing.cmd", "trap@x.test"));
}

// Each training moves a total, and the totals decide what may be trained next, so the steps form
// one running sequence on a single dictionary.
TEST(AutoTraining, BalanceRuleKeepsTotalsClose) {
  std::string folder = TestFolder("auto-training");
  testsupport::WriteBytes(folder + "/m.mai", message("invoice meeting tomorrow"));
  testsupport::WriteBytes(folder + "/good.cmd", "Sender=[SMTP:boss@x.test]\r\nAuthenticationStatus=1\r\n"
                                                "Recipients=[SMTP:u@x.test]\r\n");
  testsupport::WriteBytes(folder + "/trap.cmd", "Sender=[SMTP:s@y.test]\r\nAuthenticationStatus=0\r\n"
                                                "Recipients=[SMTP:trap@x.test]\r\n");
  testsupport::WriteBytes(folder + "/both.cmd", "Sender=[SMTP:boss@x.test]\r\nAuthenticationStatus=1\r\n"
                                                "Recipients=[SMTP:trap@x.test]\r\n");
  testsupport::WriteBytes(folder + "/unauth.cmd", "Sender=[SMTP:boss@x.test]\r\nAuthenticationStatus=0\r\n");
  // The stars are needed because the command files hold the addresses inside [SMTP:...] brackets,
  // where a plain entry does not match.
  AutoTrainLists lists{"*boss@x.test*", "*trap@x.test*"};
  QuietDictionary quiet;
  // Equal totals and no tokens to start with: the first good sender may be learned at once, and
  // the token counts checked later come from the steps alone.
  quiet.Fill(5, 5, {});
  std::vector<std::pair<std::string, int32_t>> counters;
  // Records names and values in call order, so one vector comparison checks which counters were
  // written, with what and when.
  auto counter = [&](const char* name, int32_t value) { counters.emplace_back(name, value); };
  // The message is the same for each call; only the command file changes, so a different outcome
  // comes from the lists or the totals.
  auto train = [&](const char* cmd) {
    std::string request = "<FILENAME>" + folder + "/m.mai</FILENAME><CMDFILE>" + folder + "/" + cmd + "</CMDFILE>";
    return AutoTrain(quiet.dictionary, request, lists, nullptr, counter);
  };
  struct Step {
    const char* cmd;
    TrainedAs expected;
    int32_t ham, spam;
  };
  // Each row starts from the totals the row before left, so rows cannot be moved or dropped
  // without working out the rest again. For example, trap.cmd trains spam because it finds 6 ham
  // against 5 spam, and that makes the totals equal for both.cmd.
  const Step steps[] = {
      {"good.cmd", TrainedAs::Ham, 6, 5},        // spam >= ham: ham is learned
      {"good.cmd", TrainedAs::Nothing, 6, 5},    // now spam < ham
      {"unauth.cmd", TrainedAs::Nothing, 6, 5},  // never trained
      {"trap.cmd", TrainedAs::Spam, 6, 6},
      {"both.cmd", TrainedAs::Ham, 7, 6},        // equal totals: the good sender wins
      {"both.cmd", TrainedAs::Spam, 7, 7},       // ham ahead: the honeypot trains spam
      {"missing.cmd", TrainedAs::Nothing, 7, 7},
  };
  // The totals are also checked after the steps that train nothing, to show that those leave the
  // dictionary alone.
  for (const Step& s : steps) {
    EXPECT_EQ(s.expected, train(s.cmd)) << s.cmd;
    EXPECT_EQ(s.ham, quiet.dictionary.HamTotal()) << s.cmd;
    EXPECT_EQ(s.spam, quiet.dictionary.SpamTotal()) << s.cmd;
  }
  // Four of the seven steps train, and each writes one counter with the total after the training.
  // The three that train nothing write none.
  std::vector<std::pair<std::string, int32_t>> expectedCounters = {
      {"Bayesian Dictionary Current Ham", 6}, {"Bayesian Dictionary Current Spam", 6},
      {"Bayesian Dictionary Current Ham", 7}, {"Bayesian Dictionary Current Spam", 7}};
  EXPECT_EQ(expectedCounters, counters);
  int32_t ham = 0, spam = 0;
  // The word was learned as ham from good.cmd and both.cmd, and as spam from trap.cmd and the
  // second both.cmd, which gives 2 and 2.
  EXPECT_EQ(1, quiet.dictionary.LookupToken("invoice", ham, spam));
  EXPECT_EQ(2, ham);
  EXPECT_EQ(2, spam);
  std::string console = quiet.Take();
  EXPECT_NE(console.find("Training: Adding White\n"), std::string::npos);
  EXPECT_NE(console.find("Training: Adding Black\n"), std::string::npos);

  // A message that cannot be read adds nothing, but its counter is written.
  counters.clear();
  std::string request = "<FILENAME>" + folder + "/gone.mai</FILENAME><CMDFILE>" + folder + "/good.cmd</CMDFILE>";
  // The result names the class that was chosen, not a message that was added: 7 spam against 7 ham
  // picks ham, yet the ham total stays at 7.
  EXPECT_EQ(TrainedAs::Ham, AutoTrain(quiet.dictionary, request, lists, nullptr, counter));
  EXPECT_EQ(7, quiet.dictionary.HamTotal());
  // An ASSERT, because the next line reads counters[0] and must not run on an empty vector.
  ASSERT_EQ(1u, counters.size());
  EXPECT_EQ(7, counters[0].second);
}

// Compares the progress lines with the totals, since the printed numbers can run past the files
// that exist while only real files are trained.
TEST(FolderTraining, InterleavesUnevenFolders) {
  struct Case {
    int spam, ham;
    std::vector<std::string> lines;
  };
  // W rises by one a line and B by the spam to ham ratio, shown without its fraction. With 3 spam
  // and 6 ham the step is 0.5, so W=5 stands beside 2.5, printed as 2. The lines end once both
  // numbers are beyond their folders, as in W=6 and B=12 for 5 ham and 10 spam.
  const Case cases[] = {
      {10, 5, {"W=1 , B= 2", "W=2 , B= 4", "W=3 , B= 6", "W=4 , B= 8", "W=5 , B= 10", "W=6 , B= 12"}},
      {3, 6,
       {"W=1 , B= 0", "W=2 , B= 1", "W=3 , B= 1", "W=4 , B= 2", "W=5 , B= 2", "W=6 , B= 3", "W=7 , B= 3",
        "W=8 , B= 4"}},
      {4, 0, {"W=0 , B= 0"}},  // an empty ham folder trains nothing
  };
  for (const Case& c : cases) {
    // Both counts go into the folder name, so files written for one case are not counted in
    // another.
    std::string root = TestFolder("interleave-" + std::to_string(c.spam) + "-" + std::to_string(c.ham));
    std::string spam = root + "/spam", ham = root + "/ham";
    testsupport::MakeFolder(spam);
    testsupport::MakeFolder(ham);
    fillFolder(spam, "s", c.spam);
    fillFolder(ham, "h", c.ham);
    // Neither dot files nor folders are messages.
    testsupport::WriteBytes(spam + "/.hidden", message("wordhidden"));
    testsupport::MakeFolder(spam + "/sub");
    testsupport::WriteBytes(ham + "/.hidden", message("wordhidden"));
    // The dot file and the subfolder are already there, so the count must leave out both.
    EXPECT_EQ(c.spam, CountFolderFiles(spam));
    QuietDictionary quiet;
    quiet.dictionary.ClearDictionary();
    EXPECT_EQ(1, TrainFromFolders(quiet.dictionary, spam, ham));
    std::string console = quiet.Take();
    EXPECT_EQ(c.lines, countLines(console)) << console;
    // With no ham the four spam files stay untrained too, so both totals remain 0.
    int trainedSpam = c.ham > 0 ? c.spam : 0;
    int trainedHam = c.ham;
    EXPECT_EQ(trainedSpam, quiet.dictionary.SpamTotal());
    EXPECT_EQ(trainedHam, quiet.dictionary.HamTotal());
    int32_t h = 0, s = 0;
    // The word stands only in the dot files of the two folders, so finding it would mean that one
    // of them was trained.
    EXPECT_EQ(0, quiet.dictionary.LookupToken("wordhidden", h, s));
    if (trainedSpam > 0) {
      EXPECT_EQ(1, quiet.dictionary.LookupToken("words0", h, s));
      EXPECT_EQ(1, s);
      EXPECT_EQ(0, h);
      // Each message holds this word once, so its counts equal the file counts only if no file was
      // missed or trained twice.
      EXPECT_EQ(1, quiet.dictionary.LookupToken("common", h, s));
      EXPECT_EQ(trainedSpam, s);
      EXPECT_EQ(trainedHam, h);
    }
  }
  // A folder that cannot be listed trains nothing.
  QuietDictionary quiet;
  std::string root = TestFolder("interleave-missing");
  // The call still returns 1 here; the lone newline on the console, with no W= line, is what tells
  // that nothing was trained.
  EXPECT_EQ(1, TrainFromFolders(quiet.dictionary, root + "/none", root));
  EXPECT_EQ("\n", quiet.Take());
}

// Takes one dictionary file through create, merge, prune and verify. Each stage works on the file
// the stage before wrote, so their order matters.
TEST(FolderTraining, CreateMergePruneAndVerify) {
  std::string root = TestFolder("maintenance");
  std::string spam = root + "/spam", ham = root + "/ham", more = root + "/more";
  for (const std::string& f : {spam, ham, more}) testsupport::MakeFolder(f);
  for (int i = 0; i < 3; ++i) {
    testsupport::WriteBytes(spam + "/s" + std::to_string(i) + ".mai", message("cheap pills offer"));
    testsupport::WriteBytes(ham + "/h" + std::to_string(i) + ".mai", message("project meeting agenda"));
  }
  // This folder serves twice: as the ham side of the merge, and later, with more files added, as
  // the folder to verify.
  testsupport::WriteBytes(more + "/once.mai", message("rareword"));
  std::string name = root + "/dictionary.txt";

  QuietDictionary quiet;
  EXPECT_EQ(1, CreateDictionary(quiet.dictionary, spam, ham, name));
  std::string console = quiet.Take();
  EXPECT_NE(console.find("\nDictionary Creation Completed:\nTime Taken: "), std::string::npos) << console;
  EXPECT_NE(console.find(" milliseconds\nFiles Parsed: 6\nDictionary Size: "), std::string::npos) << console;
  // Creation leaves the dictionary released, so the results are read from the file and not through
  // look-ups.
  EXPECT_FALSE(quiet.dictionary.Loaded());
  std::string created = testsupport::ReadBytes(name);
  // Position 0 makes this the first line of the file. Both it and the token lines give the spam
  // number before the ham number, as "cheap" with 3 and 0 shows.
  EXPECT_EQ(0u, created.find("Token\t3\t3\r\n")) << created;
  EXPECT_NE(created.find("cheap\t3\t0\r\n"), std::string::npos) << created;
  EXPECT_NE(created.find("meeting\t0\t3\r\n"), std::string::npos) << created;

  // Merging adds to what is there; the word seen once survives until a prune.
  EXPECT_EQ(1, MergeIntoDictionary(quiet.dictionary, spam, more, name));
  std::string merged = testsupport::ReadBytes(name);
  // The same 3 spam messages are counted a second time, 3 + 3 = 6, and one more ham message gives
  // 3 + 1 = 4.
  EXPECT_EQ(0u, merged.find("Token\t6\t4\r\n")) << merged;
  EXPECT_NE(merged.find("cheap\t6\t0\r\n"), std::string::npos) << merged;
  EXPECT_NE(merged.find("rareword\t0\t1\r\n"), std::string::npos) << merged;
  EXPECT_EQ(1, PruneDictionary(quiet.dictionary, name));
  std::string pruned = testsupport::ReadBytes(name);
  // Pruning drops tokens but leaves the message totals as they were. The single sighting of
  // "rareword" is below the minimum of 2, while "cheap" has 6.
  EXPECT_EQ(0u, pruned.find("Token\t6\t4\r\n")) << pruned;
  EXPECT_EQ(pruned.find("rareword"), std::string::npos) << pruned;
  EXPECT_NE(pruned.find("cheap\t6\t0\r\n"), std::string::npos) << pruned;
  // Drops the output so far, so the checks below see only what the verification prints.
  quiet.Take();

  // Spam lands in the top band, a message of unknown words in the neutral one.
  quiet.dictionary.LoadDictionaryNamed(name);
  testsupport::WriteBytes(more + "/.skipped", message("cheap"));
  testsupport::WriteBytes(more + "/spam.mai", message("cheap pills offer"));
  // Written out by hand because message() would add a Subject line whose word the dictionary has
  // already learned.
  testsupport::WriteBytes(more + "/neutral.mai", "From: a@b.test\r\n\r\nunheardof\r\n");
  // once.mai from the merge stage is still in the folder, so it makes three files with the two new
  // messages; the dot file is left out.
  EXPECT_EQ(3, VerifyFolder(quiet.dictionary, more));
  console = quiet.Take();
  EXPECT_NE(console.find("neutral.mai: "), std::string::npos) << console;
  // The bands at 40%, 50% and 90% hold one message each, which accounts for all three files.
  EXPECT_NE(console.find("Results: \r\nPercentile: 0% 0\nPercentile: 10% 0\nPercentile: 20% 0\n"
                         "Percentile: 30% 0\nPercentile: 40% 1\nPercentile: 50% 1\n"),
            std::string::npos)
      << console;
  EXPECT_NE(console.find("Percentile: 90% 1\n\nDictionary Verify Completed:\n"), std::string::npos) << console;
  EXPECT_NE(console.find("Verified: 3 files\n"), std::string::npos) << console;
  EXPECT_TRUE(quiet.dictionary.Loaded());
  // A folder that cannot be listed gives 0 files.
  EXPECT_EQ(0, VerifyFolder(quiet.dictionary, root + "/none"));
}
