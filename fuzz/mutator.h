// The fuzz driver's mutations: a few random edits stacked on an input of the
// corpus, byte by byte or with the target's dictionary (the tokens of its
// protocol), numbers that sit on a boundary, runs repeated to find what
// grows out of bounds, and the splice of two inputs.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace zv::fuzz {

// An AFL or libFuzzer dictionary: one token a line, `name="text"` or
// `"text"`, with \\, \" and \xNN escapes; # starts a comment. False, with
// the line in why, for a line that cannot be read.
bool ReadDictionary(const std::string& path, std::vector<std::string>& tokens, std::string& why);

class Mutator {
 public:
  Mutator(uint64_t seed, std::vector<std::string> dictionary) : random_(seed), dictionary_(std::move(dictionary)) {}

  // A new input from input (and, for a splice, other), at most maxLength bytes.
  std::string mutate(const std::string& input, const std::string& other, size_t maxLength);
  // A number below bound (bound > 0).
  size_t below(size_t bound) { return std::uniform_int_distribution<size_t>(0, bound - 1)(random_); }

 private:
  void editOnce(std::string& data, const std::string& other, size_t maxLength);
  std::string token();

  std::mt19937_64 random_;
  std::vector<std::string> dictionary_;
};

}  // namespace zv::fuzz
