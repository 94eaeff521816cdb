// Folder training, creation, merge, prune and verification of dictionaries.
#include "filters/bayes/folder_training.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

#include "filters/bayes/auto_training.h"
#include "filters/bayes/bayes_settings.h"
#include "filters/bayes/message_parser.h"
#include "filters/bayes/scoring.h"
#include "platform/paths.h"

namespace zv::bayes {
namespace {

using Clock = std::chrono::steady_clock;

// Measured on the steady clock, so setting the system time during a long training does not distort
// the result.
long millisecondsSince(Clock::time_point start) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// The dot test drops "." and ".." and also files whose names start with a dot.
bool isMessageEntry(const path::DirEntry& entry) { return !entry.isDirectory && !entry.name.starts_with("."); }

// A folder's entries, or false when it cannot be listed.
bool listFolder(const std::string& folder, std::vector<path::DirEntry>& entries) {
  path::DirEntry self;
  // entries is changed only on success. An existing but empty folder returns true with no entries,
  // which differs from a missing one.
  if (!path::stat(folder, self) || !self.isDirectory) return false;
  entries = path::list(folder, "*.*");
  return true;
}

// One folder's side of the interleaved training.
struct TrainingSide {
  std::vector<path::DirEntry> entries;
  size_t next = 0;
  // The number of files this side may still take; a fraction is carried over to the next pass.
  double credit = 0;
  // Credit added in each pass: 1 for ham, spam files per ham file for spam.
  double step = 0;
  // Counts every credit spent, also one that found no file left, so it can exceed the number of
  // files.
  int attempts = 0;
  int32_t trained = 0;
  // Whether the latest attempt found a file. It keeps its value through a pass in which the credit
  // stays below 1.
  bool lastFound = false;
};

void trainSide(TokenDictionary& dictionary, const std::string& folder, TrainingSide& side, TrainingClass cls) {
  while (side.credit >= 1) {
    dictionary.SetTrainingClass(cls);
    ++side.attempts;
    side.lastFound = false;
    // Takes the next message entry for this one credit. A file that cannot be parsed still uses
    // the credit up and counts as found; the loop does not look for a replacement.
    while (side.next < side.entries.size()) {
      const path::DirEntry& entry = side.entries[side.next++];
      if (!isMessageEntry(entry)) continue;  // does not use up the credit
      side.lastFound = true;
      ParsedMessage message;
      message.path = path::join(folder, entry.name);
      message.messageClass = cls;
      if (ParseMessageFile(message, dictionary.Settings().processHtml)) {
        TokenizeForTraining(message);
        dictionary.TrainMessage(message, cls);
        FreeMessageTokens(message);
      }
      break;
    }
    side.credit -= 1;
  }
}

}  // namespace

int32_t CountFolderFiles(const std::string& folder) {
  std::vector<path::DirEntry> entries;
  if (!listFolder(folder, entries)) return 0;
  int32_t count = 0;
  // The same test as in trainSide, so the ratio of the two folders counts just the files that
  // training will take.
  for (const path::DirEntry& entry : entries)
    if (isMessageEntry(entry)) ++count;
  return count;
}

int TrainFromFolders(TokenDictionary& dictionary, const std::string& spamFolder, const std::string& hamFolder) {
  int32_t spamFiles = CountFolderFiles(spamFolder);
  int32_t hamFiles = CountFolderFiles(hamFolder);
  TrainingSide spam, ham;
  if (!listFolder(spamFolder, spam.entries) || !listFolder(hamFolder, ham.entries)) {
    dictionary.Print("\n");
    return 1;
  }
  // The test keeps the division from a zero divisor. With no ham files both steps stay 0, so the
  // loop below runs once and trains nothing.
  if (hamFiles >= 1) {
    spam.step = static_cast<double>(spamFiles) / hamFiles;
    ham.step = 1;
  }
  // The sides alternate in proportion, so neither class runs far ahead. With 4 spam and 2 ham
  // files the step is 2: two passes train 2 spam and 1 ham each, and a third finds nothing on
  // either side and ends the loop. Its last line shows W=3 and B=6.
  do {
    spam.credit += spam.step;
    ham.credit += ham.step;
    trainSide(dictionary, spamFolder, spam, kSpam);
    trainSide(dictionary, hamFolder, ham, kHam);
    dictionary.Print("W=%d , B= %d\n", ham.attempts, spam.attempts);
  } while (spam.lastFound || ham.lastFound);
  dictionary.Print("\n");
  return 1;
}

int CreateDictionary(TokenDictionary& dictionary, const std::string& spamFolder, const std::string& hamFolder,
                     const std::string& name) {
  dictionary.SetName(name);
  // Training starts from an empty dictionary; a file already stored under this name is not read,
  // and the save below replaces it.
  dictionary.ClearDictionary();
  auto started = Clock::now();
  TrainFromFolders(dictionary, spamFolder, hamFolder);
  // Taken before the purge and the save, so the printed time covers training alone.
  long trainingTime = millisecondsSince(started);
  dictionary.PurgeDictionary();
  dictionary.SaveDictionary();
  dictionary.ReleaseDictionary();
  dictionary.Print("\nDictionary Creation Completed:\n");
  dictionary.Print("Time Taken: %ld milliseconds\n", trainingTime);
  dictionary.Print("Files Parsed: %ld\n", static_cast<long>(dictionary.HamTotal()) + dictionary.SpamTotal());
  dictionary.Print("Dictionary Size: %ld tokens\n", static_cast<long>(dictionary.SlotCount()));
  return 1;
}

int MergeIntoDictionary(TokenDictionary& dictionary, const std::string& spamFolder, const std::string& hamFolder,
                        const std::string& name) {
  dictionary.SetName(name);
  // A dictionary that is there but cannot be read is not replaced by what
  // these folders alone would make; one that is not there yet is made.
  if (dictionary.LoadDictionaryNamed(name) != 1 && path::exists(name)) return 0;
  // The new counts are added to those just loaded. Unlike CreateDictionary, no purge follows, so
  // rare tokens are kept for later merges.
  TrainFromFolders(dictionary, spamFolder, hamFolder);
  dictionary.SaveDictionary();
  dictionary.ReleaseDictionary();
  return 1;
}

int PruneDictionary(TokenDictionary& dictionary, const std::string& name) {
  dictionary.SetName(name);
  // Nothing to prune, and nothing written over what could not be read.
  if (dictionary.LoadDictionaryNamed(name) != 1) return 0;
  dictionary.CleanseDictionary();
  dictionary.SaveDictionary();
  dictionary.ReleaseDictionary();
  return 1;
}

int32_t VerifyFolder(TokenDictionary& dictionary, const std::string& folder) {
  BayesSettings settings = dictionary.Settings();
  // Only the calculation mode is read afresh; the other settings stay as the caller set them. The
  // change remains in the dictionary after the return.
  settings.calculationMode = CalculationModeOf(zv::settings::readNumber(filterKey::BayesianCalculationMode));
  dictionary.SetSettings(settings);
  int32_t buckets[10] = {};
  auto started = Clock::now();
  std::vector<path::DirEntry> entries;
  if (!listFolder(folder, entries)) return 0;
  int32_t verified = 0;
  std::string result;
  for (const path::DirEntry& entry : entries) {
    if (!isMessageEntry(entry)) continue;
    ++verified;
    dictionary.Print("%s: ", entry.name.c_str());
    ScoreMessage(dictionary, path::join(folder, entry.name), result);
    std::string score = TextBetween(result, "<SP>", "</SP>");
    // The file has already been counted in verified, so the buckets can add up to less than the
    // number printed at the end.
    if (score.empty()) continue;  // not read: no score to place
    // The cast drops the fraction and the division is a whole one: "87.4" gives 87 and bucket 8.
    // "100" gives 10, which the clamp puts into bucket 9.
    int bucket = static_cast<int>(std::strtod(score.c_str(), nullptr)) / 10;
    bucket = std::clamp(bucket, 0, 9);
    ++buckets[bucket];
  }
  dictionary.Print("Results: \r\n");
  // The label is the lower bound of the bucket: "80%" stands for scores from 80 to below 90, and
  // the last one includes 100.
  for (int b = 0; b < 10; ++b) dictionary.Print("Percentile: %d%% %d\n", b * 10, buckets[b]);
  dictionary.Print("\nDictionary Verify Completed:\n");
  dictionary.Print("Time Taken: %ld milliseconds\n", millisecondsSince(started));
  dictionary.Print("Verified: %ld files\n", static_cast<long>(verified));
  dictionary.Print("Dictionary Size: %ld tokens\n", static_cast<long>(dictionary.SlotCount()));
  return verified;
}

}  // namespace zv::bayes
