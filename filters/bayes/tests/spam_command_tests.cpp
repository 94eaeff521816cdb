// The spam training tool run as a program: its first lines, the usage text
// for wrong counts and letter cases, each option's output and the files and
// flags it leaves, and its exit code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bayes_test_support.h"
#include "common/registry_access.h"
#include "filters/bayes/bayes_settings.h"
#include "platform/registry.h"
#include "testsupport/processes.h"

using namespace zv::bayes;
using bayes_tests::TestFolder;

namespace {

// Every run starts with these lines, so the expected outputs below are built by putting this text
// in front.
const std::string kBanner = "Spam Training Command Line Utility. Version 3.4\n\n";
const std::string kUsage =
    "Usage: zvspamcmd [options] [dictionary, paths]\n\n"
    "    -c dictionary spampath hampath \n\tCreate Dictionary\n"
    "    -v dictionary messagepath \n\tVerify messages in the folder against the nominated Dictionary\n"
    "    -s dictionary message \n\tScore a single message against the nominated Dictionary\n"
    "    -m dictionary spampath hampath \n\tMerge Spam and NoSpam folders into nominated Dictionary\n"
    "    -r \n\tNotifies spam Filter to reload all dictionaries\n"
    "    -w \n\tNotifies MTA to save out current dictionary being trained\n"
    "    -p dictionary \n\tPrunes the Dictionary to allow insertion of more words\n"
    "\n";

// The list is taken by value, so the program path can be put in front without changing the
// caller's arguments. Each run in a folder names the same output file; the text to check is in the
// returned result.
testsupport::ProgramResult runTool(const std::string& folder, std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), std::string(ZV_APP_DIR) + "/zvspamcmd");
  return testsupport::RunProgram(arguments, folder + "/tool-output.txt", 60000);
}

// The value of a flag in the filter settings, or -1 when it is absent, which keeps a flag never
// set apart from one that was cleared to 0.
long flag(const char* name) {
  uint32_t value = 0;
  return ReadRegistryDword(kFilterSettingsKey, name, &value) ? static_cast<long>(value) : -1;
}

std::string message(const std::string& body) { return "From: a@b.test\r\n\r\n" + body + "\r\n"; }

}  // namespace

TEST(SpamCommand, UsageAndFlags) {
  std::string folder = TestFolder("tool-usage");
  // Removes flags left by earlier runs, so the two checks at the end can only be met by the -r and
  // -w runs of this test.
  zv::reg::deleteKey(zv::reg::Hive::LocalMachine, kFilterSettingsKey);
  struct Case {
    std::vector<std::string> arguments;
    std::string output;
  };
  // Options are matched with their letter case and their exact argument count: "-S", "-R" and "-r
  // extra" all end in the usage text.
  const Case cases[] = {
      {{}, kBanner + kUsage},
      {{"-s", "dictionary.txt"}, kBanner + kUsage},
      {{"-S", "dictionary.txt", "m.mai"}, kBanner + kUsage},
      {{"-R"}, kBanner + kUsage},
      {{"-r", "extra"}, kBanner + kUsage},
      {{"-c", "d", "s"}, kBanner + kUsage},
      {{"-p"}, kBanner + kUsage},
      {{"-x"}, kBanner + kUsage},
      {{"-r"}, kBanner + "Notifying clients to reload\n"},
      {{"-w"}, kBanner + "Notifying MTA to save out current dictionary\n"},
  };
  for (const Case& c : cases) {
    testsupport::ProgramResult result = runTool(folder, c.arguments);
    std::string shown = c.arguments.empty() ? "(none)" : c.arguments[0];
    // Usage and success share exit code 1, so only the output tells them apart.
    EXPECT_EQ(1, result.exitCode) << shown;
    EXPECT_EQ(c.output, result.output) << shown;
  }
  EXPECT_EQ(1, flag(kReloadFlag));
  EXPECT_EQ(1, flag(kSaveFlag));
}

