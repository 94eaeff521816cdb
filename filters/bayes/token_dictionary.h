// The Bayesian token dictionary: a fixed table of 200,000 token slots, each
// with the number of times its token was seen in ham (W) and in spam (B)
// messages, the two message totals, and a map from token text to slot.
//
// The slots keep the order in which tokens arrived (a file's line order, or
// training order); that order is what the dictionary files are written in.
// A token is found through a hash map, so the cost of a look-up does not
// depend on the order tokens were added in.
//
// One dictionary may be scored from many threads while another thread
// reloads or trains it: every public member takes the dictionary's lock
// (shared for reading, exclusive for changes). Console lines go to the
// writer given with SetConsole (standard output by default).
#pragma once

#include <cstdint>
#include <functional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zv::bayes {

struct ParsedMessage;

inline constexpr int kDictionarySlots = 200000;
// Tokens are keyed on at most this many bytes.
inline constexpr size_t kMaxKeyLength = 1023;
// Dictionary names are cut to this many characters.
inline constexpr size_t kMaxNameLength = 1023;

enum TrainingClass : int32_t { kSpam = 0, kHam = 1 };

enum class CalculationMode { Extremes = 0, Frequent = 1, Weighted = 2 };

// The engine's settings, with the defaults that hold until the plug-in reads
// its own.
struct BayesSettings {
  CalculationMode calculationMode = CalculationMode::Weighted;
  bool processHtml = true;
  int32_t minimumTokenCount = 2;
  double purgeSignificance = 0.0005;
  bool trainingMode = false;
};

struct DictionarySlot {
  std::string token;
  int32_t hamCount = 0;
  int32_t spamCount = 0;
  bool inUse = false;
};

using ConsoleWriter = std::function<void(std::string_view)>;

// Lets token maps be searched with a string_view, without a copy.
struct TokenHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};
template <typename Value>
using TokenMap = std::unordered_map<std::string, Value, TokenHash, std::equal_to<>>;

enum class DictionaryKind { Text, Xml, Remote };
// ".XML" anywhere (any case) is XML; else "HTTP://" anywhere is the remote
// service; anything else is a text file.
DictionaryKind ChooseDictionaryKind(std::string_view name);

class TokenDictionary {
 public:
  TokenDictionary();
  TokenDictionary(const TokenDictionary&) = delete;
  TokenDictionary& operator=(const TokenDictionary&) = delete;

  void SetConsole(ConsoleWriter writer);
  void SetSettings(const BayesSettings& settings);
  BayesSettings Settings() const;

  // Totals 0, no slots, an empty map.
  void ResetDictionary();
  // As ResetDictionary, also the training class back to spam.
  void ClearDictionary();

  // A token read from a file: skipped when the table is full or the token is
  // already there (the first occurrence wins). 1.
  int AddLoadedToken(std::string_view token, int32_t hamCount, int32_t spamCount);
  // One message token under the training class: an existing token gains the
  // class's occurrences, a new one takes the next slot. When 199,999 slots
  // are in use the dictionary is cleansed first; 0 when it is still full.
  int AddTrainingToken(std::string_view token, int32_t hamOccurrences, int32_t spamOccurrences);
  // AddTrainingToken for every entry of the message's token list. 1.
  int AddMessageTokens(const ParsedMessage& message);
  // Sets the training class, adds the message's tokens and counts the
  // message into the class's total, as one change. 1.
  int TrainMessage(const ParsedMessage& message, TrainingClass trainingClass);
  // 1 and the counts when present; 0 and both counts 0 when absent.
  int LookupToken(std::string_view token, int32_t& hamCount, int32_t& spamCount) const;

  // Removes the slots whose counts sum below the minimum token count, then
  // those whose two frequencies differ by less than the purge significance.
  int PurgeDictionary();
  // Purge, save, release and load again under the dictionary's own name.
  int CleanseDictionary();
  // Saves first in training mode, then frees every token. The slot count
  // and the totals stay until the next load. Clears the loaded flag.
  int ReleaseDictionary();

  // Dictionary files (dictionary_files.cpp). LoadDictionaryNamed keeps the
  // name, loads it with the loader its name chooses and marks the
  // dictionary loaded whether or not the load worked.
  int LoadDictionaryNamed(std::string_view name);
  int LoadDictionary();
  int SaveDictionary();

  bool Loaded() const;
  std::string Name() const;
  // The name the next load or save uses, cut to kMaxNameLength.
  void SetName(std::string_view name);
  int32_t SlotCount() const;
  int32_t HamTotal() const;
  int32_t SpamTotal() const;
  TrainingClass GetTrainingClass() const;
  void SetTrainingClass(TrainingClass trainingClass);
  void SetTotals(int32_t hamTotal, int32_t spamTotal);
  // A copy of one slot (an empty one outside 0 to slot count - 1).
  DictionarySlot Slot(int32_t index) const;

  // Runs fn while holding the lock for reading: scoring looks up many
  // tokens against one unchanging dictionary.
  template <typename Fn>
  auto WithReadLock(Fn&& fn) const {
    std::shared_lock lock(mutex_);
    return fn();
  }
  // The same reads for a caller that already holds the lock.
  int LookupTokenHeld(std::string_view token, int32_t& hamCount, int32_t& spamCount) const;
  bool LoadedHeld() const { return loaded_; }
  int32_t HamTotalHeld() const { return hamTotal_; }
  int32_t SpamTotalHeld() const { return spamTotal_; }
  const BayesSettings& SettingsHeld() const { return settings_; }
  // Writes a console line through the dictionary's writer.
  void Print(const char* format, ...) const __attribute__((format(printf, 2, 3)));

 private:
  void resetLocked();
  int addLoadedLocked(std::string_view token, int32_t hamCount, int32_t spamCount);
  int addTrainingLocked(std::string_view token, int32_t hamOccurrences, int32_t spamOccurrences);
  int purgeLocked();
  int cleanseLocked();
  int releaseLocked();
  int loadNamedLocked(std::string_view name);
  int loadLocked();
  int saveLocked();
  int loadText();
  int saveText();
  int loadXml();
  int saveXml();
  void openRemoteSession();
  void closeRemoteSession();
  int32_t takeSlot(std::string_view token, int32_t hamCount, int32_t spamCount, uint32_t hash);
  // The cell that maps the key, or the empty cell where it would go.
  size_t findCell(std::string_view key, uint32_t hash) const;
  // The slot that holds the token, -1 when none; cell and hash are set
  // for an insertion.
  int32_t findSlot(std::string_view token, size_t& cell, uint32_t& hash) const;
  void insertCell(size_t cell, int32_t slot);
  void clearIndex();

  mutable std::shared_mutex mutex_;
  ConsoleWriter console_;
  BayesSettings settings_;
  std::vector<DictionarySlot> slots_;
  int32_t slotCount_ = 0;
  TrainingClass trainingClass_ = kSpam;
  std::string name_;
  int32_t hamTotal_ = 0;
  int32_t spamTotal_ = 0;
  // Token to slot: open addressing with linear probing over slot indexes
  // (-1 empty), with each slot's key hash kept beside the slots. Entries
  // are never removed one by one: a purged slot keeps its entry until the
  // dictionary is released or reset.
  std::vector<int32_t> cells_;
  std::vector<uint32_t> hashes_;
  size_t usedCells_ = 0;
  bool loaded_ = false;
};

}  // namespace zv::bayes
