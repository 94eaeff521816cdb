// MD4 as RFC 1320 defines it.
#include "security/md4.h"

#include <cstring>

#include <openssl/crypto.h>

namespace {

uint32_t rotl(uint32_t x, int s) { return (x << s) | (x >> (32 - s)); }
uint32_t f(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (~x & z); }
uint32_t g(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (x & z) | (y & z); }
uint32_t h(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }

void transform(uint32_t state[4], const unsigned char block[64]) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i)
    x[i] = static_cast<uint32_t>(block[4 * i]) | static_cast<uint32_t>(block[4 * i + 1]) << 8 |
           static_cast<uint32_t>(block[4 * i + 2]) << 16 | static_cast<uint32_t>(block[4 * i + 3]) << 24;
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];

  static const int kRound1Shift[4] = {3, 7, 11, 19};
  for (int i = 0; i < 16; ++i) {
    const uint32_t t = rotl(a + f(b, c, d) + x[i], kRound1Shift[i % 4]);
    a = d, d = c, c = b, b = t;
  }
  static const int kRound2Order[16] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};
  static const int kRound2Shift[4] = {3, 5, 9, 13};
  for (int i = 0; i < 16; ++i) {
    const uint32_t t = rotl(a + g(b, c, d) + x[kRound2Order[i]] + 0x5A827999u, kRound2Shift[i % 4]);
    a = d, d = c, c = b, b = t;
  }
  static const int kRound3Order[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
  static const int kRound3Shift[4] = {3, 9, 11, 15};
  for (int i = 0; i < 16; ++i) {
    const uint32_t t = rotl(a + h(b, c, d) + x[kRound3Order[i]] + 0x6ED9EBA1u, kRound3Shift[i % 4]);
    a = d, d = c, c = b, b = t;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  OPENSSL_cleanse(x, sizeof x);
}

}  // namespace

void MD4Begin(MD4Context& context) {
  context.state[0] = 0x67452301u;
  context.state[1] = 0xEFCDAB89u;
  context.state[2] = 0x98BADCFEu;
  context.state[3] = 0x10325476u;
  context.bitCount = 0;
  std::memset(context.block, 0, sizeof context.block);
}

void MD4Add(MD4Context& context, const unsigned char* bytes, size_t count) {
  size_t used = static_cast<size_t>((context.bitCount >> 3) & 63);
  context.bitCount += static_cast<uint64_t>(count) << 3;
  while (count > 0) {
    const size_t take = count < 64 - used ? count : 64 - used;
    std::memcpy(context.block + used, bytes, take);
    used += take;
    bytes += take;
    count -= take;
    if (used == 64) {
      transform(context.state, context.block);
      used = 0;
    }
  }
}

void MD4Finish(MD4Context& context, unsigned char digest[16]) {
  const uint64_t bits = context.bitCount;
  unsigned char length[8];
  for (int i = 0; i < 8; ++i) length[i] = static_cast<unsigned char>(bits >> (8 * i));
  static const unsigned char kPadding[64] = {0x80};
  const size_t used = static_cast<size_t>((bits >> 3) & 63);
  MD4Add(context, kPadding, used < 56 ? 56 - used : 120 - used);
  MD4Add(context, length, 8);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) digest[4 * i + j] = static_cast<unsigned char>(context.state[i] >> (8 * j));
  OPENSSL_cleanse(&context, sizeof context);
}
