// SHA-256 digests of credentials and their constant-time comparison.
#include "tools/radms/radms_credentials.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cctype>

#include "common/settings/tables/remote_admin.h"
#include "tools/radms/radms_settings.h"

namespace zv::radms {

std::string credentialsDigest(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr) != 1) return {};
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned i = 0; i < length; ++i) {
    hex += digits[digest[i] >> 4];
    hex += digits[digest[i] & 15];
  }
  return hex;
}

bool credentialsMatch(std::string_view credentials, std::string_view storedDigest) {
  std::string expected;
  for (char c : storedDigest) expected += static_cast<char>(tolower(static_cast<unsigned char>(c)));
  std::string actual = credentialsDigest(credentials);
  if (actual.size() != 64 || expected.size() != actual.size()) return false;
  return CRYPTO_memcmp(actual.data(), expected.data(), actual.size()) == 0;
}

bool credentialsAccepted(std::string_view credentials) {
  auto stored = zv::settings::rawText(zv::settings::remote_admin::CredentialsDigest);
  return stored && credentialsMatch(credentials, *stored);
}

}  // namespace zv::radms
