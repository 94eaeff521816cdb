// A message's IMAP flags as a value: the system flags as bits and every
// word in the order it came, so that the text the index keeps (FLAGSTATUS:
// words separated by single spaces, the system flags in upper case,
// keywords as the client gave them) reads and writes back the same. Words
// are compared without regard to case, and always as whole words.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zv::store {

enum class SystemFlag : uint8_t { Seen, Deleted, Answered, Flagged, Draft, Recent };

class FlagSet {
 public:
  enum class Edit { Replace, Add, Remove };

  FlagSet() = default;
  // A flag list as written ("\\SEEN $Work"): what callers and tests name.
  FlagSet(const char* text) : FlagSet(parse(text)) {}

  // The words of a flag text or of a client's list (parentheses taken off),
  // each kept as it comes, repeats included.
  static FlagSet parse(std::string_view text);
  // The text holds the word (whole words, any case), read in place.
  static bool holds(std::string_view text, std::string_view word);
  // The word as stored: a system flag in upper case, any other as given.
  static std::string storedWord(std::string_view word);
  // The system flag a word names, or false.
  static bool systemFlagOf(std::string_view word, SystemFlag& flag);
  // The system flags of a flag text as bits (1 << SystemFlag), read in place.
  static uint8_t systemBits(std::string_view text);
  static constexpr uint8_t bit(SystemFlag flag) { return static_cast<uint8_t>(1u << static_cast<unsigned>(flag)); }

  bool has(SystemFlag flag) const { return (system_ & bit(flag)) != 0; }
  bool has(std::string_view word) const;
  bool empty() const { return words_.empty(); }
  const std::vector<std::string>& words() const { return words_; }

  // Appends the word in its stored form unless it is there already.
  void add(std::string_view word);
  // Takes every form of the word out.
  void remove(std::string_view word);
  // The STORE forms: Replace makes the words the flags, \RECENT kept when
  // it was there (a client can neither set nor clear it); Add appends each
  // word not there yet; Remove takes each word out. Repeated words are kept
  // once.
  FlagSet edited(Edit edit, const std::vector<std::string>& words) const;

  // The stored text: the words separated by single spaces.
  std::string text() const;

  friend bool operator==(const FlagSet& a, const FlagSet& b) { return a.words_ == b.words_; }

 private:
  void append(std::string word);

  std::vector<std::string> words_;
  uint8_t system_ = 0;
};

}  // namespace zv::store
