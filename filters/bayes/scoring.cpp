// Token probabilities, the three combination modes and the result text.
#include "filters/bayes/scoring.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace zv::bayes {
namespace {

// Keeps two running products in the result: p of the probabilities and q of their complements. The
// score is p / (p + q): 0.9 and 0.8 give p = 0.72, q = 0.02 and a score of about 0.973.
class Product {
 public:
  explicit Product(ScoreResult& result) : result_(result) {
    result_.p = 0;
    result_.q = 0;
  }
  void Add(double probability) {
    // A p of 0 stands for "no factor yet". That works because token probabilities are above 0 and
    // a mode multiplies at most 16 of them, too few to underflow.
    if (result_.p == 0) {
      result_.p = probability;
      result_.q = 1 - probability;
    } else {
      result_.p *= probability;
      result_.q *= 1 - probability;
    }
  }
  void Finish() {
    // wordsFound must be set before combining. At 0 the score is neutral whatever the products
    // say, which also avoids 0 / 0 for an empty list.
    result_.score = result_.wordsFound == 0 ? kNeutralScore : result_.p / (result_.p + result_.q);
  }

 private:
  ScoreResult& result_;
};

// Below its threshold a mode combines every item once, in list order.
// Above it: the first `low` items, then the last `high` items from the last
// backwards (the two groups may overlap).
int combine(ScoredToken* items, int count, ScoreResult& result, int threshold, int low, int high) {
  Product product(result);
  if (count < threshold) {
    for (int i = 0; i < count; ++i) product.Add(items[i].probability);
  } else {
    // With limits of 8 and 8, ten items give 0 to 7 and then 9 down to 2, so items 2 to 7 count
    // twice. With exactly eight the second group is skipped and each counts once. A low of 0
    // leaves only the last group.
    for (int i = 0; i < std::min(count, low); ++i) product.Add(items[i].probability);
    if (count > low || low == 0)
      for (int i = count - 1; i >= std::max(0, count - high); --i) product.Add(items[i].probability);
  }
  product.Finish();
  return 1;
}

double tokenProbability(int32_t hamCount, int32_t spamCount, int32_t hamTotal, int32_t spamTotal,
                        ScoreResult& result) {
  // The spam count is tested first, so a token with both counts at 0 is rated as ham. These early
  // returns leave the frequencies in the result alone; those reported come from the last token
  // that had both counts.
  if (spamCount <= 0) return kHamOnlyProbability;
  if (hamCount <= 0) return kSpamOnlyProbability;
  // A total of 0 gives a frequency of 0; the probability that comes out of
  // that is one of the two bounds (or neutral when both totals are 0).
  result.hamFrequency = hamTotal == 0 ? 0.0 : hamCount * 1.0 / hamTotal;
  result.spamFrequency = spamTotal == 0 ? 0.0 : static_cast<double>(spamCount) / spamTotal;
  double sum = result.hamFrequency + result.spamFrequency;
  if (sum == 0) return kNeutralScore;
  // A token seen 2 times in 100 ham and 6 times in 50 spam has frequencies 0.02 and 0.12, so 0.12
  // / 0.14, about 0.857.
  double probability = result.spamFrequency / sum;
  if (probability <= 0) return kHamOnlyProbability;
  if (probability >= 1) return kSpamOnlyProbability;
  return probability;
}

}  // namespace

int CombineExtremes(ScoredToken* items, int count, ScoreResult& result) {
  // Below the threshold every item is combined, so sorting would gain nothing. The stable sort
  // keeps equal items in order of first occurrence, which makes the choice among them repeatable.
  if (count >= 8)
    std::stable_sort(items, items + count,
                     [](const ScoredToken& a, const ScoredToken& b) { return a.probability < b.probability; });
  return combine(items, count, result, 8, 8, 8);
}

int CombineFrequent(ScoredToken* items, int count, ScoreResult& result) {
  if (count >= 8)
    std::stable_sort(items, items + count,
                     [](const ScoredToken& a, const ScoredToken& b) { return a.occurrences < b.occurrences; });
  // A low of 0 picks only the end of the ascending order, the eight tokens that occur most often.
  return combine(items, count, result, 8, 0, 8);
}

