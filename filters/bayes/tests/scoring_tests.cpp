// Scoring: token probabilities, the three combination modes with their
// selections, the result text, and scoring while the dictionary is reloaded.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "filters/bayes/scoring.h"
#include "bayes_test_support.h"

using namespace zv::bayes;
using bayes_tests::QuietDictionary;

namespace {

// The counter gives each call a file of its own. The From line is not part of the word count: a
// body of one word is expected to give a WC of 1.
std::string messageFile(const std::string& body) {
  static int n = 0;
  std::string path = bayes_tests::Scratch() + "/work/scored-" + std::to_string(++n) + ".mai";
  testsupport::WriteBytes(path, "From: a@b\r\n\r\n" + body + "\r\n");
  return path;
}

// The three values are passed as text, so the tests compare the six printed decimals exactly.
std::string result(int wc, int wf, const char* sv, const char* cv, const char* sp) {
  return "<RESULT><WC>" + std::to_string(wc) + "</WC><WF>" + std::to_string(wf) + "</WF><SV>" + sv + "</SV><CV>" + cv +
         "</CV><SP>" + sp + "</SP></RESULT>";
}

// P / (P + Q) over the probabilities given, in that order.
double product(const std::vector<double>& probabilities) {
  double p = 0, q = 0;
  for (double x : probabilities) {
    // A p of 0 marks that nothing has been taken yet, so the probabilities must be above 0 and at
    // least one is needed. For 0.9 and 0.2 the products are 0.18 and 0.08, giving about 0.692.
    if (p == 0) {
      p = x;
      q = 1 - x;
    } else {
      p *= x;
      q *= 1 - x;
    }
  }
  return p / (p + q);
}

}  // namespace

