// The shared SASL mechanisms.
#include "services/framework/sasl.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <cstdio>
#include <cstring>

#include "common/base64.h"
#include "services/runtime/md5.h"
#include "services/framework/provider_loading.h"

namespace zv::svc {

using namespace zv::runtime;


namespace {

// Runs the server side of the NTLM and LOGIN exchanges over a SaslChannel and checks CRAM-MD5
// digests. Client lines lose their line ends, are decoded from base64 where needed, and end up in
// the caller's strings or exchange record. Buffers that held credentials are overwritten with
// OPENSSL_cleanse, which the compiler does not drop as it may a plain memset.
constexpr int kDecodedLimit = 1023;
constexpr int kChallengeSize = 2048;

// The cast keeps bytes from 0x80 up out of the range: as a signed char, 0xE9 would be -23 and
// count as below 0x20.
bool isControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

}  // namespace

void ScrubUserName(char* name) {
  for (char* c = name; *c; ++c)
    if (isControl(*c)) *c = '?';
}

// Goes by length, so a zero byte inside the name becomes "?" too, where ScrubUserName would end at
// it.
std::string ScrubbedUserName(std::string_view name) {
  std::string scrubbed(name);
  for (char& c : scrubbed)
    if (isControl(c)) c = '?';
  return scrubbed;
}

std::string WithoutLineEnd(std::string line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return line;
}

void WipeText(std::string& text) {
  if (!text.empty()) OPENSSL_cleanse(text.data(), text.size());
  text.clear();
}

std::string SaslDecodeBase64(const std::string& text, int limit) {
  std::string bytes(static_cast<size_t>(limit) + 1, '\0');
  const int n = Base64Decode(text.c_str(), reinterpret_cast<unsigned char*>(bytes.data()), limit);
  // Empty and undecodable input both give an empty string, so callers cannot tell them apart.
  if (n <= 0) {
    WipeText(bytes);
    return {};
  }
  std::string decoded(bytes.data(), static_cast<size_t>(n));
  WipeText(bytes);
  return decoded;
}

std::string SaslEncodeBase64(const std::string& bytes) {
  // Room for the whole groups, one padded group and four spare bytes: 25 bytes give 8 * 4 + 8 =
  // 40, of which the text takes 36.
  std::string text(bytes.size() / 3 * 4 + 8, '\0');
  const int n = Base64Encode(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()),
                             text.data(), static_cast<int>(text.size()));
  if (n < 0) return {};
  text.resize(static_cast<size_t>(n));
  return text;
}

NtlmStep RunNtlmExchange(NTLMLibrary& ntlm, const SaslChannel& channel, NTLMExchange& exchange) {
  std::string line;
  if (!channel.receive(line)) return NtlmStep::Closed;
  // Counted with its line end: "*" and the like cancel the exchange.
  const std::string negotiate = WithoutLineEnd(line);
  // The 2 stands for the CRLF already removed: "*" counts as 3 and ends the exchange, and four
  // characters count as 6 and go on.
  if (negotiate.size() + 2 <= 5) {
    WipeText(line);
    return NtlmStep::Terminated;
  }
  // The library reads the message from a buffer of a fixed size.
  unsigned char type1[kDecodedLimit + 1] = {};
  const int decoded = Base64Decode(negotiate.c_str(), type1, kDecodedLimit);
  // A message that does not decode still goes to the library, but as an empty one, not as partly
  // decoded bytes.
  if (decoded < 0) type1[0] = 0;
  WipeText(line);
  ntlm.NTLM_UnPack_Type1(type1, &exchange);
  OPENSSL_cleanse(type1, sizeof type1);

  char challenge[kChallengeSize + 1] = "";
  ntlm.NTLM_Generate_Type2(&exchange, challenge, kChallengeSize);
  challenge[kChallengeSize] = '\0';
  channel.send(std::string("+ ") + challenge + "\r\n");

  if (!channel.receive(line)) return NtlmStep::Closed;
  std::string authenticate = WithoutLineEnd(line);
  WipeText(line);
  // Unlike the first message, this one is handed over still in base64; the library decodes it.
  const int unpacked = ntlm.NTLM_UnPack_Type3(authenticate.c_str(), &exchange);
  WipeText(authenticate);
  if (!unpacked) return NtlmStep::Terminated;
  // ScrubUserName runs to the terminator, so one is forced into the last byte first.
  exchange.User[sizeof exchange.User - 1] = '\0';
  ScrubUserName(exchange.User);
  return NtlmStep::Unpacked;
}

WipedNtlmExchange::WipedNtlmExchange() : record_(std::make_unique<NTLMExchange>()) {
  std::memset(record_.get(), 0, sizeof(NTLMExchange));
}

// The body runs before the members are destroyed, so the record is still allocated while it is
// wiped.
WipedNtlmExchange::~WipedNtlmExchange() { OPENSSL_cleanse(record_.get(), sizeof(NTLMExchange)); }

void RunLoginExchange(const SaslChannel& channel, std::string& userName, std::string& password) {
  std::string answer;
  channel.send("+ VXNlciBOYW1lAA==\r\n");
  // A lost connection counts as an empty answer. The second prompt is sent all the same, and the
  // caller sees only empty strings.
  if (!channel.receive(answer)) answer.clear();
  userName = SaslDecodeBase64(WithoutLineEnd(answer));
  WipeText(answer);
  channel.send("+ UGFzc3dvcmQA\r\n");
  if (!channel.receive(answer)) answer.clear();
  password = SaslDecodeBase64(WithoutLineEnd(answer));
  WipeText(answer);
}

bool CramMd5DigestMatches(const char* storedPassword, const std::string& challenge, std::string_view digest) {
  if (!storedPassword || !storedPassword[0]) return false;
  unsigned char mac[16];
  HMAC_MD5(reinterpret_cast<const unsigned char*>(storedPassword), static_cast<int>(std::strlen(storedPassword)),
           reinterpret_cast<const unsigned char*>(challenge.data()), static_cast<int>(challenge.size()), mac, 16);
  char expected[33];
  // Each call writes two digits and a terminator that the next one overwrites; the last lands in
  // expected[32]. The digits are lower case, so a digest in upper case does not match.
  for (int i = 0; i < 16; ++i) std::snprintf(expected + 2 * i, 3, "%02x", mac[i]);
  OPENSSL_cleanse(mac, sizeof mac);
  // The length is checked first because CRYPTO_memcmp reads 32 bytes from both sides; its time
  // does not depend on where they differ.
  const bool match = digest.size() == 32 && CRYPTO_memcmp(expected, digest.data(), 32) == 0;
  OPENSSL_cleanse(expected, sizeof expected);
  return match;
}

std::string UnknownLoginStandIn() {
  unsigned char bytes[24];
  if (RAND_bytes(bytes, sizeof bytes) != 1) std::memset(bytes, 0x5a, sizeof bytes);
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  // The high half comes first, so 0x3F becomes "3f" and 24 bytes give 48 characters.
  for (unsigned char b : bytes) {
    text += kHex[b >> 4];
    text += kHex[b & 15];
  }
  OPENSSL_cleanse(bytes, sizeof bytes);
  return text;
}

}  // namespace zv::svc
