// EncryptBuffer and DecryptBuffer: the password scrambler with a seed worked
// out from a caller's key text. An empty key leaves the text as it is, in
// both directions; an empty input gives an empty output.
//
// The seed is the position-weighted sum of the key's characters (each a
// signed 8-bit value), weight = first + position * step, wrapping in 32 bits.
// The weights are the settings "Buffer Key First Weight" and "Buffer Key
// Weight Step" under Providers\System; texts scrambled under one pair of
// weights only read back under the same pair.
//
// Inputs are at most 131 characters (their scrambled form at most 264
// digits): a longer input is refused with 0 and an empty output rather than
// cut. DecryptBuffer also refuses what is not pairs of hexadecimal digits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace zv::sysopt {

inline constexpr size_t kBufferPlainLimit = 131;

int32_t bufferSeed(std::string_view key);

// 1, or 0 for a refused input or a result that does not fit out (out is
// then empty). out may be the input itself.
int EncryptBuffer(const char* key, const char* input, std::span<char> out);
int DecryptBuffer(const char* key, const char* input, std::span<char> out);
// The room the exports' callers give: 2 + 2n digits and a zero for
// EncryptBuffer (n + 1 without a key), the input's size for DecryptBuffer.
size_t EncryptBufferRoom(const char* key, const char* input);
size_t DecryptBufferRoom(const char* input);

}  // namespace zv::sysopt