TEST(Scoring, ResultTexts) {
  struct Case {
    const char* what;
    // Ham comes before spam here and in the token counts, the opposite of the column order in a
    // dictionary file.
    int hamTotal, spamTotal;
    std::vector<bayes_tests::TokenCounts> tokens;
    std::string body;
    std::string expected;
  };
  // The first case works out as 10/100 = 0.1 for spam and 5/500 = 0.01 for ham, so 0.1 / 0.11
  // gives 90.909091. A word seen in one class only gets the bound 0.01 or 0.99 and leaves SV and
  // CV at 0. In the three-word case 0.667, 0.571 and 0.01 combine to about 0.026, a score near
  // 2.62.
  const Case cases[] = {
      {"seen in both classes", 500, 100, {{"watches", 5, 10}}, "watches",
       result(1, 1, "0.100000", "0.010000", "90.909091")},
      {"seen only in ham", 500, 100, {{"meeting", 7, 0}}, "meeting meeting", result(2, 2, "0.000000", "0.000000", "1.000000")},
      {"seen only in spam", 500, 100, {{"viagra", 0, 7}}, "viagra", result(1, 1, "0.000000", "0.000000", "99.000000")},
      {"nothing found", 500, 100, {{"other", 3, 3}}, "unknown words here", result(3, 0, "0.000000", "0.000000", "40.000000")},
      // SV and CV come from the last token in list order with both counts.
      {"SV and CV from the last token with both counts", 100, 100,
       {{"first", 10, 20}, {"second", 30, 40}, {"hamonly", 5, 0}}, "first second hamonly",
       result(3, 3, "0.400000", "0.300000", std::to_string(100 * product({0.02 / 0.03 * 1.0, 0.4 / 0.7, 0.01})).c_str())},
      // A total of 0 gives a frequency of 0, and the probability a bound.
      {"no ham trained", 0, 10, {{"token", 2, 3}}, "token", result(1, 1, "0.300000", "0.000000", "99.000000")},
      {"no spam trained", 10, 0, {{"token", 2, 3}}, "token", result(1, 1, "0.000000", "0.200000", "1.000000")},
      {"nothing trained", 0, 0, {{"token", 2, 3}}, "token", result(1, 1, "0.000000", "0.000000", "40.000000")},
      {"a TAB joins scoring words", 100, 100, {{"buy", 1, 9}, {"now", 1, 9}}, "buy\tnow",
       result(1, 0, "0.000000", "0.000000", "40.000000")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QuietDictionary q;
    // Naming a file that does not exist leaves an empty dictionary that counts as loaded. Without
    // this step the message would be tokenized but every score would be neutral.
    q.dictionary.LoadDictionaryNamed(bayes_tests::Scratch() + "/work/absent.txt");
    q.Fill(c.hamTotal, c.spamTotal, {});
    for (const auto& t : c.tokens) q.dictionary.AddLoadedToken(t.token, t.ham, t.spam);
    std::string text;
    EXPECT_EQ(ScoreMessage(q.dictionary, messageFile(c.body), text), 1);
    EXPECT_EQ(text, c.expected);
  }
}

TEST(Scoring, UnreadableMessageAndUnloadedDictionary) {
  QuietDictionary q;
  q.Fill(10, 10, {{"spammy", 0, 9}});
  std::string text;
  ScoreMessage(q.dictionary, bayes_tests::Scratch() + "/work/none.mai", text);
  EXPECT_EQ(text, "<RESULT>FAIL</RESULT>");
  // Never loaded: tokenized but not scored.
  ScoreMessage(q.dictionary, messageFile("spammy spammy"), text);
  EXPECT_EQ(text, result(2, 0, "0.000000", "0.000000", "40.000000"));
  // Neither the unreadable message nor the unloaded dictionary prints a score line.
  EXPECT_EQ(q.Take(), "");
}

namespace {

// A gate that gives the same answer each time and counts its calls, so a test can check that
// acquiring and releasing stay paired. The counters are plain integers, meant for scoring from one
// thread.
class CountingGate : public ScoringGate {
 public:
  explicit CountingGate(Wait answer) : answer_(answer) {}
  Wait Acquire() override {
    ++acquired;
    return answer_;
  }
  void Release() override { ++released; }
  int acquired = 0;
  int released = 0;

 private:
  Wait answer_;
};

}  // namespace

// The dictionary is read only after an obtained wait. An abandoned wait still has to be released
// although nothing is read, while a failed one never held the gate and must not be released. The
// word is counted in all three cases, because tokenizing does not depend on the gate.
TEST(Scoring, TheGateDecidesWhetherTheDictionaryIsRead) {
  struct Case {
    ScoringGate::Wait wait;
    std::string expected;
    int released;
  };
  const Case cases[] = {
      {ScoringGate::Wait::Obtained, result(1, 1, "0.000000", "0.000000", "99.000000"), 1},
      {ScoringGate::Wait::Abandoned, result(1, 0, "0.000000", "0.000000", "40.000000"), 1},
      {ScoringGate::Wait::Failed, result(1, 0, "0.000000", "0.000000", "40.000000"), 0},
  };
  for (const Case& c : cases) {
    QuietDictionary q;
    q.dictionary.LoadDictionaryNamed(bayes_tests::Scratch() + "/work/absent.txt");
    q.Fill(10, 10, {{"spammy", 0, 9}});
    CountingGate gate(c.wait);
    std::string text;
    ScoreMessage(q.dictionary, messageFile("spammy"), text, &gate);
    EXPECT_EQ(text, c.expected);
    EXPECT_EQ(gate.acquired, 1);
    EXPECT_EQ(gate.released, c.released);
  }
}

TEST(Scoring, ModesSelectTheirTokens) {
  struct Case {
    const char* what;
    CalculationMode mode;
    std::vector<ScoredToken> items;  // as the message lists them
    std::vector<double> combined;    // the probabilities that enter the product, in order
  };
  // For n = 10 the first item is 0.95 and the last 0.05, so the combining code has to sort them
  // itself. The division by n - 1 needs n to be at least 2.
  auto ascending = [](int n) {  // n items listed from the highest probability down
    std::vector<ScoredToken> items;
    for (int i = 0; i < n; ++i) items.push_back({0.05 + 0.9 * (n - 1 - i) / (n - 1), i + 1});
    return items;
  };
  // Index 0 stands for the lowest probability, 0.05, and n - 1 for the highest, 0.95, on the same
  // scale as the items above.
  auto sortedP = [](int n, std::vector<int> indexes) {
    std::vector<double> p;
    for (int i : indexes) p.push_back(0.05 + 0.9 * i / (n - 1));
    return p;
  };
  // Occurrences decide mode F's order; probabilities differ so each choice shows.
  std::vector<ScoredToken> frequent;
  // 7 and 20 share no factor, so the occurrences are the numbers 1 to 20, each once, in mixed
  // order: 1, 8, 15, 2 and so on. No ties can blur which items are the most frequent.
  for (int i = 0; i < 20; ++i) frequent.push_back({0.02 + 0.04 * i, (i * 7) % 20 + 1});
  std::vector<double> mostFrequent;
  // Occurrences 20 down to 13 pick eight items, and the inner loop finds the one item that has
  // each count.
  for (int occurrences = 20; occurrences > 12; --occurrences)
    for (int i = 0; i < 20; ++i)
      if ((i * 7) % 20 + 1 == occurrences) mostFrequent.push_back(0.02 + 0.04 * i);
  std::vector<ScoredToken> five = {{0.9, 1}, {0.2, 5}, {0.7, 2}, {0.1, 1}, {0.6, 3}};
  // With 10 items the 8 lowest and the 8 highest share indexes 2 to 7, and those six enter the
  // product twice. Mode W takes 7 from each end, so there 0.4, 0.45, 0.55 and 0.6 count twice. At
  // exactly 8, or 7 for W, each item counts once, which pins the boundary.
  const Case cases[] = {
      {"R below 8: every item once, in list order", CalculationMode::Extremes, five, {0.9, 0.2, 0.7, 0.1, 0.6}},
      {"R with 8: sorted, each once", CalculationMode::Extremes, ascending(8), sortedP(8, {0, 1, 2, 3, 4, 5, 6, 7})},
      {"R with 10: groups overlap", CalculationMode::Extremes, ascending(10),
       sortedP(10, {0, 1, 2, 3, 4, 5, 6, 7, 9, 8, 7, 6, 5, 4, 3, 2})},
      {"R with 20: the 8 lowest and the 8 highest", CalculationMode::Extremes, ascending(20),
       sortedP(20, {0, 1, 2, 3, 4, 5, 6, 7, 19, 18, 17, 16, 15, 14, 13, 12})},
      {"F below 8", CalculationMode::Frequent, five, {0.9, 0.2, 0.7, 0.1, 0.6}},
      {"F with 20: the 8 most frequent", CalculationMode::Frequent, frequent, mostFrequent},
      {"W below 7", CalculationMode::Weighted, five, {0.9, 0.2, 0.7, 0.1, 0.6}},
      {"W with 7: sorted, each once", CalculationMode::Weighted,
       {{0.5, 1}, {0.5, 2}, {0.5, 3}, {0.5, 4}, {0.5, 5}, {0.5, 6}, {0.1, 10}},
       {0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.1}},
      {"W with 10: groups overlap", CalculationMode::Weighted,
       {{0.9, 1}, {0.1, 1}, {0.8, 1}, {0.2, 1}, {0.7, 1}, {0.3, 1}, {0.6, 1}, {0.4, 1}, {0.55, 1}, {0.45, 1}},
       {0.1, 0.2, 0.3, 0.4, 0.45, 0.55, 0.6, 0.9, 0.8, 0.7, 0.6, 0.55, 0.45, 0.4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The combining functions get a pointer they may write through, so they work on a copy and the
    // listed order stays available for the second run.
    std::vector<ScoredToken> items = c.items;
    ScoreResult r;
    // With no words found the functions would return the neutral score and the selection would
    // never show.
    r.wordsFound = 1;
    int n = static_cast<int>(items.size());
    switch (c.mode) {
      case CalculationMode::Extremes: CombineExtremes(items.data(), n, r); break;
      case CalculationMode::Frequent: CombineFrequent(items.data(), n, r); break;
      case CalculationMode::Weighted: CombineWeighted(items.data(), n, r); break;
    }
    // The order of multiplication can change the last digits, so the comparison allows a small
    // difference.
    EXPECT_NEAR(r.score, product(c.combined), 1e-12);
    r.wordsFound = 0;  // nothing found: neutral whatever was combined
    std::vector<ScoredToken> again = c.items;
    CombineWeighted(again.data(), n, r);
    EXPECT_EQ(r.score, kNeutralScore);
  }
}

TEST(Scoring, PrintsTheScoreLineOfItsMode) {
  const std::pair<CalculationMode, const char*> cases[] = {
      {CalculationMode::Extremes, "R: 0.990000\n"},
      {CalculationMode::Frequent, " F: 0.990000\n"},
      {CalculationMode::Weighted, " W: 0.990000\n"},
  };
  for (const auto& [mode, line] : cases) {
    QuietDictionary q;
    BayesSettings settings;
    settings.calculationMode = mode;
    q.dictionary.SetSettings(settings);
    q.dictionary.LoadDictionaryNamed(bayes_tests::Scratch() + "/work/absent.txt");
    q.Fill(10, 10, {{"spammy", 0, 9}});
    // Drops what loading printed, so the next Take returns only the line that scoring writes.
    q.Take();
    std::string text;
    ScoreMessage(q.dictionary, messageFile("spammy"), text);
    // The printed value is the fraction 0.99, not the percentage that the result text carries.
    // Only the R line starts without a space.
    EXPECT_EQ(q.Take(), line);
  }
}

// Scorers on several threads see either dictionary whole while another
// thread keeps reloading one or the other.
TEST(Scoring, ScoringWhileAnotherThreadReloads) {
  std::string folder = bayes_tests::TestFolder("reload");
  std::string hamDictionary = folder + "/ham.txt", spamDictionary = folder + "/spam.txt";
  std::string ham = "Token\t100\t100\r\n", spam = "Token\t100\t100\r\n";
  std::string body;
  // The same 50 words are ham only in one file and spam only in the other, so each has probability
  // 0.01 or 0.99. A mixture of the two would give a score or a word count outside the allowed
  // pair.
  for (int i = 0; i < 50; ++i) {
    std::string token = "word" + std::to_string(i);
    ham += token + "\t0\t9\r\n";
    spam += token + "\t9\t0\r\n";
    body += token + " ";
  }
  testsupport::WriteBytes(hamDictionary, ham);
  testsupport::WriteBytes(spamDictionary, spam);
  std::string path = messageFile(body);

  zv::bayes::TokenDictionary dictionary;
  dictionary.SetConsole([](std::string_view) {});
  // Loaded before the scorers start, since a score taken from a dictionary not yet loaded would be
  // neutral and count as unexpected.
  dictionary.LoadDictionaryNamed(hamDictionary);
  // Mode W combines 14 of the 50 equal probabilities.
  const std::set<std::string> allowed = {
      result(50, 50, "0.000000", "0.000000", std::to_string(100 * product(std::vector<double>(14, 0.01))).c_str()),
      result(50, 50, "0.000000", "0.000000", std::to_string(100 * product(std::vector<double>(14, 0.99))).c_str())};
  std::atomic<int> scorersDone{0};
  std::atomic<int> unexpected{0};
  std::vector<std::thread> scorers;
  for (int t = 0; t < 4; ++t)
    scorers.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        std::string text;
        ScoreMessage(dictionary, path, text);
        if (!allowed.count(text)) ++unexpected;
      }
      ++scorersDone;
    });
  int reloads = 0;
  // Reloading goes on until the last scorer has finished, and at least twice so that both files
  // have had their turn: the first reload takes the spam file, the second the ham file.
  while (scorersDone.load() < 4 || reloads < 2)
    dictionary.LoadDictionaryNamed(++reloads % 2 ? spamDictionary : hamDictionary);
  for (std::thread& t : scorers) t.join();
  EXPECT_EQ(unexpected.load(), 0);
  // Reloading replaces the words instead of adding to them, so the 50 shared words still fill 50
  // slots.
  EXPECT_EQ(dictionary.SlotCount(), 50);
}
