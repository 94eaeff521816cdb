// EncryptString and DecryptString: a text encrypted with RC4 under a key
// derived from a pass phrase, written as base64 (no header, no salt; the
// cipher text is as long as the plain text). They always run on this
// machine and need the key container (key_container.h).
//
// The RC4 key is the full 128-bit MD5 digest of the pass phrase's characters.
// (The platform the system came from derived a shorter key by default; the
// full digest is our choice, and texts stored by that platform do not
// decrypt here.)
//
// EncryptString makes the container when it is missing and never falls back
// to writing the plain text in base64: without a container it fails.
#pragma once

#include <cstddef>
#include <span>

namespace zv::sysopt {

inline constexpr int kStringCryptoNoContainer = 10;
// The output the exports' callers provide; the routines use at most this much.
inline constexpr size_t kStringCryptoOutSize = 1024;

// 1 when the container exists (or was made) with its key; 0 otherwise.
int SetupCrypto();
// 1 encrypted; 0 failed (empty or longer than 765 characters, a result that
// does not fit out, or no container), out empty.
int EncryptString(const char* passPhrase, const char* plainText, std::span<char> out);
// 1 decrypted; 0 failed (not base64, empty, or longer than out holds, at
// most 1023 bytes), out empty; 10 without a container: out holds the
// decoded bytes, not decrypted (the container is not made).
int DecryptString(const char* passPhrase, const char* cipherText, std::span<char> out);

}  // namespace zv::sysopt
