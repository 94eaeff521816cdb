// MD4 message digest (RFC 1320), incremental: begin, add any number of
// bytes, finish. Only the NT hash of NTLM version 1 uses it.
#pragma once

#include <cstddef>
#include <cstdint>

struct MD4Context {
  uint32_t state[4];
  uint64_t bitCount;
  unsigned char block[64];
};

void MD4Begin(MD4Context& context);
void MD4Add(MD4Context& context, const unsigned char* bytes, size_t count);
// Writes the 16-byte digest and clears the context.
void MD4Finish(MD4Context& context, unsigned char digest[16]);
