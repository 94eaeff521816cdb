// The string encryption: MD5 of the pass phrase as the RC4 key, base64 around
// the cipher text.
#include "providers/interfaces/system_options/string_crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>

#include "common/base64.h"
#include "providers/interfaces/system_options/key_container.h"
#include "providers/interfaces/system_options/rc4.h"

namespace zv::sysopt {
namespace {

constexpr int kOutSize = static_cast<int>(kStringCryptoOutSize);
// The longest plain text whose base64 fits in out with its terminator.
constexpr size_t kPlainLimit = 765;

struct DerivedKey {
  uint8_t bytes[16];
  ~DerivedKey() { OPENSSL_cleanse(bytes, sizeof bytes); }
};

bool deriveKey(const char* passPhrase, DerivedKey& key) {
  unsigned int length = 0;
  return EVP_Digest(passPhrase, strlen(passPhrase), key.bytes, &length, EVP_md5(), nullptr) == 1 &&
         length == sizeof key.bytes;
}

// The bytes of out that a result may take.
int outSize(std::span<char> out) { return static_cast<int>(std::min(out.size(), static_cast<size_t>(kOutSize))); }

}  // namespace

int SetupCrypto() { return setupKeyContainer() ? 1 : 0; }

int EncryptString(const char* passPhrase, const char* plainText, std::span<char> out) {
  if (out.data() == nullptr || out.empty()) return 0;
  out[0] = '\0';
  if (passPhrase == nullptr || plainText == nullptr) return 0;
  SetupCrypto();
  if (!keyContainerUsable()) return 0;

  size_t length = strlen(plainText);
  if (length == 0 || length > kPlainLimit) return 0;
  DerivedKey key;
  if (!deriveKey(passPhrase, key)) return 0;
  uint8_t work[kPlainLimit];
  memcpy(work, plainText, length);
  Rc4(key.bytes, sizeof key.bytes).apply(work, length);
  int written = Base64Encode(work, static_cast<int>(length), out.data(), outSize(out));
  OPENSSL_cleanse(work, sizeof work);
  if (written <= 0) {
    out[0] = '\0';
    return 0;
  }
  return 1;
}

int DecryptString(const char* passPhrase, const char* cipherText, std::span<char> out) {
  if (out.data() == nullptr || out.empty()) return 0;
  out[0] = '\0';
  if (passPhrase == nullptr || cipherText == nullptr) return 0;
  auto* bytes = reinterpret_cast<unsigned char*>(out.data());
  if (!keyContainerUsable()) {
    int decoded = Base64Decode(cipherText, bytes, outSize(out) - 1);
    out[decoded > 0 ? decoded : 0] = '\0';
    return kStringCryptoNoContainer;
  }

  DerivedKey key;
  if (!deriveKey(passPhrase, key)) return 0;
  int decoded = Base64Decode(cipherText, bytes, outSize(out) - 1);
  if (decoded <= 0) {
    out[0] = '\0';
    return 0;
  }
  Rc4(key.bytes, sizeof key.bytes).apply(bytes, static_cast<size_t>(decoded));
  out[decoded] = '\0';
  return 1;
}

}  // namespace zv::sysopt
