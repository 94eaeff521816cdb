// NTLM version 1 responses. Single-block DES comes from libcrypto's
// low-level routines, which OpenSSL 3 still carries without the legacy
// provider; this is the one file that calls them.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "security/ntlm_responses.h"

#include <cstdlib>
#include <cstring>

#include <openssl/crypto.h>
#include <openssl/des.h>

#include "security/md4.h"

namespace {

// The LM hash's fixed plain text.
constexpr unsigned char kLMConstant[8] = {'K', 'G', 'S', '!', '@', '#', '$', '%'};

// Seven key bytes spread over eight, odd parity, and a schedule that takes
// weak keys as they are.
void MakeDESKey(const unsigned char k[7], DES_key_schedule& schedule) {
  DES_cblock key;
  key[0] = k[0];
  key[1] = static_cast<unsigned char>((k[0] << 7) | (k[1] >> 1));
  key[2] = static_cast<unsigned char>((k[1] << 6) | (k[2] >> 2));
  key[3] = static_cast<unsigned char>((k[2] << 5) | (k[3] >> 3));
  key[4] = static_cast<unsigned char>((k[3] << 4) | (k[4] >> 4));
  key[5] = static_cast<unsigned char>((k[4] << 3) | (k[5] >> 5));
  key[6] = static_cast<unsigned char>((k[5] << 2) | (k[6] >> 6));
  key[7] = static_cast<unsigned char>(k[6] << 1);
  DES_set_odd_parity(&key);
  DES_set_key_unchecked(&key, &schedule);
  OPENSSL_cleanse(key, sizeof key);
}

void encryptBlock(const unsigned char key[7], const unsigned char in[8], unsigned char out[8]) {
  DES_key_schedule schedule;
  MakeDESKey(key, schedule);
  DES_cblock input;
  DES_cblock output;
  std::memcpy(input, in, 8);
  DES_ecb_encrypt(&input, &output, &schedule, DES_ENCRYPT);
  std::memcpy(out, output, 8);
  OPENSSL_cleanse(&schedule, sizeof schedule);
  OPENSSL_cleanse(output, sizeof output);
}

}  // namespace

void EncryptChallenge(const unsigned char hash[21], const unsigned char challenge[8], unsigned char response[24]) {
  encryptBlock(hash, challenge, response);
  encryptBlock(hash + 7, challenge, response + 8);
  encryptBlock(hash + 14, challenge, response + 16);
}

bool ComputeNTLMResponses(const char* password, const unsigned char challenge[8], unsigned char lmResponse[24],
                          unsigned char ntResponse[24]) {
  const size_t length = std::strlen(password);
  // Large enough for the padded LM text and for the widened password.
  const size_t workSize = length < 7 ? 14 : 2 * length;
  auto* work = static_cast<unsigned char*>(std::calloc(workSize, 1));
  if (!work) return false;

  unsigned char hash[21];
  for (size_t i = 0; i < 14 && i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(password[i]);
    work[i] = c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c;
  }
  encryptBlock(work, kLMConstant, hash);
  encryptBlock(work + 7, kLMConstant, hash + 8);
  std::memset(hash + 16, 0, 5);
  EncryptChallenge(hash, challenge, lmResponse);

  OPENSSL_cleanse(work, workSize);
  for (size_t i = 0; i < length; ++i) work[2 * i] = static_cast<unsigned char>(password[i]);
  MD4Context context;
  MD4Begin(context);
  MD4Add(context, work, 2 * length);
  MD4Finish(context, hash);
  std::memset(hash + 16, 0, 5);
  EncryptChallenge(hash, challenge, ntResponse);

  OPENSSL_cleanse(hash, sizeof hash);
  OPENSSL_cleanse(work, workSize);
  std::free(work);
  return true;
}
