// The token table: loaded and trained tokens, look-ups, purge, cleanse and
// release with their console lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filters/bayes/message_parser.h"
#include "filters/bayes/token_dictionary.h"
#include "bayes_test_support.h"

using namespace zv::bayes;
using bayes_tests::QuietDictionary;

namespace {

// One look-up as a single value: LookupToken's return and the two counts it wrote. The defaulted
// comparison lets one EXPECT_EQ check the three together.
struct Counts {
  int found;
  int ham;
  int spam;
  bool operator==(const Counts&) const = default;
};

// The counts start at -1, so the {0, 0, 0} expected for an unknown token shows that LookupToken
// itself writes zeros on a miss; a count it left alone would show up as -1.
Counts lookup(const TokenDictionary& dictionary, const std::string& token) {
  int32_t ham = -1, spam = -1;
  int found = dictionary.LookupToken(token, ham, spam);
  return {found, ham, spam};
}

// SlotCount still counts removed slots, so the walk covers them and skips those not in use. The
// tokens come out in slot order, which lets a comparison check order as well as content.
std::vector<std::string> slotTokens(const TokenDictionary& dictionary) {
  std::vector<std::string> tokens;
  for (int32_t i = 0; i < dictionary.SlotCount(); ++i) {
    DictionarySlot slot = dictionary.Slot(i);
    if (slot.inUse) tokens.push_back(slot.token);
  }
  return tokens;
}

}  // namespace

TEST(TokenDictionary, LoadedTokensKeepTheirFirstLineAndSlotOrder) {
  QuietDictionary q;
  // "Z" is a token like any other; a repeat keeps the first counts.
  q.Fill(10, 20, {{"zebra", 1, 2}, {"Z", 3, 4}, {"apple", 5, 6}, {"zebra", 7, 8}, {"Apple", 9, 9}});
  // Five tokens are given and four slots result: the second "zebra" takes none. Letter case
  // matters, so "apple" and "Apple" fill a slot each.
  EXPECT_EQ(q.dictionary.SlotCount(), 4);
  EXPECT_EQ(slotTokens(q.dictionary), (std::vector<std::string>{"zebra", "Z", "apple", "Apple"}));
  EXPECT_EQ(lookup(q.dictionary, "zebra"), (Counts{1, 1, 2}));
  EXPECT_EQ(lookup(q.dictionary, "Z"), (Counts{1, 3, 4}));
  EXPECT_EQ(lookup(q.dictionary, "Apple"), (Counts{1, 9, 9}));
  EXPECT_EQ(lookup(q.dictionary, "missing"), (Counts{0, 0, 0}));
  EXPECT_EQ(q.Take(), "");
}

TEST(TokenDictionary, TrainingAddsUnderTheTrainingClass) {
  QuietDictionary q;
  q.Fill(0, 0, {{"known", 2, 3}});
  // The class set here decides which of AddTrainingToken's two numbers is added; it stays in force
  // until the next SetTrainingClass.
  q.dictionary.SetTrainingClass(kHam);
  EXPECT_EQ(q.dictionary.AddTrainingToken("fresh", 4, 0), 1);
  EXPECT_EQ(lookup(q.dictionary, "fresh"), (Counts{1, 4, 0}));  // found before any save
  q.dictionary.AddTrainingToken("fresh", 2, 9);                  // ham class: only the ham number counts
  EXPECT_EQ(lookup(q.dictionary, "fresh"), (Counts{1, 6, 0}));
  q.dictionary.SetTrainingClass(kSpam);
  q.dictionary.AddTrainingToken("known", 9, 5);
  q.dictionary.AddTrainingToken("spammy", 9, 7);
  // Spam class: 3 + 5 = 8, while the ham number 9 is ignored and ham stays 2.
  EXPECT_EQ(lookup(q.dictionary, "known"), (Counts{1, 2, 8}));
  EXPECT_EQ(lookup(q.dictionary, "spammy"), (Counts{1, 0, 7}));
  EXPECT_EQ(slotTokens(q.dictionary), (std::vector<std::string>{"known", "fresh", "spammy"}));
}

