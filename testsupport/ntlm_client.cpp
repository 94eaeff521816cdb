// The tests' NTLM client.
#include "testsupport/ntlm_client.h"

#include <openssl/evp.h>
#include <openssl/provider.h>

namespace testsupport {

namespace {

// MD4 and single DES live in the legacy provider of OpenSSL 3.
OSSL_LIB_CTX* legacyContext() {
  static OSSL_LIB_CTX* context = [] {
    OSSL_LIB_CTX* c = OSSL_LIB_CTX_new();
    if (c && (!OSSL_PROVIDER_load(c, "legacy") || !OSSL_PROVIDER_load(c, "default"))) {
      OSSL_LIB_CTX_free(c);
      return static_cast<OSSL_LIB_CTX*>(nullptr);
    }
    return c;
  }();
  return context;
}

std::string md4(const std::string& bytes) {
  EVP_MD* md = EVP_MD_fetch(legacyContext(), "MD4", nullptr);
  if (!md) return {};
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  const bool ok = EVP_Digest(bytes.data(), bytes.size(), digest, &length, md, nullptr) == 1;
  EVP_MD_free(md);
  return ok ? std::string(reinterpret_cast<char*>(digest), length) : std::string();
}

// Seven bytes of key material to a DES key (parity bits left to the cipher).
std::string desKey(const std::string& seven) {
  const auto b = [&](int i) { return static_cast<unsigned char>(seven[static_cast<size_t>(i)]); };
  std::string key(8, '\0');
  key[0] = static_cast<char>(b(0));
  for (int i = 1; i < 7; ++i) key[static_cast<size_t>(i)] = static_cast<char>((b(i - 1) << (8 - i)) | (b(i) >> i));
  key[7] = static_cast<char>(b(6) << 1);
  return key;
}

std::string desEncrypt(const std::string& seven, const std::string& block) {
  EVP_CIPHER* cipher = EVP_CIPHER_fetch(legacyContext(), "DES-ECB", nullptr);
  if (!cipher) return {};
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  const std::string key = desKey(seven);
  unsigned char out[32];
  int n = 0;
  bool ok = ctx && EVP_EncryptInit_ex(ctx, cipher, nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                                      nullptr) == 1;
  ok = ok && EVP_CIPHER_CTX_set_padding(ctx, 0) == 1;
  ok = ok && EVP_EncryptUpdate(ctx, out, &n, reinterpret_cast<const unsigned char*>(block.data()), 8) == 1;
  EVP_CIPHER_CTX_free(ctx);
  EVP_CIPHER_free(cipher);
  return ok && n == 8 ? std::string(reinterpret_cast<char*>(out), 8) : std::string();
}

std::string response(std::string hash, const std::string& challenge) {
  if (hash.size() != 16 || challenge.size() != 8) return {};
  hash.append(5, '\0');
  return desEncrypt(hash.substr(0, 7), challenge) + desEncrypt(hash.substr(7, 7), challenge) +
         desEncrypt(hash.substr(14, 7), challenge);
}

void put16(std::string& out, size_t at, uint32_t v) {
  out[at] = static_cast<char>(v & 0xFF);
  out[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
uint32_t get32(const std::string& in, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(in[at + static_cast<size_t>(i)]);
  return v;
}
uint32_t get16(const std::string& in, size_t at) {
  return static_cast<unsigned char>(in[at]) | static_cast<unsigned char>(in[at + 1]) << 8;
}

std::string utf16(const std::string& text) {
  std::string out;
  for (char c : text) {
    out += c;
    out += '\0';
  }
  return out;
}

}  // namespace

std::string NtlmLmResponse(const std::string& password, const std::string& challenge) {
  std::string upper = password.substr(0, 14);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  upper.resize(14, '\0');
  const std::string magic = "KGS!@#$%";
  return response(desEncrypt(upper.substr(0, 7), magic) + desEncrypt(upper.substr(7, 7), magic), challenge);
}

std::string NtlmNtResponse(const std::string& password, const std::string& challenge) {
  return response(md4(utf16(password)), challenge);
}

std::string NtlmNegotiateMessage(uint32_t flags) {
  std::string message("NTLMSSP\0", 8);
  message.append(24, '\0');
  put32(message, 8, 1);
  put32(message, 12, flags);
  return message;
}

NtlmChallenge ParseNtlmChallenge(const std::string& message) {
  NtlmChallenge parsed;
  if (message.size() < 32 || message.compare(0, 8, std::string("NTLMSSP\0", 8)) != 0 || get32(message, 8) != 2)
    return parsed;
  parsed.flags = get32(message, 20);
  parsed.challenge = message.substr(24, 8);
  const uint32_t length = get16(message, 12);
  const uint32_t offset = get32(message, 16);
  if (length > 0) {
    if (offset + length > message.size()) return parsed;
    parsed.targetName = message.substr(offset, length);
  }
  parsed.valid = true;
  return parsed;
}

std::string NtlmAuthenticateMessage(const NtlmAuthenticateFields& fields) {
  std::string message("NTLMSSP\0", 8);
  message.append(56, '\0');
  put32(message, 8, 3);
  put32(message, 60, fields.flags);
  const std::string payloads[5] = {
      fields.lmResponse,
      fields.ntResponse,
      fields.unicode ? utf16(fields.domain) : fields.domain,
      fields.unicode ? utf16(fields.user) : fields.user,
      fields.unicode ? utf16(fields.workstation) : fields.workstation,
  };
  for (size_t i = 0; i < 5; ++i) {
    const size_t at = 12 + 8 * i;
    put16(message, at, static_cast<uint32_t>(payloads[i].size()));
    put16(message, at + 2, static_cast<uint32_t>(payloads[i].size()));
    put32(message, at + 4, static_cast<uint32_t>(message.size()));
    message += payloads[i];
  }
  return message;
}

std::string NtlmAnswer(const std::string& challengeMessage, const std::string& user, const std::string& password) {
  const NtlmChallenge challenge = ParseNtlmChallenge(challengeMessage);
  NtlmAuthenticateFields fields;
  fields.unicode = (challenge.flags & kNtlmUnicode) != 0;
  fields.lmResponse = NtlmLmResponse(password, challenge.challenge);
  fields.ntResponse = NtlmNtResponse(password, challenge.challenge);
  fields.user = user;
  fields.workstation = "TESTHOST";
  return NtlmAuthenticateMessage(fields);
}

}  // namespace testsupport
