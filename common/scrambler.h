// The password scrambler: a reversible mapping of a text to lower-case
// hexadecimal digits, keyed by a 32-bit seed. The output is a check byte (the
// 8-bit sum of the characters, made non-negative) followed by one byte per
// character, XORed with a table of the values 0..127 twice that the seed
// permutes. It keeps stored passwords from casual reading; it is not a cipher.
//
// Stored passwords use the installation's `Encryption Key` (a decimal seed
// under Providers\Authentication). A writer asks for the key with
// encryptionKeyForWriting, which generates one when there is none, so nothing
// is stored in clear; a reader still accepts a text stored in clear before.
//
// The scrambler's constants are settings under the root key; a missing or
// unusable value means the built-in default. Changing a constant makes every
// text scrambled before unreadable, so the defaults must never change.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/settings/tables/authentication.h"

// The Part's routines over 8-bit zero-terminated texts. Every output takes an
// explicit size; a result that does not fit leaves the output empty and gives 0.
// The table (256 bytes) is built for the call.
void BuildScrambleTable(int32_t seed, uint8_t* table);
// Writes 2 + 2n digits for n characters; 1, or 0 when it does not fit.
int ScramblePassword(const char* clearText, char* output, int outputSize, int32_t seed);
// 1, or 0 when the text is not pairs of hexadecimal digits or does not fit.
int UnscramblePassword(const char* scrambledText, char* output, int outputSize, int32_t seed);
// Scrambles with the `Encryption Key`, generating the key first when it is
// missing; an empty text gives an empty output. 0 when no key could be stored
// (nothing is then written in clear) or the output is too small.
int EncryptPassword(const char* clearText, char* output, int outputSize);
// The clear text of a stored password: unscrambled when it is a scrambled
// text of the current key, else (no key, or a value stored in clear) the
// stored text as it is. 0 only when the output is too small.
int DecryptPassword(const char* storedText, char* output, int outputSize);
// The value of two hexadecimal digits (either case), or -1.
int ParseHexByte(char high, char low);

namespace zv::scrambler {

// Where the Encryption Key is kept, as its table declares it.
inline constexpr const char* kAuthenticationKey = zv::settings::authentication::kKey.data();
inline constexpr const char* kEncryptionKeyValue = zv::settings::authentication::EncryptionKey.name.data();

// The five fixed constants. Settings of the same purpose under the root key:
// "Scrambler Seed Addend", "Scrambler Mixing Text" (12 characters),
// "Scrambler Multiplier" (1..65535), "Scrambler Modulus" (1..65535) and
// "Scrambler Check Step" (1..127).
struct Constants {
  int32_t seedAddend;
  std::array<int8_t, 12> mixingText;
  int32_t multiplier;
  int32_t modulus;
  int8_t checkStep;
};
Constants defaultConstants();
Constants currentConstants();

using ScrambleTable = std::array<uint8_t, 256>;
ScrambleTable buildScrambleTable(int32_t seed, const Constants& constants);

// 0..127: the characters' 8-bit signed sum, raised by the check step while negative.
uint8_t checkByte(std::string_view clearText, const Constants& constants);

// Texts longer than 128 characters wrap round the table (check byte plus
// position taken modulo 256).
std::string scramble(std::string_view clearText, int32_t seed);
// nullopt when the text is not pairs of hexadecimal digits (at least one).
std::optional<std::string> unscramble(std::string_view scrambledText, int32_t seed);
// True when the text is what scramble gives for some clear text with this
// seed: lower-case digits, a check byte that matches the unscrambled
// characters, none of which is a zero byte.
bool isScrambledText(std::string_view storedText, int32_t seed);

// The decimal seed text as the original reader took it: leading blanks, a
// sign, the digits, wrapped to 32 bits; anything else reads as 0.
int32_t parseSeed(std::string_view text);
// The current `Encryption Key`; nullopt when it is missing or empty.
std::optional<int32_t> encryptionKeyForReading();
// The `Encryption Key`, generated from random bytes and stored first when it
// is missing or empty (under a machine-wide lock, so concurrent writers agree
// on one key); nullopt when it cannot be stored.
std::optional<int32_t> encryptionKeyForWriting();

// The stored form of a password: "" for "", else scrambled with the
// writing key; nullopt when no key could be had.
std::optional<std::string> encryptPassword(std::string_view clearText);
std::string decryptPassword(std::string_view storedText);

}  // namespace zv::scrambler