TEST(SpamCommand, DictionaryOptions) {
  std::string folder = TestFolder("tool-dictionary");
  zv::reg::deleteKey(zv::reg::Hive::LocalMachine, kFilterSettingsKey);
  std::string spam = folder + "/spam", ham = folder + "/ham", empty = folder + "/empty", more = folder + "/more";
  for (const std::string& f : {spam, ham, empty, more}) testsupport::MakeFolder(f);
  // Four messages in each folder, with no word in common, so each word ends up with counts in one
  // class only.
  for (int i = 0; i < 4; ++i) {
    testsupport::WriteBytes(spam + "/s" + std::to_string(i) + ".mai", message("cheap pills offer"));
    testsupport::WriteBytes(ham + "/h" + std::to_string(i) + ".mai", message("project meeting agenda"));
  }
  // A word seen in a single message, there to be added by the merge and removed again by the
  // prune.
  testsupport::WriteBytes(more + "/once.mai", message("rareword"));
  std::string dictionary = folder + "/dictionary.txt";

  // An empty ham folder: no tokens and both totals 0.
  std::string emptyDictionary = folder + "/empty.txt";
  testsupport::ProgramResult result = runTool(folder, {"-c", emptyDictionary, spam, empty});
  EXPECT_EQ(1, result.exitCode);
  EXPECT_EQ(0u, result.output.find(kBanner + "Creating " + emptyDictionary + " from Spam=" + spam +
                                   " and NoSpam=" + empty + "\n"))
      << result.output;
  // W is the ham total and B the spam total. Both are 0 and no file counts as parsed, although the
  // spam folder holds four messages.
  EXPECT_NE(result.output.find("W=0 , B= 0\n"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("Files Parsed: 0\nDictionary Size: 0 tokens\n"), std::string::npos) << result.output;
  // The dictionary file is still written, with its totals row alone.
  EXPECT_EQ("Token\t0\t0\r\n", testsupport::ReadBytes(emptyDictionary));

  result = runTool(folder, {"-c", dictionary, spam, ham});
  EXPECT_NE(result.output.find("Files Parsed: 8\n"), std::string::npos) << result.output;
  EXPECT_EQ(0u, testsupport::ReadBytes(dictionary).find("Token\t4\t4\r\n"));

  result = runTool(folder, {"-m", dictionary, more, ham});
  EXPECT_EQ(1, result.exitCode);
  EXPECT_EQ(0u, result.output.find(kBanner + "Merge " + dictionary + " from Spam=" + more + " and NoSpam=" + ham +
                                   "\n"))
      << result.output;
  std::string merged = testsupport::ReadBytes(dictionary);
  // The merge adds to the existing totals: 4 + 1 = 5 spam, and 4 + 4 = 8 ham because the same ham
  // folder is counted a second time.
  EXPECT_EQ(0u, merged.find("Token\t5\t8\r\n")) << merged;
  EXPECT_NE(merged.find("rareword\t1\t0\r\n"), std::string::npos) << merged;

  result = runTool(folder, {"-p", dictionary});
  EXPECT_EQ(0u, result.output.find(kBanner + "Prune " + dictionary + " \n")) << result.output;
  std::string pruned = testsupport::ReadBytes(dictionary);
  // Pruning drops the word with a count of 1 but keeps the message totals, so the frequencies of
  // the remaining words do not shift.
  EXPECT_EQ(0u, pruned.find("Token\t5\t8\r\n")) << pruned;
  EXPECT_EQ(pruned.find("rareword"), std::string::npos) << pruned;

  std::string scored = spam + "/s0.mai";
  result = runTool(folder, {"-s", dictionary, scored});
  EXPECT_EQ(1, result.exitCode);
  EXPECT_EQ(0u, result.output.find(kBanner + "Testing " + scored + " against dictionary " + dictionary + "\n"))
      << result.output;
  // WF=3 also shows that the three spam words survived the prune.
  size_t at = result.output.find("Result=<RESULT><WC>3</WC><WF>3</WF>");
  // An ASSERT, because the next line searches from this position and converts what it finds to a
  // number.
  ASSERT_NE(at, std::string::npos) << result.output;
  // The three words occur in spam only, so each counts as 0.99 and the score comes close to 100.
  // The conversion stops by itself at the closing tag.
  EXPECT_GT(std::stod(result.output.substr(result.output.find("<SP>", at) + 4)), 90.0) << result.output;

  result = runTool(folder, {"-s", dictionary, folder + "/missing.mai"});
  // A message that cannot be read still gives a result line, unlike a dictionary that cannot be
  // loaded.
  EXPECT_NE(result.output.find("Result=<RESULT>FAIL</RESULT>\n"), std::string::npos) << result.output;

  // A dictionary that cannot be loaded: exit code 2, never "Loaded", and
  // nothing written over it.
  const std::string missing = folder + "/no such dictionary.txt";
  const std::string broken = folder + "/broken.xml";
  testsupport::WriteBytes(broken, "<not a dictionary");
  struct Failing {
    std::vector<std::string> arguments;
    std::string file;
  };
  // The options that write back, -p and -m, are run against the broken file, so the check of its
  // bytes afterwards means something; -p on the missing name shows that none is created.
  const Failing failing[] = {{{"-s", missing, scored}, missing}, {{"-v", missing, ham}, missing},
                             {{"-p", missing}, missing},         {{"-m", broken, more, ham}, broken},
                             {{"-p", broken}, broken}};
  for (const Failing& f : failing) {
    SCOPED_TRACE(f.arguments[0] + " " + f.file);
    result = runTool(folder, f.arguments);
    EXPECT_EQ(2, result.exitCode) << result.output;
    EXPECT_EQ(result.output.find("Dictionary Loaded."), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("could not be loaded"), std::string::npos) << result.output;
    // No result line may appear, since an empty dictionary would otherwise give a neutral score
    // that looks like a real one.
    EXPECT_EQ(result.output.find("Result="), std::string::npos) << result.output;
  }
  EXPECT_FALSE(testsupport::Exists(missing));
  EXPECT_EQ(testsupport::ReadBytes(broken), "<not a dictionary");

  // The ham folder verifies into the lowest band.
  result = runTool(folder, {"-v", dictionary, ham});
  EXPECT_EQ(1, result.exitCode);
  EXPECT_EQ(0u, result.output.find(kBanner + "Verify " + dictionary + " against directory =" + ham + "\n"))
      << result.output;
  // The three ham words stand at 0.01 each and combine to about 0.000001, so all four messages
  // fall into the 0% band.
  EXPECT_NE(result.output.find("Results: \r\nPercentile: 0% 4\nPercentile: 10% 0\n"), std::string::npos)
      << result.output;
  EXPECT_NE(result.output.find("Verified: 4 files\n"), std::string::npos) << result.output;
  // Verifying changes nothing outside training mode.
  EXPECT_EQ(pruned, testsupport::ReadBytes(dictionary));
}
