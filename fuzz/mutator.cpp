// Mutations and dictionaries.
#include "fuzz/mutator.h"

#include <algorithm>
#include <fstream>

namespace zv::fuzz {
namespace {

// Numbers at the edges of the types and bounds parsers keep.
const char* const kNumbers[] = {"0",          "1",          "-1",         "255",       "256",
                                "65535",      "65536",      "2147483647", "2147483648", "-2147483648",
                                "4294967295", "4294967296", "18446744073709551615", "99999999999999999999"};
// Bytes with a meaning to the parsers under test.
const char kSpecials[] = "\r\n\t \"\\(){}[]<>*%:;,=.-+/@\0\x7f\xff";

bool unescape(const std::string& quoted, std::string& out) {
  out.clear();
  for (size_t i = 0; i < quoted.size(); ++i) {
    char c = quoted[i];
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i >= quoted.size()) return false;
    c = quoted[i];
    if (c == 'x') {
      if (i + 2 >= quoted.size()) return false;
      const std::string hex = quoted.substr(i + 1, 2);
      if (hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return false;
      out += static_cast<char>(std::stoi(hex, nullptr, 16));
      i += 2;
    } else {
      out += c;  // \\ and \"
    }
  }
  return true;
}

}  // namespace

bool ReadDictionary(const std::string& path, std::vector<std::string>& tokens, std::string& why) {
  std::ifstream file(path);
  if (!file) {
    why = "cannot read " + path;
    return false;
  }
  std::string line;
  for (int number = 1; std::getline(file, line); ++number) {
    const size_t start = line.find_first_not_of(" \t\r");
    if (start == std::string::npos || line[start] == '#') continue;
    const size_t open = line.find('"', start);
    const size_t close = line.find_last_of('"');
    std::string token;
    if (open == std::string::npos || close <= open || !unescape(line.substr(open + 1, close - open - 1), token)) {
      why = path + ":" + std::to_string(number) + ": " + line;
      return false;
    }
    if (!token.empty()) tokens.push_back(token);
  }
  return true;
}

std::string Mutator::token() {
  if (!dictionary_.empty() && below(4) != 0) return dictionary_[below(dictionary_.size())];
  return kNumbers[below(sizeof kNumbers / sizeof kNumbers[0])];
}

void Mutator::editOnce(std::string& data, const std::string& other, size_t maxLength) {
  const size_t at = data.empty() ? 0 : below(data.size() + 1);
  switch (below(11)) {
    case 0:  // flip a bit
      if (!data.empty()) data[below(data.size())] ^= static_cast<char>(1u << below(8));
      break;
    case 1:  // a random byte
      if (!data.empty()) data[below(data.size())] = static_cast<char>(below(256));
      break;
    case 2: {  // insert random bytes
      std::string bytes(1 + below(8), '\0');
      for (char& c : bytes) c = static_cast<char>(below(256));
      data.insert(at, bytes);
      break;
    }
    case 3:  // erase a range
      if (!data.empty() && at < data.size()) data.erase(at, 1 + below(std::min<size_t>(data.size() - at, 64)));
      break;
    case 4:  // a special byte
      if (!data.empty()) data[below(data.size())] = kSpecials[below(sizeof kSpecials - 1)];
      break;
    case 5:  // insert a token
      data.insert(at, token());
      break;
    case 6: {  // overwrite with a token
      const std::string t = token();
      data.replace(at, std::min(t.size(), data.size() - std::min(at, data.size())), t);
      break;
    }
    case 7: {  // a number in place of a run of digits
      size_t digit = data.find_first_of("0123456789", at);
      if (digit == std::string::npos) digit = data.find_first_of("0123456789");
      if (digit == std::string::npos) break;
      const size_t end = std::min(data.find_first_not_of("0123456789", digit), data.size());
      data.replace(digit, end - digit, kNumbers[below(sizeof kNumbers / sizeof kNumbers[0])]);
      break;
    }
    case 8: {  // copy a range elsewhere
      if (data.empty()) break;
      const size_t from = below(data.size());
      const std::string piece = data.substr(from, 1 + below(std::min<size_t>(data.size() - from, 128)));
      data.insert(below(data.size() + 1), piece);
      break;
    }
    case 9: {  // repeat a short range many times: nesting and lengths past their bounds
      if (data.empty()) break;
      const size_t from = below(data.size());
      const std::string piece = data.substr(from, 1 + below(std::min<size_t>(data.size() - from, 8)));
      std::string run;
      for (size_t n = 2 + below(below(2) ? 64 : 4096); n > 0 && run.size() < maxLength; --n) run += piece;
      data.insert(from, run);
      break;
    }
    default: {  // splice: this one's head, the other's tail
      if (other.empty()) break;
      const size_t tail = below(other.size());
      data = data.substr(0, at) + other.substr(tail);
      break;
    }
  }
  if (data.size() > maxLength) data.resize(maxLength);
}

std::string Mutator::mutate(const std::string& input, const std::string& other, size_t maxLength) {
  std::string data = input.substr(0, maxLength);
  for (size_t edits = 1 + below(below(4) == 0 ? 16 : 4); edits > 0; --edits) editOnce(data, other, maxLength);
  return data;
}

}  // namespace zv::fuzz
