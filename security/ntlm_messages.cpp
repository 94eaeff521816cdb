// NTLM version 1 messages, little-endian, with security buffers of length,
// maximum length and offset.
#include "security/ntlm_messages.h"

#include <sys/random.h>

#include <cstdio>
#include <cstring>
#include <string>

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include "common/base64.h"
#include "common/charset.h"
#include "security/ntlm_responses.h"

using zv::runtime::NTLMExchange;

namespace {

constexpr uint32_t kFlagUnicode = 0x1;
constexpr uint32_t kFlagOEM = 0x2;
constexpr uint32_t kFlagRequestTarget = 0x4;
constexpr uint32_t kFlagNTLM = 0x200;
constexpr int kLongestField = 1023;

struct FlagName {
  uint32_t bit;
  const char* line;
};
constexpr FlagName kFlagNames[] = {
    {0x1, "NTLM_FLAG_NegotiateUnicode"},
    {0x2, "NTLM_FLAG_NegotiateOEM"},
    {0x4, "NTLM_FLAG_RequestTarget"},
    {0x200, "NTLM_FLAG_NegotiateNTLM"},
    {0x1000, "NTLM_FLAG_NegotiateDomainSupplied"},
    {0x2000, "NTLM_FLAG_NegotiateWorkstationSupplied"},
    {0x8000, "NTLM_FLAG_NegotiateAlwaysSign"},
    {0x20000000, "NTLM_FLAG_Negotiate128"},
    {0x80000, "NTLM_FLAG_NegotiateNTLM2Key"},
    {0x80000000, "NTLM_FLAG_Negotiate56"},
};

uint16_t read16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t read32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
void write16(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
void write32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// The Type 1 strings: copied only when they lie within the message buffer.
void copySupplied(const unsigned char* message, const unsigned char* field, unsigned char* out) {
  const auto length = static_cast<int16_t>(read16(field));
  const auto offset = static_cast<int32_t>(read32(field + 4));
  if (length < 1 || length > kLongestField || offset <= 0) return;
  if (static_cast<int64_t>(offset) + length > kNTLMMessageBufferSize) return;
  std::memcpy(out, message + offset, static_cast<size_t>(length));
}

void randomChallenge(unsigned char out[8]) {
  // OpenSSL's generator is safe for many threads; the kernel's stands in.
  if (RAND_bytes(out, 8) == 1) return;
  size_t done = 0;
  while (done < 8) {
    const ssize_t n = getrandom(out + done, 8 - done, 0);
    if (n > 0) done += static_cast<size_t>(n);
  }
}

// A security buffer of the Type 3 header, taken when it lies within the
// decoded bytes; otherwise its length in the header becomes 0.
bool takeField(unsigned char* header, int fieldOffset, int decoded, uint32_t* start, int* length) {
  unsigned char* field = header + fieldOffset;
  const int n = read16(field);
  const uint32_t offset = read32(field + 4);
  if (n < 1 || n > kLongestField || static_cast<uint64_t>(offset) + static_cast<uint64_t>(n) >
                                          static_cast<uint64_t>(decoded)) {
    write16(field, 0);
    return false;
  }
  *length = n;
  *start = offset;
  return true;
}

// A name field: UTF-16LE to the ANSI code page when the challenge said
// Unicode, else the bytes as they are; always terminated.
void copyName(const unsigned char* bytes, int length, bool unicode, char* out) {
  if (!unicode) {
    std::memcpy(out, bytes, static_cast<size_t>(length));
    out[length] = '\0';
    return;
  }
  std::wstring wide;
  for (int i = 0; i + 1 < length; i += 2) {
    char32_t unit = read16(bytes + i);
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < length) {
      const char32_t low = read16(bytes + i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
    }
    wide += static_cast<wchar_t>(unit);
  }
  // One byte per character: the text ends within length / 2 + 1 bytes.
  WideToAnsi(wide.c_str(), out, length / 2 + 1);
}

}  // namespace

void PrintNTLMFlags(uint32_t flags) {
  for (const FlagName& name : kFlagNames)
    if (flags & name.bit) std::printf("%s\n", name.line);
}

int UnpackNegotiateMessage(const unsigned char* message, NTLMExchange& exchange) {
  std::memcpy(exchange.Type1Header, message, sizeof exchange.Type1Header);
  copySupplied(message, exchange.Type1Header + 16, exchange.Type1Domain);
  copySupplied(message, exchange.Type1Header + 24, exchange.Type1Workstation);
  std::printf("Type 1 Flags:\n");
  PrintNTLMFlags(read32(exchange.Type1Header + 12));
  return 1;
}

int GenerateChallengeMessage(NTLMExchange& exchange, char* text, size_t textSize) {
  const uint32_t requested = read32(exchange.Type1Header + 12);
  unsigned char* header = exchange.Type2Message;
  std::memset(header, 0, sizeof exchange.Type2Message);
  std::memcpy(header, "NTLMSSP", 8);
  write32(header + 8, 2);
  uint32_t flags = kFlagNTLM;
  std::string target;
  if (requested & kFlagRequestTarget) {
    flags |= kFlagRequestTarget;
    for (const char* c = kNTLMTargetName; *c; ++c) {
      target += *c;
      if (requested & kFlagUnicode) target += '\0';
    }
    write16(header + 12, static_cast<uint32_t>(target.size()));
    write16(header + 14, static_cast<uint32_t>(target.size()));
    write32(header + 16, 32);
  }
  flags |= requested & kFlagUnicode ? kFlagUnicode : kFlagOEM;
  write32(header + 20, flags);
  randomChallenge(header + 24);
  std::printf("Type 2 Flags:\n");
  PrintNTLMFlags(flags);

  std::string message(reinterpret_cast<const char*>(header), sizeof exchange.Type2Message);
  message += target;
  std::string encoded(message.size() / 3 * 4 + 8, '\0');
  const int n = Base64Encode(reinterpret_cast<const unsigned char*>(message.data()), static_cast<int>(message.size()),
                             encoded.data(), static_cast<int>(encoded.size()));
  if (textSize == 0) return 1;
  const size_t length = n > 0 ? static_cast<size_t>(n) : 0;
  const size_t kept = length < textSize ? length : textSize - 1;
  std::memcpy(text, encoded.data(), kept);
  text[kept] = '\0';
  return 1;
}

int UnpackAuthenticateMessage(const char* text, NTLMExchange& exchange) {
  unsigned char message[kNTLMMessageBufferSize] = {};
  const int decoded = Base64Decode(text, message, sizeof message);
  if (decoded < 0) {
    // The text carries the responses, which could be cracked offline: only
    // its length is shown.
    std::printf("NTLM_UnPack_Type3:: Could not decode NTML security buffer.\nBuffer Size= %ld\n",
                static_cast<long>(std::strlen(text)));
    OPENSSL_cleanse(message, sizeof message);
    return 0;
  }
  unsigned char* header = exchange.Type3Header;
  std::memcpy(header, message, sizeof exchange.Type3Header);
  const bool unicode = read32(exchange.Type2Message + 20) & kFlagUnicode;

  struct Field {
    int headerOffset;
    bool present = false;
    const unsigned char* bytes = nullptr;
    int length = 0;
  };
  Field lm{12}, nt{20}, domain{28}, user{36}, workstation{44};
  for (Field* field : {&lm, &nt, &domain, &user, &workstation}) {
    uint32_t start = 0;
    field->present = takeField(header, field->headerOffset, decoded, &start, &field->length);
    if (field->present) field->bytes = message + start;
  }

  struct Name {
    Field* field;
    char* out;
  };
  for (const Name& name : {Name{&domain, exchange.Domain}, Name{&user, exchange.User},
                           Name{&workstation, exchange.Workstation}}) {
    if (name.field->present)
      copyName(name.field->bytes, name.field->length, unicode, name.out);
    else
      name.out[0] = '\0';
  }

  if (nt.present) {
    std::printf("NTLM/NT response was received\n");
    std::memcpy(exchange.NTResponse, nt.bytes, static_cast<size_t>(nt.length));
    exchange.NTResponse[nt.length] = 0;
  } else {
    exchange.NTResponse[0] = 0;
  }
  int result = 0;
  if (lm.present) {
    std::printf("NTLM/LM response was received\n");
    std::memcpy(exchange.LMResponse, lm.bytes, static_cast<size_t>(lm.length));
    exchange.LMResponse[lm.length] = 0;
    std::printf("Type 3 Flags:\n");
    PrintNTLMFlags(read32(header + 60));
    result = 1;
  } else {
    exchange.LMResponse[0] = 0;
  }
  OPENSSL_cleanse(message, sizeof message);
  return result;
}

int CheckExchangePassword(const NTLMExchange& exchange) {
  const int lmLength = read16(exchange.Type3Header + 12);
  const int ntLength = read16(exchange.Type3Header + 20);
  if (lmLength == 0) return 0;
  char password[sizeof exchange.Password + 1];
  std::memcpy(password, exchange.Password, sizeof exchange.Password);
  password[sizeof exchange.Password] = '\0';
  unsigned char lm[24];
  unsigned char nt[24];
  const bool computed = ComputeNTLMResponses(password, exchange.Type2Message + 24, lm, nt);
  OPENSSL_cleanse(password, sizeof password);
  int result = 0;
  if (computed) {
    if (ntLength >= 24 && CRYPTO_memcmp(exchange.NTResponse, nt, 24) == 0)
      result = 1;
    else if (lmLength >= 24 && CRYPTO_memcmp(exchange.LMResponse, lm, 24) == 0)
      result = 1;
  }
  OPENSSL_cleanse(lm, sizeof lm);
  OPENSSL_cleanse(nt, sizeof nt);
  return result;
}
