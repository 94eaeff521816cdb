// The password scrambler: the table, the stored form, the constants as
// settings and the `Encryption Key` of stored passwords.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/registry_access.h"
#include "common/scrambler.h"
#include "common/tests/test_home.h"
#include "platform/registry.h"

namespace {

using zv::reg::Hive;
namespace scr = zv::scrambler;

const int32_t kSeeds[] = {0, 1, -1, 12345, -987654321, INT_MAX, INT_MIN};

void removeSettings() {
  for (const char* name : {"Scrambler Seed Addend", "Scrambler Mixing Text", "Scrambler Multiplier",
                           "Scrambler Modulus", "Scrambler Check Step"})
    zv::reg::deleteValue(Hive::LocalMachine, ZV_ROOT_KEY, name);
  zv::reg::deleteValue(Hive::LocalMachine, scr::kAuthenticationKey, scr::kEncryptionKeyValue);
}

class Scrambler : public ::testing::Test {
 protected:
  void SetUp() override {
    common_test::testRoot();
    removeSettings();
  }
  void TearDown() override { removeSettings(); }
};

bool isLowerHex(const std::string& text) {
  return text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

std::string storedKey() {
  return zv::reg::getString(Hive::LocalMachine, scr::kAuthenticationKey, scr::kEncryptionKeyValue).value_or("");
}

TEST_F(Scrambler, TableHoldsEveryValueFrom0To127TwiceAndDependsOnTheSeed) {
  std::set<std::vector<uint8_t>> tables;
  for (int32_t seed : kSeeds) {
    uint8_t table[256];
    BuildScrambleTable(seed, table);
    int counts[256] = {};
    for (uint8_t value : table) ++counts[value];
    for (int value = 0; value < 256; ++value) EXPECT_EQ(counts[value], value < 128 ? 2 : 0) << seed << " " << value;
    tables.insert(std::vector<uint8_t>(table, table + 256));
  }
  EXPECT_EQ(tables.size(), std::size(kSeeds));
}

// Pinned outputs of the built-in constants: every stored password depends on
// them, so a change here means stored passwords can no longer be read.
TEST_F(Scrambler, KnownOutputsOfTheBuiltInConstants) {
  struct Case {
    const char* clear;
    int32_t seed;
    const char* scrambled;
  } cases[] = {
      {"", 0, "00"},
      {"a", 0, "617c"},
      {"Secret1", 12345, "051a442c0416511f"},
      {"P\xe4sswort", -42, "077e87756d6f0d2950"},
  };
  for (const auto& c : cases) EXPECT_EQ(scr::scramble(c.clear, c.seed), c.scrambled) << c.clear;
}

TEST_F(Scrambler, StoredFormIsTwoDigitsPerCharacterAfterTheCheckByteAndReadsBack) {
  std::string highBytes;
  for (int c = 1; c < 256; ++c) highBytes += static_cast<char>(c);
  const std::string texts[] = {"", "a", "secret", "P\xe4ssw\xf6rd\x80\xff", std::string(128, 'x'),
                               std::string(129, 'y'), highBytes, std::string(1000, '~')};
  for (int32_t seed : kSeeds) {
    for (const auto& text : texts) {
      std::string scrambled = scr::scramble(text, seed);
      EXPECT_EQ(scrambled.size(), 2 + 2 * text.size());
      EXPECT_TRUE(isLowerHex(scrambled)) << scrambled;
      EXPECT_LE(ParseHexByte(scrambled[0], scrambled[1]), 127);
      EXPECT_EQ(scr::unscramble(scrambled, seed), text) << seed;
      EXPECT_TRUE(scr::isScrambledText(scrambled, seed));
    }
  }
}

TEST_F(Scrambler, CheckByteIsTheSignedSumRaisedByTheStep) {
  scr::Constants constants = scr::defaultConstants();
  const int step = constants.checkStep;
  struct Case {
    std::string text;
    int expected;
  } cases[] = {
      {"", 0},
      {"a", 97},
      {"ab", (97 + 98 - 256) + step * ((256 - 97 - 98 + step - 1) / step)},  // -61 raised
      {"\x80", -128 + step * ((128 + step - 1) / step)},
      {std::string(2, '\x40'), 128 - 256 + step * ((128 + step - 1) / step)},  // wraps to -128
      {std::string(256, 'a'), 0},                                                // 256 * 97 wraps to 0
  };
  for (const auto& c : cases) EXPECT_EQ(scr::checkByte(c.text, constants), c.expected) << c.text;
}

TEST_F(Scrambler, SameSumGivesSameCheckByteWhateverTheSeedButTheRestDependsOnIt) {
  // 'a'+'b' == 'b'+'a' == 'c'+'`'
  const char* sameSum[] = {"ab", "ba", "c`"};
  std::string first = scr::scramble(sameSum[0], 1).substr(0, 2);
  for (int32_t seed : kSeeds)
    for (const char* text : sameSum) EXPECT_EQ(scr::scramble(text, seed).substr(0, 2), first);
  EXPECT_NE(scr::scramble("secret", 1).substr(2), scr::scramble("secret", 2).substr(2));
}

TEST_F(Scrambler, LongTextsWrapRoundTheTable) {
  std::string text(600, 'A');
  std::string scrambled = scr::scramble(text, 777);
  for (size_t i = 0; i + 256 < text.size(); ++i)
    EXPECT_EQ(scrambled.substr(2 + 2 * i, 2), scrambled.substr(2 + 2 * (i + 256), 2)) << i;
}

TEST_F(Scrambler, ConstantsComeFromSettingsAndUnusableValuesMeanTheDefaults) {
  const std::string builtIn = scr::scramble("secret", 99);
  struct Setting {
    const char* name;
    std::optional<uint32_t> number;
    const char* text;
    bool changesOutput;
  } settings[] = {
      {"Scrambler Seed Addend", 1, nullptr, true},        {"Scrambler Mixing Text", {}, "abcdefghijkl", true},
      {"Scrambler Mixing Text", {}, "too short", false},  {"Scrambler Multiplier", 5, nullptr, true},
      {"Scrambler Multiplier", 0, nullptr, false},        {"Scrambler Modulus", 251, nullptr, true},
      {"Scrambler Modulus", 0, nullptr, false},           {"Scrambler Modulus", 70000, nullptr, false},
      {"Scrambler Check Step", 128, nullptr, false},      {"Scrambler Check Step", 0, nullptr, false},
  };
  for (const auto& s : settings) {
    if (s.number)
      zv::reg::setDword(Hive::LocalMachine, ZV_ROOT_KEY, s.name, *s.number);
    else
      zv::reg::setString(Hive::LocalMachine, ZV_ROOT_KEY, s.name, s.text);
    std::string scrambled = scr::scramble("secret", 99);
    EXPECT_EQ(scrambled != builtIn, s.changesOutput) << s.name;
    EXPECT_EQ(scr::unscramble(scrambled, 99), "secret") << s.name;
    zv::reg::deleteValue(Hive::LocalMachine, ZV_ROOT_KEY, s.name);
  }
  // The step only shows for a negative sum.
  zv::reg::setDword(Hive::LocalMachine, ZV_ROOT_KEY, "Scrambler Check Step", 3);
  EXPECT_EQ(scr::scramble("\x80", 1).substr(0, 2), "01");  // -128 + 43 * 3
}

TEST_F(Scrambler, RoutinesRefuseMalformedTextsAndShortOutputs) {
  char output[16];
  for (const char* bad : {"", "0", "0g", "61a", "zz00"}) {
    strcpy(output, "unchanged");
    EXPECT_EQ(UnscramblePassword(bad, output, sizeof output, 5), 0) << bad;
    EXPECT_STREQ(output, "") << bad;
  }
  strcpy(output, "unchanged");
  EXPECT_EQ(ScramblePassword("1234567", output, 16, 5), 0);  // 16 digits and a zero need 17 bytes
  EXPECT_STREQ(output, "");
  EXPECT_EQ(ScramblePassword("123456", output, 16, 5), 1);
  char clear[8];
  EXPECT_EQ(UnscramblePassword(output, clear, sizeof clear, 5), 1);
  EXPECT_STREQ(clear, "123456");
  EXPECT_EQ(UnscramblePassword(output, clear, 6, 5), 0);
}

TEST_F(Scrambler, ParseHexByteTakesEitherCase) {
  struct Case {
    char high, low;
    int value;
  } cases[] = {{'0', '0', 0}, {'7', 'f', 127}, {'F', 'f', 255}, {'a', 'B', 171}, {'g', '0', -1}, {'0', ' ', -1}};
  for (const auto& c : cases) EXPECT_EQ(ParseHexByte(c.high, c.low), c.value) << c.high << c.low;
}

TEST_F(Scrambler, FirstPasswordWriteGeneratesTheEncryptionKey) {
  char stored[64];
  EXPECT_EQ(EncryptPassword("", stored, sizeof stored), 1);
  EXPECT_STREQ(stored, "");
  EXPECT_EQ(storedKey(), "");  // an empty password needs no key

  ASSERT_EQ(EncryptPassword("hunter2", stored, sizeof stored), 1);
  std::string key = storedKey();
  ASSERT_FALSE(key.empty());
  EXPECT_EQ(std::to_string(scr::parseSeed(key)), key);
  EXPECT_EQ(stored, scr::scramble("hunter2", scr::parseSeed(key)));

  char clear[64];
  EXPECT_EQ(DecryptPassword(stored, clear, sizeof clear), 1);
  EXPECT_STREQ(clear, "hunter2");
  // Later writes keep that key.
  ASSERT_EQ(EncryptPassword("other", stored, sizeof stored), 1);
  EXPECT_EQ(storedKey(), key);
}

TEST_F(Scrambler, ValuesStoredInClearStillReadBack) {
  char clear[64];
  // Without a key, everything reads as stored.
  for (const char* stored : {"hunter2", "6161", ""}) {
    EXPECT_EQ(DecryptPassword(stored, clear, sizeof clear), 1);
    EXPECT_STREQ(clear, stored);
  }
  zv::reg::setString(Hive::LocalMachine, scr::kAuthenticationKey, scr::kEncryptionKeyValue, "424242");
  std::string scrambledWithOtherKey = scr::scramble("password", 7);
  for (const std::string& stored : {std::string("hunter2"), std::string("DEADBEEF"), std::string("abc"),
                                    scr::scramble("password", 424242).substr(0, 6) + "zz"}) {
    EXPECT_EQ(DecryptPassword(stored.c_str(), clear, sizeof clear), 1);
    EXPECT_EQ(clear, stored);
  }
  EXPECT_EQ(DecryptPassword(scr::scramble("password", 424242).c_str(), clear, sizeof clear), 1);
  EXPECT_STREQ(clear, "password");
  EXPECT_EQ(DecryptPassword("longer than this", clear, 8), 0);
}

TEST_F(Scrambler, SeedTextReadsAsTheOriginalReaderTookIt) {
  struct Case {
    const char* text;
    int32_t seed;
  } cases[] = {{"42", 42}, {"  -17", -17}, {"+5x", 5}, {"abc", 0}, {"4294967295", -1}, {"2147483648", INT_MIN}};
  for (const auto& c : cases) EXPECT_EQ(scr::parseSeed(c.text), c.seed) << c.text;
}

TEST_F(Scrambler, ConcurrentFirstWritersAgreeOnOneKey) {
  // Child processes and threads race for the missing key.
  constexpr int kChildren = 3;
  int pipes[kChildren][2];
  pid_t children[kChildren];
  for (int i = 0; i < kChildren; ++i) {
    ASSERT_EQ(pipe(pipes[i]), 0);
    children[i] = fork();
    if (children[i] == 0) {
      auto key = scr::encryptionKeyForWriting();
      std::string text = key ? std::to_string(*key) : "none";
      (void)!write(pipes[i][1], text.data(), text.size());
      _exit(0);
    }
    close(pipes[i][1]);
  }
  std::vector<std::string> keys(8);
  std::vector<std::thread> threads;
  for (auto& key : keys)
    threads.emplace_back([&key] {
      auto seed = scr::encryptionKeyForWriting();
      key = seed ? std::to_string(*seed) : "none";
    });
  for (auto& thread : threads) thread.join();
  for (int i = 0; i < kChildren; ++i) {
    char buffer[32] = {};
    ASSERT_GT(read(pipes[i][0], buffer, sizeof buffer - 1), 0);
    close(pipes[i][0]);
    int status = 0;
    waitpid(children[i], &status, 0);
    keys.push_back(buffer);
  }
  for (const auto& key : keys) EXPECT_EQ(key, storedKey());
}

}  // namespace