int CombineWeighted(ScoredToken* items, int count, ScoreResult& result) {
  if (count >= 7)
    std::stable_sort(items, items + count, [](const ScoredToken& a, const ScoredToken& b) {
      // Frequent tokens can outrank more telling ones: three occurrences at 0.4 weigh 1.2, one at
      // 0.99 weighs 0.99.
      return a.occurrences * a.probability < b.occurrences * b.probability;
    });
  return combine(items, count, result, 7, 7, 7);
}

namespace {

// With the dictionary's read lock held.
void scoreTokensHeld(const TokenDictionary& dictionary, const ParsedMessage& message, ScoreResult& result) {
  std::vector<ScoredToken> items(message.tokens.size());
  int32_t hamTotal = dictionary.HamTotalHeld();
  int32_t spamTotal = dictionary.SpamTotalHeld();
  CalculationMode mode = dictionary.SettingsHeld().calculationMode;
  {
    for (size_t i = 0; i < message.tokens.size(); ++i) {
      const MessageToken& token = message.tokens[i];
      items[i].occurrences = token.firstCount;
      int32_t hamCount = 0;
      int32_t spamCount = 0;
      if (!dictionary.LookupTokenHeld(token.token, hamCount, spamCount)) {
        // An unknown token still takes part in the combination with 0.4, but does not add to
        // wordsFound.
        items[i].probability = kNeutralScore;
        continue;
      }
      items[i].probability = tokenProbability(hamCount, spamCount, hamTotal, spamTotal, result);
      // Occurrences are added, not distinct tokens: a known word that appears three times adds 3.
      result.wordsFound += token.firstCount;
    }
  }
  int count = static_cast<int>(items.size());
  switch (mode) {
    case CalculationMode::Extremes:
      CombineExtremes(items.data(), count, result);
      dictionary.Print("R: %f\n", result.score);
      break;
    case CalculationMode::Frequent:
      CombineFrequent(items.data(), count, result);
      dictionary.Print(" F: %f\n", result.score);
      break;
    default:
      CombineWeighted(items.data(), count, result);
      dictionary.Print(" W: %f\n", result.score);
      break;
  }
}

}  // namespace

int ScoreTokens(const TokenDictionary& dictionary, const ParsedMessage& message, ScoreResult& result) {
  dictionary.WithReadLock([&] {
    scoreTokensHeld(dictionary, message, result);
    return 0;
  });
  return 1;
}

std::string FormatScoreResult(const ScoreResult& result) {
  char text[512];
  snprintf(text, sizeof text, "<RESULT><WC>%ld</WC><WF>%ld</WF><SV>%f</SV><CV>%f</CV><SP>%f</SP></RESULT>",
           static_cast<long>(result.wordCount), static_cast<long>(result.wordsFound), result.spamFrequency,
           result.hamFrequency, result.score * 100);
  return text;
}

int ScoreMessage(TokenDictionary& dictionary, const std::string& path, std::string& resultText, ScoringGate* gate) {
  ScoreResult result;
  // Set before anything can fail, so the early return for an unreadable file leaves FAIL as the
  // answer.
  resultText = kFailResult;
  ParsedMessage message;
  message.path = path;
  bool processHtml = dictionary.Settings().processHtml;
  if (!ParseMessageFile(message, processHtml)) return 1;
  // Reading and splitting the file come before the gate and the lock, so other users of the
  // dictionary do not wait for file access.
  TokenizeForScoring(message, result);
  ScoringGate::Wait wait = gate ? gate->Acquire() : ScoringGate::Wait::Obtained;
  if (wait == ScoringGate::Wait::Obtained) {
    dictionary.WithReadLock([&] {
      // The loaded test shares one read lock with the scoring, so the dictionary cannot be changed
      // between the two by a writer using that lock.
      if (dictionary.LoadedHeld()) scoreTokensHeld(dictionary, message, result);
      return 0;
    });
    if (gate) gate->Release();
  } else if (wait == ScoringGate::Wait::Abandoned) {
    // An abandoned mutex is still owned by the waiter and has to be released, though nothing is
    // scored. After a failed wait nothing is held. Either way the word count is reported with the
    // neutral score, shown as 40.000000.
    gate->Release();
  }
  resultText = FormatScoreResult(result);
  FreeMessageTokens(message);
  return 1;
}

}  // namespace zv::bayes
