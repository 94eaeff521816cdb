// Scoring one message against a dictionary: every token gets a probability
// from its ham and spam counts, the calculation mode picks which of them to
// combine, and a naive Bayes product turns them into the spam probability.
// The result text is what the filter engine reads:
// "<RESULT><WC>..</WC><WF>..</WF><SV>..</SV><CV>..</CV><SP>..</SP></RESULT>".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "filters/bayes/message_parser.h"
#include "filters/bayes/token_dictionary.h"

namespace zv::bayes {

inline constexpr double kNeutralScore = 0.4;
inline constexpr double kHamOnlyProbability = 0.01;
inline constexpr double kSpamOnlyProbability = 0.99;
inline constexpr std::string_view kFailResult = "<RESULT>FAIL</RESULT>";

struct ScoreResult {
  double p = 0;
  double q = 0;
  double score = kNeutralScore;
  double spamFrequency = 0;  // SV
  double hamFrequency = 0;   // CV
  int32_t wordCount = 0;     // WC
  int32_t wordsFound = 0;    // WF
};

struct ScoredToken {
  double probability = 0;
  int32_t occurrences = 0;
};

// What guards the dictionary across processes while a message is scored
// (the plug-in's named mutex). Without one, scoring goes on as if it were
// obtained.
class ScoringGate {
 public:
  enum class Wait { Obtained, Abandoned, Failed };
  virtual ~ScoringGate() = default;
  virtual Wait Acquire() = 0;
  virtual void Release() = 0;
};

// Writes the result text (FAIL when the file cannot be opened). A message
// is scored only when the dictionary is loaded and the gate is obtained;
// otherwise it keeps the neutral score. 1.
int ScoreMessage(TokenDictionary& dictionary, const std::string& path, std::string& resultText,
                 ScoringGate* gate = nullptr);
// Looks the message's tokens up, fills SV, CV, WF, P, Q and the score with
// the dictionary's calculation mode and prints the score line. 1.
int ScoreTokens(const TokenDictionary& dictionary, const ParsedMessage& message, ScoreResult& result);

// The three ways of combining; each may sort the items. 1.
int CombineExtremes(ScoredToken* items, int count, ScoreResult& result);
int CombineFrequent(ScoredToken* items, int count, ScoreResult& result);
int CombineWeighted(ScoredToken* items, int count, ScoreResult& result);

std::string FormatScoreResult(const ScoreResult& result);

}  // namespace zv::bayes