TEST(TokenDictionary, TrainMessageAddsItsTokensAndCountsTheMessage) {
  QuietDictionary q;
  ParsedMessage message;
  message.messageClass = kSpam;
  message.text = "cheap cheap watches here\n";
  // The message's token list has to be filled before TrainMessage adds it. "cheap" occurs twice,
  // hence a spam count of 2 from one message.
  TokenizeForTraining(message);
  q.dictionary.TrainMessage(message, kSpam);
  EXPECT_EQ(lookup(q.dictionary, "cheap"), (Counts{1, 0, 2}));
  EXPECT_EQ(lookup(q.dictionary, "watches"), (Counts{1, 0, 1}));
  EXPECT_EQ(lookup(q.dictionary, "here"), (Counts{1, 0, 1}));
  EXPECT_EQ(q.dictionary.SpamTotal(), 1);
  EXPECT_EQ(q.dictionary.HamTotal(), 0);
}

TEST(TokenDictionary, PurgeRemovesWeakTokensAndSaysHowMany) {
  struct Case {
    const char* what;
    int hamTotal, spamTotal;
    int minimumCount;
    // Compared with how far a token's ham and spam frequencies lie apart. With totals of 100,
    // "even" gives 0.10 - 0.10 = 0 and goes at 0.0005, while "hammy" gives 0.50 - 0.01 = 0.49 and
    // goes at 0.9 but not at 0.0005. The comparison is strict: a limit of 0.0 removes nothing.
    double significance;
    std::vector<std::string> survivors;
    const char* console;
  };
  // Tokens: once (1/0), even (10 of 100 ham, 10 of 100 spam), hammy (50/1), spammy (1/50).
  const Case cases[] = {
      {"defaults", 100, 100, 2, 0.0005, {"hammy", "spammy"},
       "Purged 1 items (Total Sum < 2)\nPurged 1 items (Significance < 0.000500)\n"},
      // The second pass counts a slot the first pass removed, as its counts stay.
      {"both passes match", 100, 100, 2, 0.9, {}, "Purged 1 items (Total Sum < 2)\nPurged 4 items (Significance < 0.900000)\n"},
      {"higher minimum", 100, 100, 30, 0.0, {"hammy", "spammy"},
       "Purged 2 items (Total Sum < 30)\nPurged 0 items (Significance < 0.000000)\n"},
      // A spam total of 0 gives spam frequency 0: only "hammy" differs enough.
      {"zero spam total", 100, 0, 0, 0.2, {"hammy"},
       "Purged 0 items (Total Sum < 0)\nPurged 3 items (Significance < 0.200000)\n"},
      {"both totals zero", 0, 0, 0, 0.0005, {}, "Purged 0 items (Total Sum < 0)\nPurged 4 items (Significance < 0.000500)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QuietDictionary q;
    BayesSettings settings;
    settings.minimumTokenCount = c.minimumCount;
    settings.purgeSignificance = c.significance;
    // Fill resets the dictionary, yet the settings made here still apply to the purge that
    // follows.
    q.dictionary.SetSettings(settings);
    q.Fill(c.hamTotal, c.spamTotal, {{"once", 1, 0}, {"even", 10, 10}, {"hammy", 50, 1}, {"spammy", 1, 50}});
    q.dictionary.PurgeDictionary();
    EXPECT_EQ(slotTokens(q.dictionary), c.survivors);
    EXPECT_EQ(q.Take(), c.console);
    EXPECT_EQ(q.dictionary.SlotCount(), 4);  // removed slots stay until the dictionary is reloaded
  }
}

TEST(TokenDictionary, ReleaseSavesFirstOnlyInTrainingModeAndKeepsCountAndTotals) {
  for (bool training : {false, true}) {
    SCOPED_TRACE(training ? "training mode" : "no training");
    std::string folder = bayes_tests::TestFolder(training ? "release-training" : "release");
    QuietDictionary q;
    BayesSettings settings;
    settings.trainingMode = training;
    q.dictionary.SetSettings(settings);
    // The file does not exist yet, so the load gives an empty dictionary, but it also sets the
    // name a save writes to.
    q.dictionary.LoadDictionaryNamed(folder + "/dict.txt");
    q.Take();
    q.dictionary.ReleaseDictionary();
    EXPECT_EQ(q.Take(), training ? "Saving Dictionary...\nDictionary Saved.\nReleasing Dictionary...\nDictionary Released.\n"
                                 : "Releasing Dictionary...\nDictionary Released.\n");
    EXPECT_EQ(testsupport::Exists(folder + "/dict.txt"), training);
    EXPECT_FALSE(q.dictionary.Loaded());

    q.Fill(7, 8, {{"alpha", 3, 4}, {"bravo", 5, 6}});
    q.dictionary.ReleaseDictionary();
    EXPECT_EQ(lookup(q.dictionary, "alpha"), (Counts{0, 0, 0}));
    // SlotCount stays at 2 although "alpha" is no longer found, so after a release it does not
    // tell how many tokens can be looked up.
    EXPECT_EQ(q.dictionary.SlotCount(), 2);
    EXPECT_EQ(q.dictionary.HamTotal(), 7);
    EXPECT_EQ(q.dictionary.SpamTotal(), 8);
  }
}

// A table of 199,998 tokens loaded in the test: the next new training token
// takes the last slot training may fill; the one after starts a cleanse.
TEST(TokenDictionary, AFullTableIsCleansedAndReloaded) {
  std::string folder = bayes_tests::TestFolder("cleanse");
  QuietDictionary q;
  q.dictionary.LoadDictionaryNamed(folder + "/dict.txt");  // missing: empty, but named
  // The totals make the strong tokens pass the significance test: 20/100 ham against 0 spam is
  // 0.2. The weak ones fall to the minimum count, as their sum of 1 is below 2.
  q.dictionary.SetTotals(100, 100);
  const int weak = 1000;  // seen once: purged
  for (int i = 0; i < kDictionarySlots - 2; ++i)
    q.dictionary.AddLoadedToken("tok" + std::to_string(i), i < weak ? 1 : 20, 0);
  q.Take();
  q.dictionary.SetTrainingClass(kSpam);
  ASSERT_EQ(q.dictionary.AddTrainingToken("newcomer", 0, 3), 1);
  EXPECT_EQ(q.dictionary.SlotCount(), kDictionarySlots - 1);
  EXPECT_EQ(q.dictionary.Slot(kDictionarySlots - 2).token, "newcomer");
  EXPECT_EQ(q.Take(), "");

  // The survivors come back by way of the named file, which is why the dictionary was given a name
  // first; the token is added after the reload.
  ASSERT_EQ(q.dictionary.AddTrainingToken("latecomer", 0, 4), 1);
  std::string console = q.Take();
  EXPECT_EQ(console.rfind("*Clensing Dictionary\nPurged 1000 items (Total Sum < 2)\n", 0), 0u) << console.substr(0, 200);
  EXPECT_NE(console.find("Releasing Dictionary...\nDictionary Released.\nLoading Dictionary...\n"), std::string::npos);
  // The survivors fill slots 0 upward, then the new token follows.
  EXPECT_EQ(q.dictionary.SlotCount(), kDictionarySlots - 2 - weak + 2);
  EXPECT_EQ(q.dictionary.Slot(0).token, "tok" + std::to_string(weak));
  // The 198,998 strong tokens fill slots 0 to 198,997, "newcomer" (3 spam, above the minimum)
  // takes 198,998 and "latecomer" 198,999.
  EXPECT_EQ(q.dictionary.Slot(q.dictionary.SlotCount() - 1).token, "latecomer");
  EXPECT_EQ(lookup(q.dictionary, "newcomer"), (Counts{1, 0, 3}));
  EXPECT_EQ(lookup(q.dictionary, "tok0"), (Counts{0, 0, 0}));
  EXPECT_EQ(q.dictionary.HamTotal(), 100);
  EXPECT_TRUE(q.dictionary.Loaded());
}

TEST(TokenDictionary, ATrainingTokenIsDroppedWhenACleanseFreesNothing) {
  std::string folder = bayes_tests::TestFolder("still-full");
  QuietDictionary q;
  q.dictionary.LoadDictionaryNamed(folder + "/dict.txt");
  q.dictionary.SetTotals(10, 10);
  // Fills the 199,999 slots training may use. A token with 5 of 10 ham and no spam differs by 0.5
  // and sums to 5, so the purge finds nothing to remove.
  for (int i = 0; i < kDictionarySlots - 1; ++i) q.dictionary.AddLoadedToken("tok" + std::to_string(i), 5, 0);
  q.dictionary.SetTrainingClass(kHam);
  EXPECT_EQ(q.dictionary.AddTrainingToken("tok5", 1, 0), 0);  // even a known token: the table is still full
  EXPECT_EQ(q.dictionary.AddTrainingToken("other", 1, 0), 0);
  EXPECT_EQ(q.dictionary.SlotCount(), kDictionarySlots - 1);
  EXPECT_EQ(lookup(q.dictionary, "other"), (Counts{0, 0, 0}));
  // The count is still 5: the token came through the cleanse unchanged, and the refused training
  // added nothing.
  EXPECT_EQ(lookup(q.dictionary, "tok5"), (Counts{1, 5, 0}));
}
