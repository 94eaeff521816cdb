// MD5 (RFC 1321) and HMAC-MD5 (RFC 2104), written here rather than taken from
// libcrypto: CRAM-MD5 and APOP need the exact forms below. The functions have
// C++ linkage on purpose, so they never collide with libcrypto's C symbols of
// the same names.
#pragma once

#include <cstdint>
#include <span>

namespace zv::runtime {

struct MD5Context {
  uint32_t State[4];
  uint32_t Count[2];  // bit count, low half first
  unsigned char Buffer[64];
};

void MD5_Init(MD5Context* context);
void MD5_Update(MD5Context* context, const unsigned char* input, unsigned int length);
// Writes the 16-byte digest and clears the context.
void MD5_Final(unsigned char digest[16], MD5Context* context);

// The digest of a NUL-terminated text as 32 lower-case hex digits and a NUL
// (output of at least 33 bytes; a smaller one is left empty).
void MD5_HexDigest(const char* text, std::span<char> output);

// Writes 16 raw bytes; with a digest length other than 16 the output is left
// as it was.
void HMAC_MD5(const unsigned char* key, int keyLength, const unsigned char* text, int textLength,
              unsigned char* digest, int digestLength);

}  // namespace zv::runtime
