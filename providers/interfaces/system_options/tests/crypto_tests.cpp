// The string encryption (RC4 under the pass phrase's MD5, base64 around it,
// the key container it needs) and the buffer functions over the scrambler.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/base64.h"
#include "common/scrambler.h"
#include "platform/registry.h"
#include "providers/interfaces/system_options/buffer_crypto.h"
#include "providers/interfaces/system_options/key_container.h"
#include "providers/interfaces/system_options/rc4.h"
#include "providers/interfaces/system_options/string_crypto.h"
#include "providers/interfaces/system_options/tests/system_front_support.h"

namespace {

namespace fs = std::filesystem;
namespace so = zv::sysopt;

std::string hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::string encrypt(const std::string& passPhrase, const std::string& plain, int* result = nullptr) {
  char out[1024];
  memset(out, 'x', sizeof out);
  int r = so::EncryptString(passPhrase.c_str(), plain.c_str(), out);
  if (result) *result = r;
  EXPECT_LT(strlen(out), sizeof out);
  return out;
}

std::string decrypt(const std::string& passPhrase, const std::string& cipher, int* result = nullptr) {
  char out[1024];
  memset(out, 'x', sizeof out);
  int r = so::DecryptString(passPhrase.c_str(), cipher.c_str(), out);
  if (result) *result = r;
  EXPECT_LT(strlen(out), sizeof out);
  return out;
}

class StringCrypto : public ::testing::Test {
 protected:
  void SetUp() override { fs::remove_all(fs::path(so::keyContainerPath()).parent_path()); }
  void TearDown() override { SetUp(); }
};

TEST(Rc4, KnownKeyStreams) {
  struct Case {
    const char* key;
    const char* plain;
    const char* cipher;
  } cases[] = {
      {"Key", "Plaintext", "bbf316e8d940af0ad3"},
      {"Wiki", "pedia", "1021bf0420"},
      {"Secret", "Attack at dawn", "45a01f645fc35b383552544b9bf5"},
  };
  for (const auto& c : cases) {
    std::string data = c.plain;
    so::Rc4(reinterpret_cast<const uint8_t*>(c.key), strlen(c.key))
        .apply(reinterpret_cast<uint8_t*>(data.data()), data.size());
    EXPECT_EQ(hex(data), c.cipher) << c.key;
  }
}

TEST_F(StringCrypto, AResultThatDoesNotFitTheOutputIsRefusedWithinIt) {
  std::string cipher = encrypt("phrase", "hello");
  ASSERT_EQ(cipher.size(), 8u);
  const struct {
    size_t size;
    int encrypted, decrypted;
  } cases[] = {{9, 1, 1}, {8, 0, 1}, {6, 0, 1}, {5, 0, 0}, {1, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    std::string out(c.size + 1, '#');
    EXPECT_EQ(so::EncryptString("phrase", "hello", std::span<char>(out.data(), c.size)), c.encrypted);
    EXPECT_EQ(std::string(out.c_str()), c.encrypted ? cipher : "");
    EXPECT_EQ(out[c.size], '#');
    out.assign(c.size + 1, '#');
    EXPECT_EQ(so::DecryptString("phrase", cipher.c_str(), std::span<char>(out.data(), c.size)), c.decrypted);
    EXPECT_EQ(std::string(out.c_str()), c.decrypted ? "hello" : "");
    EXPECT_EQ(out[c.size], '#');
  }
}

TEST_F(StringCrypto, KnownCipherTextsAndRoundTrips) {
  int result = 0;
  EXPECT_EQ(encrypt("service pass", "P@ssw0rd!", &result), "h+xUnbQ/QJcv");
  EXPECT_EQ(result, 1);
  EXPECT_EQ(encrypt("", "x"), "HQ==");
  EXPECT_EQ(decrypt("service pass", "h+xUnbQ/QJcv", &result), "P@ssw0rd!");
  EXPECT_EQ(result, 1);

  std::string all;
  for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
  for (const std::string& plain : {std::string("a"), all, std::string(765, 'z')}) {
    std::string cipher = encrypt("phrase", plain, &result);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(cipher.size(), (plain.size() + 2) / 3 * 4);
    EXPECT_EQ(decrypt("phrase", cipher), plain);
    EXPECT_NE(decrypt("other phrase", cipher), plain);
  }
}

TEST_F(StringCrypto, EmptyAndTooLongTextsFailWithEmptyOutput) {
  struct Case {
    std::string plain;
    int result;
    size_t outLength;
  } cases[] = {{"", 0, 0}, {std::string(765, 'p'), 1, 1020}, {std::string(766, 'p'), 0, 0},
               {std::string(5000, 'p'), 0, 0}};
  for (const auto& c : cases) {
    int result = -1;
    EXPECT_EQ(encrypt("phrase", c.plain, &result).size(), c.outLength) << c.plain.size();
    EXPECT_EQ(result, c.result) << c.plain.size();
  }
  for (const std::string& bad : {std::string("not base64!"), std::string(""), std::string("YQ="),
                                 std::string(1368, 'A')}) {  // the last decodes to 1026 bytes
    int result = -1;
    EXPECT_EQ(decrypt("phrase", bad, &result), "") << bad.size();
    EXPECT_EQ(result, 0) << bad.size();
  }
}

TEST_F(StringCrypto, ContainerIsMadeByEncryptionButNotByDecryption) {
  std::string cipher = "h+xUnbQ/QJcv";
  int result = 0;
  std::string decoded = decrypt("service pass", cipher, &result);
  EXPECT_EQ(result, 10);
  unsigned char raw[16];
  int length = Base64Decode(cipher.c_str(), raw, sizeof raw);
  EXPECT_EQ(decoded, std::string(reinterpret_cast<char*>(raw), length));
  EXPECT_EQ(decrypt("service pass", "not base64!", &result), "");
  EXPECT_EQ(result, 10);
  EXPECT_FALSE(fs::exists(so::keyContainerPath()));

  EXPECT_EQ(encrypt("service pass", "P@ssw0rd!", &result), cipher);
  EXPECT_EQ(result, 1);
  struct stat file, folder;
  ASSERT_EQ(stat(so::keyContainerPath().c_str(), &file), 0);
  ASSERT_EQ(stat(fs::path(so::keyContainerPath()).parent_path().c_str(), &folder), 0);
  EXPECT_EQ(file.st_mode & 0777, 0600u);
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
  EXPECT_EQ(decrypt("service pass", cipher, &result), "P@ssw0rd!");
  EXPECT_EQ(result, 1);
}

TEST_F(StringCrypto, SetupCryptoMakesOrRepairsTheContainerAndKeepsAGoodOne) {
  EXPECT_EQ(so::SetupCrypto(), 1);
  std::string first;
  ASSERT_TRUE(std::ifstream(so::keyContainerPath()) >> first);
  EXPECT_EQ(first.size(), 32u);
  EXPECT_EQ(so::SetupCrypto(), 1);
  std::string again;
  std::ifstream(so::keyContainerPath()) >> again;
  EXPECT_EQ(again, first);

  std::ofstream(so::keyContainerPath(), std::ios::trunc) << "damaged";
  EXPECT_FALSE(so::keyContainerUsable());
  EXPECT_EQ(so::SetupCrypto(), 1);
  std::string repaired;
  std::ifstream(so::keyContainerPath()) >> repaired;
  EXPECT_EQ(repaired.size(), 32u);
  EXPECT_NE(repaired, first);  // a new random key: the cipher texts do not depend on it
  EXPECT_EQ(encrypt("service pass", "P@ssw0rd!"), "h+xUnbQ/QJcv");
}

TEST_F(StringCrypto, WithoutAContainerNothingIsWrittenInClear) {
  std::string home = sotest::HomeDirectory();
  std::string blocked = home + "/blocked";
  std::ofstream(blocked) << "a file where the installation's folder should be";
  setenv("ZELVANE_HOME", (blocked + "/home").c_str(), 1);
  int result = -1;
  std::string out = encrypt("phrase", "secret", &result);
  EXPECT_EQ(so::SetupCrypto(), 0);
  setenv("ZELVANE_HOME", home.c_str(), 1);
  fs::remove(blocked);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(out, "");
}

class BufferCrypto : public ::testing::Test {
 protected:
  void TearDown() override {
    for (const char* name : {"Buffer Key First Weight", "Buffer Key Weight Step"})
      zv::reg::deleteValue(zv::reg::Hive::LocalMachine, sotest::kSystemAreaKey, name);
  }
};

TEST_F(BufferCrypto, SeedIsThePositionWeightedSumOfSignedCodes) {
  struct Case {
    const char* key;
    int32_t seed;
  } cases[] = {{"", 0}, {"a", 97 * 7}, {"ab", 97 * 7 + 98 * 10}, {"\xff", -7}, {"a\x80", 97 * 7 - 128 * 10}};
  for (const auto& c : cases) EXPECT_EQ(so::bufferSeed(c.key), c.seed) << c.key;
  zv::reg::setDword(zv::reg::Hive::LocalMachine, sotest::kSystemAreaKey, "Buffer Key First Weight", 1);
  zv::reg::setDword(zv::reg::Hive::LocalMachine, sotest::kSystemAreaKey, "Buffer Key Weight Step", 100);
  EXPECT_EQ(so::bufferSeed("ab"), 97 * 1 + 98 * 101);
}

TEST_F(BufferCrypto, ScramblesWithTheKeysSeedAndReadsBack) {
  char out[300], back[300];
  const std::string inputs[] = {"a", "service password", std::string(131, 'm')};
  for (const auto& input : inputs) {
    EXPECT_EQ(so::EncryptBuffer("key text", input.c_str(), out), 1);
    EXPECT_EQ(out, zv::scrambler::scramble(input, so::bufferSeed("key text")));
    EXPECT_EQ(so::DecryptBuffer("key text", out, back), 1);
    EXPECT_EQ(back, input);
    EXPECT_EQ(so::DecryptBuffer("other key", out, back), 1);
    EXPECT_NE(back, input);
  }
}

TEST_F(BufferCrypto, AResultThatDoesNotFitTheOutputIsRefused) {
  std::string scrambled = zv::scrambler::scramble("secret", so::bufferSeed("key"));
  ASSERT_EQ(so::EncryptBufferRoom("key", "secret"), scrambled.size() + 1);  // the room the ABI gives fits
  std::string out(scrambled.size() + 1, '#');
  EXPECT_EQ(so::EncryptBuffer("key", "secret", std::span<char>(out.data(), scrambled.size())), 0);
  EXPECT_STREQ(out.c_str(), "");
  EXPECT_EQ(out[scrambled.size()], '#');
  char back[7];
  EXPECT_EQ(so::DecryptBuffer("key", scrambled.c_str(), std::span<char>(back, 6)), 0);
  EXPECT_STREQ(back, "");
  EXPECT_EQ(so::DecryptBuffer("key", scrambled.c_str(), back), 1);
  EXPECT_STREQ(back, "secret");
  EXPECT_EQ(so::EncryptBuffer("", "plain", std::span<char>(back, 5)), 0);  // no key: copied only whole
  EXPECT_STREQ(back, "");
}

TEST_F(BufferCrypto, EmptyKeyOrInputAndRefusedInputs) {
  char out[600];
  struct Case {
    bool encrypt;
    const char* key;
    std::string input;
    int result;
    std::string out;
  } cases[] = {
      {true, "", "plain", 1, "plain"},         {false, "", "0a1b", 1, "0a1b"},
      {true, "key", "", 1, ""},                {false, "key", "", 1, ""},
      {true, "key", std::string(132, 'm'), 0, ""},
      {false, "key", "0", 0, ""},              {false, "key", "zz00", 0, ""},
      {false, "key", std::string(266, '0'), 0, ""},
  };
  for (const auto& c : cases) {
    strcpy(out, "stale");
    int result = c.encrypt ? so::EncryptBuffer(c.key, c.input.c_str(), out)
                           : so::DecryptBuffer(c.key, c.input.c_str(), out);
    EXPECT_EQ(result, c.result) << c.encrypt << " " << c.input;
    EXPECT_EQ(out, c.out) << c.encrypt << " " << c.input;
  }
}

}  // namespace
