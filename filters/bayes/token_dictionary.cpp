// The token table, its map, training, purge, cleanse and release.
#include "filters/bayes/token_dictionary.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "common/ascii.h"
#include "filters/bayes/message_parser.h"

namespace zv::bayes {
namespace {

// Two tokens that agree in their first 1023 bytes count as the same token and share a slot. The
// slot keeps the full text of the first one, so stored tokens must go through this cut too before
// they are compared.
std::string_view keyOf(std::string_view token) { return token.substr(0, kMaxKeyLength); }

uint32_t hashOf(std::string_view key) {
  // FNV-1a: cheap for short tokens and good enough to spread them.
  uint32_t hash = 2166136261u;
  // The unsigned char keeps bytes from 0x80 up from being sign-extended, and the unsigned product
  // wraps at 32 bits by definition, so a key hashes the same everywhere.
  for (unsigned char c : key) hash = (hash ^ c) * 16777619u;
  return hash;
}

// Must be a power of two, because size - 1 is used as the bit mask for probing. Doubling in
// insertCell keeps it one.
constexpr size_t kInitialCells = 1024;

// A total of 0 gives a frequency of 0 rather than a division by zero.
double frequency(int32_t count, int32_t total) { return total == 0 ? 0.0 : count * 1.0 / total; }

}  // namespace

// The order decides for a name that holds both marks: it is treated as XML.
DictionaryKind ChooseDictionaryKind(std::string_view name) {
  if (ascii::findNoCase(name, ".XML") != std::string_view::npos) return DictionaryKind::Xml;
  if (ascii::findNoCase(name, "HTTP://") != std::string_view::npos) return DictionaryKind::Remote;
  return DictionaryKind::Text;
}

// The index has to be filled before the first look-up: with no cells, the mask in findCell would
// wrap to the largest size_t and the probe would read outside the vector.
TokenDictionary::TokenDictionary()
    : console_([](std::string_view text) {
        fwrite(text.data(), 1, text.size(), stdout);
        fflush(stdout);
      }) {
  clearIndex();
}

void TokenDictionary::SetConsole(ConsoleWriter writer) {
  std::unique_lock lock(mutex_);
  console_ = std::move(writer);
}

void TokenDictionary::SetSettings(const BayesSettings& settings) {
  std::unique_lock lock(mutex_);
  settings_ = settings;
}

BayesSettings TokenDictionary::Settings() const {
  std::shared_lock lock(mutex_);
  return settings_;
}

// Takes no lock, since the purge, cleanse and release steps call it while they hold the mutex
// exclusively and a second lock would deadlock. Text of up to 511 characters is formatted on the
// stack; anything longer is formatted again at its exact size.
void TokenDictionary::Print(const char* format, ...) const {
  char small[512];
  va_list args;
  va_start(args, format);
  int length = vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (length < 0) return;
  if (static_cast<size_t>(length) < sizeof small) {
    if (console_) console_(std::string_view(small, length));
    return;
  }
  std::string large(length + 1, '\0');
  // The first vsnprintf used up the argument list, so it has to be started afresh.
  va_start(args, format);
  vsnprintf(large.data(), large.size(), format, args);
  va_end(args);
  large.resize(length);
  if (console_) console_(large);
}

// Needs the exclusive lock. The name, the settings, the training class and the loaded flag are
// left as they are.
void TokenDictionary::resetLocked() {
  hamTotal_ = 0;
  spamTotal_ = 0;
  slotCount_ = 0;
  slots_.clear();
  clearIndex();
}

// Cells hold slot indexes that are looked up in hashes_, so the two must be emptied together. A
// table that had grown goes back to 1024 cells.
void TokenDictionary::clearIndex() {
  cells_.assign(kInitialCells, -1);
  hashes_.clear();
  usedCells_ = 0;
}

// With 1024 cells, hash 1030 starts at cell 6, and a probe past cell 1023 goes on at 0. The loop
// has no other bound than an empty cell, which exists because insertCell keeps half of the cells
// free.
size_t TokenDictionary::findCell(std::string_view key, uint32_t hash) const {
  size_t mask = cells_.size() - 1;
  for (size_t cell = hash & mask;; cell = (cell + 1) & mask) {
    int32_t slot = cells_[cell];
    if (slot < 0) return cell;
    // The stored hash is compared first, so the text is read only for a likely match.
    if (hashes_[slot] == hash && keyOf(slots_[slot].token) == key) return cell;
  }
}

// After a miss, cell is valid only until the index next changes; a growth or a release makes it
// stale.
int32_t TokenDictionary::findSlot(std::string_view token, size_t& cell, uint32_t& hash) const {
  std::string_view key = keyOf(token);
  hash = hashOf(key);
  cell = findCell(key, hash);
  return cells_[cell];
}

// With 1024 cells the 512th entry still fits, and the 513th doubles the table to 2048.
void TokenDictionary::insertCell(size_t cell, int32_t slot) {
  cells_[cell] = slot;
  ++usedCells_;
  if (usedCells_ * 2 <= cells_.size()) return;
  // Keep the table at most half full.
  std::vector<int32_t> grown(cells_.size() * 2, -1);
  size_t mask = grown.size() - 1;
  for (int32_t s : cells_) {
    if (s < 0) continue;
    // The kept hash gives the new place without reading any token text. Keys in the table are
    // distinct, so a free cell is all that has to be found.
    size_t c = hashes_[s] & mask;
    while (grown[c] >= 0) c = (c + 1) & mask;
    grown[c] = s;
  }
  cells_.swap(grown);
}

void TokenDictionary::ResetDictionary() {
  std::unique_lock lock(mutex_);
  resetLocked();
}

void TokenDictionary::ClearDictionary() {
  std::unique_lock lock(mutex_);
  trainingClass_ = kSpam;
  resetLocked();
}

// Fills the slot but does not index it; the caller passes the result to insertCell.
int32_t TokenDictionary::takeSlot(std::string_view token, int32_t hamCount, int32_t spamCount, uint32_t hash) {
  int32_t index = slotCount_++;
  if (static_cast<int32_t>(slots_.size()) < slotCount_) slots_.resize(slotCount_);
  // Grown apart from slots_, because a release empties hashes_ but leaves the slots at their
  // length.
  if (static_cast<int32_t>(hashes_.size()) < slotCount_) hashes_.resize(slotCount_);
  hashes_[index] = hash;
  DictionarySlot& slot = slots_[index];
  slot.token.assign(token);
  slot.hamCount = hamCount;
  slot.spamCount = spamCount;
  slot.inUse = true;
  return index;
}

int TokenDictionary::addLoadedLocked(std::string_view token, int32_t hamCount, int32_t spamCount) {
  if (slotCount_ >= kDictionarySlots) return 1;
  size_t cell;
  uint32_t hash;
  if (findSlot(token, cell, hash) >= 0) return 1;
  insertCell(cell, takeSlot(token, hamCount, spamCount, hash));
  return 1;
}

int TokenDictionary::AddLoadedToken(std::string_view token, int32_t hamCount, int32_t spamCount) {
  std::unique_lock lock(mutex_);
  return addLoadedLocked(token, hamCount, spamCount);
}

int TokenDictionary::addTrainingLocked(std::string_view token, int32_t hamOccurrences, int32_t spamOccurrences) {
  // Stops one slot short of the table: at 199,999 used slots the sum reaches 200,000 and the
  // cleanse starts, even for a token that is already present.
  if (slotCount_ + 1 >= kDictionarySlots) {
    Print("*");
    cleanseLocked();
    if (slotCount_ + 1 >= kDictionarySlots) return 0;
  }
  size_t cell;
  uint32_t hash;
  // The look-up must follow the cleanse, which rebuilds the index and can move every token to
  // another slot.
  int32_t found = findSlot(token, cell, hash);
  if (found >= 0) {
    DictionarySlot& slot = slots_[found];
    if (trainingClass_ == kHam)
      slot.hamCount += hamOccurrences;
    else
      slot.spamCount += spamOccurrences;
    return 1;
  }
  // Only the count of the current class is stored; the other one starts at 0, whatever the caller
  // passed for it.
  int32_t slot = trainingClass_ == kHam ? takeSlot(token, hamOccurrences, 0, hash)
                                        : takeSlot(token, 0, spamOccurrences, hash);
  insertCell(cell, slot);
  return 1;
}

int TokenDictionary::AddTrainingToken(std::string_view token, int32_t hamOccurrences, int32_t spamOccurrences) {
  std::unique_lock lock(mutex_);
  return addTrainingLocked(token, hamOccurrences, spamOccurrences);
}

// One lock covers the whole message, so readers never see half of it. Tokens that find no room are
// left out, and the result is still 1.
int TokenDictionary::AddMessageTokens(const ParsedMessage& message) {
  std::unique_lock lock(mutex_);
  for (const MessageToken& entry : message.tokens) addTrainingLocked(entry.token, entry.firstCount, entry.secondCount);
  return 1;
}

int TokenDictionary::TrainMessage(const ParsedMessage& message, TrainingClass trainingClass) {
  std::unique_lock lock(mutex_);
  // Set before the loop because addTrainingLocked reads it to choose the count, and it stays set
  // after the call.
  trainingClass_ = trainingClass;
  for (const MessageToken& entry : message.tokens) addTrainingLocked(entry.token, entry.firstCount, entry.secondCount);
  // Counted after the tokens, so a cleanse that one of them sets off purges with the totals from
  // before this message. A message without tokens counts as well.
  if (trainingClass == kHam)
    ++hamTotal_;
  else
    ++spamTotal_;
  return 1;
}

// Does not look at inUse, so a purged token still reports its counts until the release empties the
// index.
int TokenDictionary::LookupTokenHeld(std::string_view token, int32_t& hamCount, int32_t& spamCount) const {
  size_t cell;
  uint32_t hash;
  int32_t found = findSlot(token, cell, hash);
  if (found < 0) {
    hamCount = 0;
    spamCount = 0;
    return 0;
  }
  const DictionarySlot& slot = slots_[found];
  hamCount = slot.hamCount;
  spamCount = slot.spamCount;
  return 1;
}

int TokenDictionary::LookupToken(std::string_view token, int32_t& hamCount, int32_t& spamCount) const {
  std::shared_lock lock(mutex_);
  return LookupTokenHeld(token, hamCount, spamCount);
}

// Only marks slots: the slot count, the counts and the index stay unchanged.
int TokenDictionary::purgeLocked() {
  // The text stays until the release: the index still finds the slot by it.
  auto remove = [](DictionarySlot& slot) { slot.inUse = false; };
  long removed = 0;
  for (int32_t i = 0; i < slotCount_; ++i) {
    DictionarySlot& slot = slots_[i];
    // The sum is taken in 64 bits so that two large counts cannot overflow. With the default
    // minimum of 2, a token seen once goes and one seen twice stays.
    if (static_cast<int64_t>(slot.hamCount) + slot.spamCount < settings_.minimumTokenCount) {
      remove(slot);
      ++removed;
    }
  }
  Print("Purged %ld items (Total Sum < %ld)\n", removed, static_cast<long>(settings_.minimumTokenCount));
  removed = 0;
  // Slots removed above still hold their counts and are counted again here.
  for (int32_t i = 0; i < slotCount_; ++i) {
    DictionarySlot& slot = slots_[i];
    // For example, 3 of 1000 ham and 1 of 500 spam give 0.003 - 0.002 = 0.001, which stays at the
    // default 0.0005, while 2 of 1000 and 1 of 500 give 0 and go. With both totals at 0 every
    // difference is 0, so every slot is removed at that setting.
    double difference = std::fabs(frequency(slot.hamCount, hamTotal_) - frequency(slot.spamCount, spamTotal_));
    if (difference < settings_.purgeSignificance) {
      remove(slot);
      ++removed;
    }
  }
  Print("Purged %ld items (Significance < %f)\n", removed, settings_.purgeSignificance);
  return 1;
}

int TokenDictionary::PurgeDictionary() {
  std::unique_lock lock(mutex_);
  return purgeLocked();
}

int TokenDictionary::cleanseLocked() {
  Print("Clensing Dictionary\n");
  purgeLocked();
  // Must come before the release, which empties the token texts that are to be written.
  saveLocked();
  releaseLocked();
  // A copy, because loading stores the name it is given in name_, and a view into name_ itself
  // would refer to the string being replaced.
  std::string name = name_;
  loadNamedLocked(name);
  return 1;
}

int TokenDictionary::CleanseDictionary() {
  std::unique_lock lock(mutex_);
  return cleanseLocked();
}

// The slots stay allocated with their counts, but their text is gone and the index is empty, so
// look-ups find nothing until tokens are added again.
int TokenDictionary::releaseLocked() {
  if (settings_.trainingMode) {
    Print("Saving Dictionary...\n");
    saveLocked();
    Print("Dictionary Saved.\n");
  }
  Print("Releasing Dictionary...\n");
  for (int32_t i = 0; i < slotCount_; ++i) {
    DictionarySlot& slot = slots_[i];
    slot.token.clear();
    // clear() alone keeps the buffer of a long token; this asks for the memory back.
    slot.token.shrink_to_fit();
    slot.inUse = false;
  }
  clearIndex();
  loaded_ = false;
  Print("Dictionary Released.\n");
  return 1;
}

int TokenDictionary::ReleaseDictionary() {
  std::unique_lock lock(mutex_);
  return releaseLocked();
}

bool TokenDictionary::Loaded() const {
  std::shared_lock lock(mutex_);
  return loaded_;
}

std::string TokenDictionary::Name() const {
  std::shared_lock lock(mutex_);
  return name_;
}

int32_t TokenDictionary::SlotCount() const {
  std::shared_lock lock(mutex_);
  return slotCount_;
}

int32_t TokenDictionary::HamTotal() const {
  std::shared_lock lock(mutex_);
  return hamTotal_;
}

int32_t TokenDictionary::SpamTotal() const {
  std::shared_lock lock(mutex_);
  return spamTotal_;
}

TrainingClass TokenDictionary::GetTrainingClass() const {
  std::shared_lock lock(mutex_);
  return trainingClass_;
}

void TokenDictionary::SetTrainingClass(TrainingClass trainingClass) {
  std::unique_lock lock(mutex_);
  trainingClass_ = trainingClass;
}

void TokenDictionary::SetName(std::string_view name) {
  std::unique_lock lock(mutex_);
  name_ = std::string(name.substr(0, kMaxNameLength));
}

void TokenDictionary::SetTotals(int32_t hamTotal, int32_t spamTotal) {
  std::unique_lock lock(mutex_);
  hamTotal_ = hamTotal;
  spamTotal_ = spamTotal;
}

// Returns a copy because a reference would outlive the lock and could change under the caller. A
// purged slot is returned too, with inUse false.
DictionarySlot TokenDictionary::Slot(int32_t index) const {
  std::shared_lock lock(mutex_);
  if (index < 0 || index >= slotCount_ || index >= static_cast<int32_t>(slots_.size())) return {};
  return slots_[index];
}

}  // namespace zv::bayes
