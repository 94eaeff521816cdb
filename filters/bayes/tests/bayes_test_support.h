// Shared pieces of the dictionary engine's tests: a scratch folder, a
// dictionary whose console lines are collected, and small builders.
#pragma once

#include <initializer_list>
#include <string>
#include <tuple>

#include "filters/bayes/token_dictionary.h"
#include "testsupport/files.h"
#include "testsupport/temp_home.h"

namespace bayes_tests {

inline const std::string& Scratch() {
  static testsupport::TempHome home("bayes-tests", {"registry", "run", "logs", "work"});
  return home.root();
}

// A fresh folder of its own for one test.
inline std::string TestFolder(const std::string& name) { return testsupport::FreshFolder(Scratch() + "/work/" + name); }

struct TokenCounts {
  std::string token;
  int ham;
  int spam;
};

// A dictionary that keeps what it prints.
struct QuietDictionary {
  zv::bayes::TokenDictionary dictionary;
  std::string console;
  QuietDictionary() {
    dictionary.SetConsole([this](std::string_view text) { console.append(text); });
  }
  void Fill(int hamTotal, int spamTotal, std::initializer_list<TokenCounts> tokens) {
    dictionary.ResetDictionary();
    dictionary.SetTotals(hamTotal, spamTotal);
    for (const TokenCounts& t : tokens) dictionary.AddLoadedToken(t.token, t.ham, t.spam);
  }
  std::string Take() {
    std::string text;
    text.swap(console);
    return text;
  }
};

}  // namespace bayes_tests
