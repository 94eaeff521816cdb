// MD5 and HMAC-MD5 against the RFC 1321, 2104 and 2202 vectors, and against
// libcrypto's HMAC for the key lengths around the block size.
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "services/runtime/md5.h"

using namespace zv::runtime;

namespace {

// Compares one-call MD5, incremental MD5 and HMAC-MD5 with known digests by turning the raw bytes
// into lower-case hex text first. The HMAC comparisons go through hmacHex, which hands the 16
// bytes of HMAC_MD5 to hex; libcrypto's result takes the same way, so both sides are plain
// strings. The tests on unsuitable output sizes fill the buffer with a marker byte beforehand, so
// that a stray write shows. The tests share no state, but each MD5 context has to go through init,
// updates and final in that order.
std::string hex(const unsigned char* bytes, size_t n) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    // The high four bits come first, so the byte 0xd4 becomes "d4".
    out += kHex[bytes[i] >> 4];
    out += kHex[bytes[i] & 15];
  }
  return out;
}

std::string hmacHex(const std::string& key, const std::string& text) {
  unsigned char digest[16];
  // Key and text go in with explicit lengths, so a zero byte inside them is data and does not end
  // them.
  HMAC_MD5(reinterpret_cast<const unsigned char*>(key.data()), static_cast<int>(key.size()),
           reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()), digest, 16);
  return hex(digest, 16);
}

TEST(Md5, Rfc1321TestSuite) {
  const struct {
    const char* text;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) {
    char out[40];
    // With no zero byte in the buffer beforehand, the string comparison below holds only if the
    // call itself writes the terminator after the 32 digits.
    std::memset(out, 'x', sizeof out);
    MD5_HexDigest(c.text, out);
    EXPECT_STREQ(out, c.digest) << "text: \"" << c.text << "\"";
  }
}

TEST(Md5, AHexOutputTooSmallIsLeftEmpty) {
  char out[40];
  std::memset(out, 'x', sizeof out);
  // 32 characters would hold the digits but not the terminator; 33 is the smallest size that
  // works.
  MD5_HexDigest("abc", std::span<char>(out, 32));
  EXPECT_EQ(out[0], '\0');
  EXPECT_EQ(std::string(out + 1, sizeof out - 1), std::string(sizeof out - 1, 'x'));
  MD5_HexDigest("abc", std::span<char>(out, 33));
  EXPECT_STREQ(out, "900150983cd24fb0d6963f7d28e17f72");
}

TEST(Md5, AnySplitOfTheInputGivesTheSameDigest) {
  // 200 bytes cross several block boundaries and the 56-byte padding edge.
  std::string text;
  // Letters only: the one-call digest below takes the text as a C string and would stop at a zero
  // byte.
  for (int i = 0; i < 200; ++i) text += static_cast<char>('A' + i % 26);
  char whole[33];
  MD5_HexDigest(text.c_str(), whole);
  // Splits 0 and 200 leave the first or the last update empty; 64 ends the first update exactly on
  // a block.
  for (size_t split : {0u, 1u, 55u, 56u, 63u, 64u, 65u, 128u, 199u, 200u}) {
    MD5Context ctx;
    MD5_Init(&ctx);
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    MD5_Update(&ctx, bytes, static_cast<unsigned>(split));
    // An update of no bytes in mid-stream must leave the running state as it was.
    MD5_Update(&ctx, bytes + split, 0);
    MD5_Update(&ctx, bytes + split, static_cast<unsigned>(text.size() - split));
    unsigned char digest[16];
    MD5_Final(digest, &ctx);
    EXPECT_EQ(hex(digest, 16), whole) << "split at " << split;
    // MD5_Final has to wipe the whole context, so the comparison comes after it and covers all
    // bytes of the struct.
    const MD5Context zero{};
    EXPECT_EQ(std::memcmp(&ctx, &zero, sizeof ctx), 0) << "context not cleared";
  }
}

TEST(HmacMd5, Rfc2104AndRfc2202Vectors) {
  const struct {
    std::string key;
    std::string text;
    const char* digest;
  } cases[] = {
      {std::string(16, '\x0b'), "Hi There", "9294727a3638bb1c13f48ef8158bfc9d"},
      {"Jefe", "what do ya want for nothing?", "750c783e6ab0b503eaa86e310a5db738"},
      {std::string(16, '\xaa'), std::string(50, '\xdd'), "56be34521d144c88dbb8c733f0e8b3f6"},
      {"\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19",
       std::string(50, '\xcd'), "697eaf0aca3a3aea3a75164746ffaa79"},
      {std::string(16, '\x0c'), "Test With Truncation", "56461ef2342edc00f9bab995690efd4c"},
      {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
       "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd"},
      {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
       "6f630fad67cda0ee1fb1f562db3aa53e"},
  };
  for (const auto& c : cases) EXPECT_EQ(hmacHex(c.key, c.text), c.digest) << "text: " << c.text;
}

TEST(HmacMd5, KeysAroundTheBlockSizeMatchLibcrypto) {
  const std::string text = "<1896.697170952@postoffice.example.net>";
  for (size_t keyLength : {0u, 1u, 63u, 64u, 65u, 200u}) {
    std::string key;
    // The key bytes vary and wrap round: at i = 73 the value is 512, which is stored as a zero
    // byte, so the 200-byte key also checks that keys are not cut at a zero.
    for (size_t i = 0; i < keyLength; ++i) key += static_cast<char>(i * 7 + 1);
    unsigned char expected[16];
    unsigned int expectedLength = 0;
    HMAC(EVP_md5(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(text.data()),
         text.size(), expected, &expectedLength);
    EXPECT_EQ(hmacHex(key, text), hex(expected, expectedLength)) << "key length " << keyLength;
  }
}

TEST(HmacMd5, DigestLengthOtherThan16LeavesTheOutputAlone) {
  unsigned char out[20];
  std::memset(out, 0x5a, sizeof out);
  // The buffer really has the 20 bytes announced, so an implementation that did write would fail
  // the check below and not overrun the array.
  HMAC_MD5(reinterpret_cast<const unsigned char*>("key"), 3, reinterpret_cast<const unsigned char*>("text"), 4, out,
           20);
  for (unsigned char b : out) EXPECT_EQ(b, 0x5a);
}

}  // namespace
