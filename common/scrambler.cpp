// The password scrambler and the `Encryption Key` of stored passwords.
#include "common/scrambler.h"

#include <sys/random.h>

#include <cstring>
#include <utility>

#include "common/settings/tables/root.h"
#include "platform/named_mutex.h"

namespace {

int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

namespace zv::scrambler {
namespace {

namespace root = zv::settings::root;
// Held while a missing key is generated, by every process of the machine.
constexpr char kKeyMutexName[] = "ENCRYPTION-KEY";
constexpr int kKeyMutexTimeoutMs = 30000;

// The built-in values are the declared defaults. Texts already stored were
// scrambled with them.
constexpr int32_t kDefaultSeedAddend = static_cast<int32_t>(root::ScramblerSeedAddend.number);
// Odd character codes only, so that mixing them in keeps every bit of the seed.
constexpr std::string_view kDefaultMixingText = root::ScramblerMixingText.text;
static_assert(kDefaultMixingText.size() == 12, "the mixing text has 12 characters");
constexpr int32_t kDefaultMultiplier = static_cast<int32_t>(root::ScramblerMultiplier.number);
constexpr int32_t kDefaultModulus = static_cast<int32_t>(root::ScramblerModulus.number);
constexpr int8_t kDefaultCheckStep = static_cast<int8_t>(root::ScramblerCheckStep.number);

constexpr char kHexDigits[] = "0123456789abcdef";

// Wrapping 32-bit arithmetic, as the state is defined to behave.
int32_t wrapMultiplyAdd(int32_t state, int32_t factor, int32_t addend) {
  return static_cast<int32_t>(static_cast<uint32_t>(state) * static_cast<uint32_t>(factor) +
                              static_cast<uint32_t>(addend));
}

void appendHex(std::string& out, uint8_t value) {
  out += kHexDigits[value >> 4];
  out += kHexDigits[value & 15];
}

}  // namespace

Constants defaultConstants() {
  Constants constants{};
  constants.seedAddend = kDefaultSeedAddend;
  for (size_t i = 0; i < constants.mixingText.size(); ++i)
    constants.mixingText[i] = static_cast<int8_t>(kDefaultMixingText[i]);
  constants.multiplier = kDefaultMultiplier;
  constants.modulus = kDefaultModulus;
  constants.checkStep = kDefaultCheckStep;
  return constants;
}

Constants currentConstants() {
  // A value out of its declared bounds reads as the built-in one.
  Constants constants = defaultConstants();
  constants.seedAddend = static_cast<int32_t>(zv::settings::readNumber(root::ScramblerSeedAddend));
  // Only a text of the built-in's length replaces it.
  const std::string text = zv::settings::readText(root::ScramblerMixingText);
  if (text.size() == constants.mixingText.size())
    for (size_t i = 0; i < constants.mixingText.size(); ++i) constants.mixingText[i] = static_cast<int8_t>(text[i]);
  constants.multiplier = static_cast<int32_t>(zv::settings::readNumber(root::ScramblerMultiplier));
  constants.modulus = static_cast<int32_t>(zv::settings::readNumber(root::ScramblerModulus));
  constants.checkStep = static_cast<int8_t>(zv::settings::readNumber(root::ScramblerCheckStep));
  return constants;
}

ScrambleTable buildScrambleTable(int32_t seed, const Constants& constants) {
  int32_t state = wrapMultiplyAdd(seed, 1, constants.seedAddend);
  for (int i = 0; i < 12; ++i) state = wrapMultiplyAdd(state, constants.mixingText[i], i);

  ScrambleTable table{};
  for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(i < 128 ? i : i - 128);

  // The shuffle runs the 12 characters and one zero byte as a 13-byte cycle.
  std::array<int8_t, 13> sequence{};
  for (size_t i = 0; i < 12; ++i) sequence[i] = constants.mixingText[i];
  for (int i = 0; i < 256; ++i) {
    state = wrapMultiplyAdd(state, constants.multiplier, sequence[i % 13]);
    int32_t remainder = state % constants.modulus;  // keeps the sign of the state
    int j = static_cast<int>(static_cast<uint32_t>(remainder) & 0xFF) % (256 - i);
    std::swap(table[255 - i], table[j]);
  }
  return table;
}

uint8_t checkByte(std::string_view clearText, const Constants& constants) {
  int8_t sum = 0;
  for (char c : clearText) sum = static_cast<int8_t>(sum + static_cast<int8_t>(c));
  while (sum < 0) sum = static_cast<int8_t>(sum + constants.checkStep);
  return static_cast<uint8_t>(sum);
}

std::string scramble(std::string_view clearText, int32_t seed) {
  Constants constants = currentConstants();
  ScrambleTable table = buildScrambleTable(seed, constants);
  uint8_t check = checkByte(clearText, constants);
  std::string out;
  out.reserve(2 + 2 * clearText.size());
  appendHex(out, check);
  for (size_t i = 0; i < clearText.size(); ++i)
    appendHex(out, static_cast<uint8_t>(static_cast<uint8_t>(clearText[i]) ^ table[(check + i) & 0xFF]));
  return out;
}

namespace {

// The operations with the constants read once by the caller, so one
// decryption reads the settings once.
std::optional<std::string> unscrambleWith(std::string_view scrambledText, int32_t seed, const Constants& constants) {
  if (scrambledText.size() < 2 || scrambledText.size() % 2 != 0) return std::nullopt;
  std::string out;
  out.reserve(scrambledText.size() / 2 - 1);
  int check = ParseHexByte(scrambledText[0], scrambledText[1]);
  if (check < 0) return std::nullopt;
  ScrambleTable table = buildScrambleTable(seed, constants);
  for (size_t i = 0; 2 * i + 3 < scrambledText.size(); ++i) {
    int value = ParseHexByte(scrambledText[2 * i + 2], scrambledText[2 * i + 3]);
    if (value < 0) return std::nullopt;
    out += static_cast<char>(table[(static_cast<size_t>(check) + i) & 0xFF] ^ value);
  }
  return out;
}

// The clear text when storedText is a scrambled text of this seed.
std::optional<std::string> clearTextIfScrambled(std::string_view storedText, int32_t seed,
                                                const Constants& constants) {
  for (char c : storedText)
    if (hexDigitValue(c) < 0 || (c >= 'A' && c <= 'F')) return std::nullopt;
  auto clear = unscrambleWith(storedText, seed, constants);
  if (!clear || clear->find('\0') != std::string::npos) return std::nullopt;
  int check = ParseHexByte(storedText[0], storedText[1]);
  if (check != checkByte(*clear, constants)) return std::nullopt;
  return clear;
}

}  // namespace

std::optional<std::string> unscramble(std::string_view scrambledText, int32_t seed) {
  return unscrambleWith(scrambledText, seed, currentConstants());
}

bool isScrambledText(std::string_view storedText, int32_t seed) {
  return clearTextIfScrambled(storedText, seed, currentConstants()).has_value();
}

int32_t parseSeed(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  uint32_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = value * 10u + static_cast<uint32_t>(text[i] - '0');
  return static_cast<int32_t>(negative ? 0u - value : value);
}

std::optional<int32_t> encryptionKeyForReading() {
  const std::string text = zv::settings::readText(zv::settings::authentication::EncryptionKey);
  if (text.empty()) return std::nullopt;
  return parseSeed(text);
}

std::optional<int32_t> encryptionKeyForWriting() {
  if (auto key = encryptionKeyForReading()) return key;
  NamedMutex keyMutex(kKeyMutexName);
  if (!keyMutex.lock(kKeyMutexTimeoutMs)) return std::nullopt;
  // Another writer may have stored one while this one waited.
  std::optional<int32_t> key = encryptionKeyForReading();
  if (!key) {
    uint32_t random = 0;
    if (getrandom(&random, sizeof random, 0) == static_cast<ssize_t>(sizeof random)) {
      zv::settings::writeText(zv::settings::authentication::EncryptionKey, std::to_string(static_cast<int32_t>(random)));
      key = encryptionKeyForReading();
    }
  }
  keyMutex.unlock();
  return key;
}

std::optional<std::string> encryptPassword(std::string_view clearText) {
  if (clearText.empty()) return std::string();
  auto key = encryptionKeyForWriting();
  if (!key) return std::nullopt;
  return scramble(clearText, *key);
}

std::string decryptPassword(std::string_view storedText) {
  if (storedText.empty()) return std::string();
  auto key = encryptionKeyForReading();
  if (!key) return std::string(storedText);
  auto clear = clearTextIfScrambled(storedText, *key, currentConstants());
  return clear ? std::move(*clear) : std::string(storedText);
}

}  // namespace zv::scrambler

namespace {

// Copies text into a zero-terminated output of outputSize bytes; a text that
// does not fit leaves the output empty.
int copyOut(std::string_view text, char* output, int outputSize) {
  if (output == nullptr || outputSize <= 0) return 0;
  if (text.size() + 1 > static_cast<size_t>(outputSize)) {
    output[0] = '\0';
    return 0;
  }
  memcpy(output, text.data(), text.size());
  output[text.size()] = '\0';
  return 1;
}

}  // namespace

void BuildScrambleTable(int32_t seed, uint8_t* table) {
  if (table == nullptr) return;
  auto built = zv::scrambler::buildScrambleTable(seed, zv::scrambler::currentConstants());
  memcpy(table, built.data(), built.size());
}

int ScramblePassword(const char* clearText, char* output, int outputSize, int32_t seed) {
  return copyOut(zv::scrambler::scramble(clearText ? clearText : "", seed), output, outputSize);
}

int UnscramblePassword(const char* scrambledText, char* output, int outputSize, int32_t seed) {
  auto clear = scrambledText ? zv::scrambler::unscramble(scrambledText, seed) : std::nullopt;
  if (!clear) {
    copyOut("", output, outputSize);
    return 0;
  }
  return copyOut(*clear, output, outputSize);
}

int EncryptPassword(const char* clearText, char* output, int outputSize) {
  auto stored = zv::scrambler::encryptPassword(clearText ? clearText : "");
  if (!stored) {
    copyOut("", output, outputSize);
    return 0;
  }
  return copyOut(*stored, output, outputSize);
}

int DecryptPassword(const char* storedText, char* output, int outputSize) {
  return copyOut(zv::scrambler::decryptPassword(storedText ? storedText : ""), output, outputSize);
}

int ParseHexByte(char high, char low) {
  int h = hexDigitValue(high);
  int l = hexDigitValue(low);
  return h < 0 || l < 0 ? -1 : h * 16 + l;
}
