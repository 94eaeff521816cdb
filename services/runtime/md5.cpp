// MD5 after RFC 1321 and HMAC-MD5 after RFC 2104.
#include "services/runtime/md5.h"

#include <string.h>

#include <cstring>

namespace zv::runtime {

namespace {

// Computes MD5 digests piece by piece and builds the hex digest and the keyed HMAC on top of them.
// A context goes through MD5_Init, any number of MD5_Update calls and one MD5_Final. Update
// collects input in a 64-byte buffer and runs transform on each full block; Final pads the rest,
// appends the bit count and writes out the state. All state lives in the caller's context, so
// separate contexts can be used on separate threads.
constexpr unsigned char kPadding[64] = {0x80};

// n must be 1 to 31, since a shift by 32 is undefined; the table below uses 4 to 23.
inline uint32_t rotateLeft(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
inline uint32_t F(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (~x & z); }
inline uint32_t G(uint32_t x, uint32_t y, uint32_t z) { return (x & z) | (y & ~z); }
inline uint32_t H(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }
inline uint32_t I(uint32_t x, uint32_t y, uint32_t z) { return y ^ (x | ~z); }

// Per-step shift amounts and the sine-derived constants of RFC 1321.
constexpr int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                            5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                            4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

void transform(uint32_t state[4], const unsigned char block[64]) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i) {
    // Built byte by byte, low byte first, so the result does not depend on the host's byte order
    // or on alignment: 01 02 03 04 becomes 0x04030201.
    x[i] = static_cast<uint32_t>(block[i * 4]) | (static_cast<uint32_t>(block[i * 4 + 1]) << 8) |
           (static_cast<uint32_t>(block[i * 4 + 2]) << 16) | (static_cast<uint32_t>(block[i * 4 + 3]) << 24);
  }
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (int i = 0; i < 64; ++i) {
    uint32_t f;
    int g;
    if (i < 16) {
      f = F(b, c, d);
      g = i;
    } else if (i < 32) {
      f = G(b, c, d);
      // Each round visits all 16 words once, in another order, because 5, 3 and 7 share no factor
      // with 16. Here i = 16 gives 81 % 16 = 1 and i = 17 gives 86 % 16 = 6.
      g = (5 * i + 1) % 16;
    } else if (i < 48) {
      f = H(b, c, d);
      g = (3 * i + 5) % 16;
    } else {
      f = I(b, c, d);
      g = (7 * i) % 16;
    }
    const uint32_t next = b + rotateLeft(a + f + kSine[i] + x[g], kShift[i]);
    a = d;
    d = c;
    c = b;
    b = next;
  }
  // The block's result is added to the state it started from, modulo 2^32, which chains the blocks
  // together.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

void encodeLittleEndian(unsigned char* out, const uint32_t* in, int words) {
  for (int i = 0; i < words; ++i) {
    out[i * 4] = static_cast<unsigned char>(in[i]);
    out[i * 4 + 1] = static_cast<unsigned char>(in[i] >> 8);
    out[i * 4 + 2] = static_cast<unsigned char>(in[i] >> 16);
    out[i * 4 + 3] = static_cast<unsigned char>(in[i] >> 24);
  }
}

}  // namespace

void MD5_Init(MD5Context* context) {
  context->Count[0] = context->Count[1] = 0;
  context->State[0] = 0x67452301;
  context->State[1] = 0xefcdab89;
  context->State[2] = 0x98badcfe;
  context->State[3] = 0x10325476;
  std::memset(context->Buffer, 0, sizeof context->Buffer);
}

void MD5_Update(MD5Context* context, const unsigned char* input, unsigned int length) {
  // Count holds bits, so this is the number of bytes waiting in Buffer: after 100 bytes, 800 >> 3
  // = 100, and 100 & 63 = 36.
  unsigned int index = (context->Count[0] >> 3) & 0x3f;
  const uint32_t bits = static_cast<uint32_t>(length) << 3;
  context->Count[0] += bits;
  // A sum smaller than what was added has wrapped, so one is carried into the high half.
  if (context->Count[0] < bits) ++context->Count[1];
  // The top three bits of length, lost in the shift by 3 above. For 0x20000000 bytes bits is 0 and
  // this adds 1, which stands for 2^32 bits.
  context->Count[1] += static_cast<uint32_t>(length) >> 29;
  const unsigned int partLength = 64 - index;
  unsigned int i = 0;
  if (length >= partLength) {
    std::memcpy(&context->Buffer[index], input, partLength);
    transform(context->State, context->Buffer);
    // With 10 bytes waiting and 150 coming in, the first 54 complete the buffer, one block is
    // taken straight from the input at 54, and the 32 bytes from 118 on are kept for later.
    for (i = partLength; i + 63 < length; i += 64) transform(context->State, &input[i]);
    index = 0;
  }
  if (length > i) std::memcpy(&context->Buffer[index], &input[i], length - i);
}

void MD5_Final(unsigned char digest[16], MD5Context* context) {
  unsigned char bits[8];
  // Saved before the padding, because MD5_Update counts the padding too.
  encodeLittleEndian(bits, context->Count, 2);
  const unsigned int index = (context->Count[0] >> 3) & 0x3f;
  // Fills up to 8 bytes short of a block's end and always adds at least the 0x80 byte. With 3
  // bytes waiting it is 53; with 60 there is no room left for the count, so 60 more run into the
  // next block. The longest case, 64 at index 56, is the size of kPadding.
  const unsigned int padLength = index < 56 ? 56 - index : 120 - index;
  MD5_Update(context, kPadding, padLength);
  // These 8 bytes complete the last block, so the state is final only after this call.
  MD5_Update(context, bits, 8);
  encodeLittleEndian(digest, context->State, 4);
  // The context needs MD5_Init before it is used again.
  std::memset(context, 0, sizeof *context);
}

void MD5_HexDigest(const char* text, std::span<char> output) {
  if (output.empty()) return;
  if (output.size() < 33) {
    output[0] = '\0';
    return;
  }
  MD5Context context;
  MD5_Init(&context);
  MD5_Update(&context, reinterpret_cast<const unsigned char*>(text), static_cast<unsigned int>(std::strlen(text)));
  unsigned char digest[16];
  MD5_Final(digest, &context);
  static const char kHex[] = "0123456789abcdef";
  for (int i = 0; i < 16; ++i) {
    output[i * 2] = kHex[digest[i] >> 4];
    output[i * 2 + 1] = kHex[digest[i] & 0x0f];
  }
  output[32] = '\0';
}

void HMAC_MD5(const unsigned char* key, int keyLength, const unsigned char* text, int textLength,
              unsigned char* digest, int digestLength) {
  if (digestLength != 16) return;
  if (keyLength < 0) keyLength = 0;
  if (textLength < 0) textLength = 0;
  unsigned char hashedKey[16];
  // A key longer than one block is replaced by its digest; one of exactly 64 bytes is used as it
  // is.
  if (keyLength > 64) {
    MD5Context context;
    MD5_Init(&context);
    MD5_Update(&context, key, static_cast<unsigned int>(keyLength));
    MD5_Final(hashedKey, &context);
    key = hashedKey;
    keyLength = 16;
  }
  unsigned char innerPad[64] = {};
  unsigned char outerPad[64] = {};
  if (keyLength > 0) {
    std::memcpy(innerPad, key, static_cast<size_t>(keyLength));
    std::memcpy(outerPad, key, static_cast<size_t>(keyLength));
  }
  // Runs over all 64 bytes, so the zeros after a short key are masked as well.
  for (int i = 0; i < 64; ++i) {
    innerPad[i] ^= 0x36;
    outerPad[i] ^= 0x5c;
  }
  unsigned char inner[16];
  MD5Context context;
  MD5_Init(&context);
  MD5_Update(&context, innerPad, 64);
  MD5_Update(&context, text, static_cast<unsigned int>(textLength));
  MD5_Final(inner, &context);
  MD5_Init(&context);
  MD5_Update(&context, outerPad, 64);
  // The outer hash covers the masked key and the inner digest, not the text itself.
  MD5_Update(&context, inner, 16);
  MD5_Final(digest, &context);
  // The key material must not linger on the stack.
  explicit_bzero(innerPad, sizeof innerPad);
  // A plain memset could be optimized away, as these buffers are not read again.
  explicit_bzero(outerPad, sizeof outerPad);
  explicit_bzero(hashedKey, sizeof hashedKey);
}

}  // namespace zv::runtime
