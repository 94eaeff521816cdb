// The client side of NTLM version 1 for the tests, written from the message
// layouts and computed with OpenSSL alone (MD4 and DES through its legacy
// provider), so that it checks the server's own code independently.
#pragma once

#include <cstdint>
#include <string>

namespace testsupport {

constexpr uint32_t kNtlmUnicode = 0x1;
constexpr uint32_t kNtlmOEM = 0x2;
constexpr uint32_t kNtlmRequestTarget = 0x4;
constexpr uint32_t kNtlmNegotiateNTLM = 0x200;

// The 24-byte responses of NTLM version 1; empty when OpenSSL cannot
// provide the legacy ciphers.
std::string NtlmLmResponse(const std::string& password, const std::string& challenge);
std::string NtlmNtResponse(const std::string& password, const std::string& challenge);

// A negotiate message with these flags and no supplied names.
std::string NtlmNegotiateMessage(uint32_t flags);

struct NtlmChallenge {
  bool valid = false;
  uint32_t flags = 0;
  std::string challenge;   // 8 bytes
  std::string targetName;  // as sent
};
NtlmChallenge ParseNtlmChallenge(const std::string& message);

// One security buffer's payload per field; names are written as UTF-16LE
// when unicode is set, else as they are.
struct NtlmAuthenticateFields {
  std::string lmResponse;
  std::string ntResponse;
  std::string domain;
  std::string user;
  std::string workstation;
  bool unicode = true;
  uint32_t flags = kNtlmNegotiateNTLM | kNtlmUnicode;
};
std::string NtlmAuthenticateMessage(const NtlmAuthenticateFields& fields);

// The authenticate message a client with this password sends for the
// challenge message (decoded), both responses filled in.
std::string NtlmAnswer(const std::string& challengeMessage, const std::string& user, const std::string& password);

}  // namespace testsupport
