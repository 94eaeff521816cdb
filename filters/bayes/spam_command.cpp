// The options of the spam training tool.
#include "filters/bayes/spam_command.h"

#include <cstdio>

#include "filters/bayes/bayes_settings.h"
#include "filters/bayes/folder_training.h"
#include "filters/bayes/scoring.h"

namespace zv::bayes {
namespace {

// Differs from the 1 that every other path returns, the usage text included.
constexpr int kNotLoaded = 2;

const char* const kUsage[] = {
    "Usage: zvspamcmd [options] [dictionary, paths]\n\n",
    "    -c dictionary spampath hampath \n\tCreate Dictionary\n",
    "    -v dictionary messagepath \n\tVerify messages in the folder against the nominated Dictionary\n",
    "    -s dictionary message \n\tScore a single message against the nominated Dictionary\n",
    "    -m dictionary spampath hampath \n\tMerge Spam and NoSpam folders into nominated Dictionary\n",
    "    -r \n\tNotifies spam Filter to reload all dictionaries\n",
    "    -w \n\tNotifies MTA to save out current dictionary being trained\n",
    "    -p dictionary \n\tPrunes the Dictionary to allow insertion of more words\n",
    "\n",
};

// The options with the number of arguments each takes, the option counted.
struct OptionRow {
  const char* option;
  // Compared with the whole argument list: "-s dictionary message" makes 3.
  size_t count;
};
const OptionRow kOptions[] = {{"-s", 3}, {"-c", 4}, {"-v", 3}, {"-m", 4}, {"-r", 1}, {"-w", 1}, {"-p", 2}};

}  // namespace

int RunSpamCommand(const std::vector<std::string>& arguments, const ConsoleWriter& console) {
  TokenDictionary dictionary;
  // Must come before the first Print, so that all the tool's lines reach the caller's console.
  dictionary.SetConsole(console);
  auto usage = [&] {
    for (const char* line : kUsage) console(line);
    return 1;
  };
  dictionary.Print("Spam Training Command Line Utility. Version 3.4\n");
  dictionary.Print("\n");
  if (arguments.empty()) return usage();
  // Read before any option runs, because scoring takes its calculation mode and the HTML switch
  // from the dictionary's settings.
  dictionary.SetSettings(ReadBayesianSettings());

  const std::string& option = arguments[0];
  bool known = false;
  // Each option has a single row, so a match with the wrong number of arguments leaves known false
  // and shows the usage: "-s dictionary" has 2 where 3 are needed.
  for (const OptionRow& row : kOptions)
    if (option == row.option) known = row.count == arguments.size();
  if (!known) return usage();

  // The count check above makes the indexes used below valid. The pointers refer to the caller's
  // strings, which outlive the call.
  auto arg = [&](size_t i) { return arguments[i].c_str(); };
  // The exit code is 1 whatever the option did, and kNotLoaded when the
  // dictionary named could not be loaded, so that a script can tell.
  auto notLoaded = [&] {
    dictionary.Print("The dictionary %s could not be loaded.\n", arg(1));
    return kNotLoaded;
  };
  if (option == "-s") {
    dictionary.Print("Testing %s against dictionary %s\n", arg(2), arg(1));
    // Released unsaved: nothing is written over a dictionary that could not be read.
    if (dictionary.LoadDictionaryNamed(arguments[1]) != 1) return notLoaded();
    std::string result;
    // No gate is passed, so scoring goes ahead without a lock across processes. A message that
    // cannot be opened prints the FAIL text, and the exit code is still 1.
    ScoreMessage(dictionary, arguments[2], result);
    dictionary.Print("Result=%s\n", result.c_str());
    dictionary.ReleaseDictionary();
  } else if (option == "-c") {
    dictionary.Print("Creating %s from Spam=%s and NoSpam=%s\n", arg(1), arg(2), arg(3));
    // The command line names the dictionary first, while the training functions take it last,
    // hence the order 2, 3, 1. Nothing is loaded for a new dictionary, so kNotLoaded does not
    // arise here.
    CreateDictionary(dictionary, arguments[2], arguments[3], arguments[1]);
  } else if (option == "-v") {
    dictionary.Print("Verify %s against directory =%s\n", arg(1), arg(2));
    if (dictionary.LoadDictionaryNamed(arguments[1]) != 1) return notLoaded();
    VerifyFolder(dictionary, arguments[2]);
    dictionary.ReleaseDictionary();
  } else if (option == "-m") {
    dictionary.Print("Merge %s from Spam=%s and NoSpam=%s\n", arg(1), arg(2), arg(3));
    if (MergeIntoDictionary(dictionary, arguments[2], arguments[3], arguments[1]) != 1) return notLoaded();
  } else if (option == "-r") {
    dictionary.Print("Notifying clients to reload\n");
    // This option and -w only write a 1 to a setting; neither loads a dictionary nor waits for
    // anyone to act on it.
    zv::settings::writeNumber(filterKey::BayesianReload, 1);
  } else if (option == "-w") {
    dictionary.Print("Notifying MTA to save out current dictionary\n");
    zv::settings::writeNumber(filterKey::BayesianSave, 1);
  } else if (option == "-p") {
    dictionary.Print("Prune %s \n", arg(1));
    // Loading and saving happen inside the call, so there is no release here as there is for -s
    // and -v.
    if (PruneDictionary(dictionary, arguments[1]) != 1) return notLoaded();
  }
  return 1;
}

}  // namespace zv::bayes
