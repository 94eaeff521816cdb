// NTLM version 1 responses.
#include "security/ntlm_responses.h"

#include <cstdlib>
#include <cstring>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "security/md4.h"

namespace {

// The LM hash's fixed plain text.
constexpr unsigned char kLMConstant[8] = {'K', 'G', 'S', '!', '@', '#', '$', '%'};

// One block of single DES under seven key bytes. OpenSSL 3 has single DES
// only in its legacy provider; three-key DES with the same key three times
// computes the same (encrypt, decrypt, encrypt under one key is one
// encryption) and is in the default provider. The schedule takes weak keys
// as they are and ignores the parity bits.
bool encryptBlock(const unsigned char k[7], const unsigned char in[8], unsigned char out[8]) {
  unsigned char key[24];
  key[0] = k[0];
  key[1] = static_cast<unsigned char>((k[0] << 7) | (k[1] >> 1));
  key[2] = static_cast<unsigned char>((k[1] << 6) | (k[2] >> 2));
  key[3] = static_cast<unsigned char>((k[2] << 5) | (k[3] >> 3));
  key[4] = static_cast<unsigned char>((k[3] << 4) | (k[4] >> 4));
  key[5] = static_cast<unsigned char>((k[4] << 3) | (k[5] >> 5));
  key[6] = static_cast<unsigned char>((k[5] << 2) | (k[6] >> 6));
  key[7] = static_cast<unsigned char>(k[6] << 1);
  std::memcpy(key + 8, key, 8);
  std::memcpy(key + 16, key, 8);
  EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "DES-EDE3-ECB", nullptr);
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  int length = 0;
  const bool encrypted = cipher && context && EVP_EncryptInit_ex(context, cipher, nullptr, key, nullptr) == 1 &&
                         EVP_CIPHER_CTX_set_padding(context, 0) == 1 &&
                         EVP_EncryptUpdate(context, out, &length, in, 8) == 1 && length == 8;
  EVP_CIPHER_CTX_free(context);
  EVP_CIPHER_free(cipher);
  OPENSSL_cleanse(key, sizeof key);
  if (!encrypted) OPENSSL_cleanse(out, 8);
  return encrypted;
}

}  // namespace

bool EncryptChallenge(const unsigned char hash[21], const unsigned char challenge[8], unsigned char response[24]) {
  return encryptBlock(hash, challenge, response) && encryptBlock(hash + 7, challenge, response + 8) &&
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
  bool computed = encryptBlock(work, kLMConstant, hash) && encryptBlock(work + 7, kLMConstant, hash + 8);
  std::memset(hash + 16, 0, 5);
  computed = computed && EncryptChallenge(hash, challenge, lmResponse);

  OPENSSL_cleanse(work, workSize);
  for (size_t i = 0; i < length; ++i) work[2 * i] = static_cast<unsigned char>(password[i]);
  MD4Context context;
  MD4Begin(context);
  MD4Add(context, work, 2 * length);
  MD4Finish(context, hash);
  std::memset(hash + 16, 0, 5);
  computed = computed && EncryptChallenge(hash, challenge, ntResponse);

  OPENSSL_cleanse(hash, sizeof hash);
  OPENSSL_cleanse(work, workSize);
  std::free(work);
  return computed;
}
