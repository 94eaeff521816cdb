// The NTLM library through its four exports: the challenge message for each
// kind of negotiate message, fresh challenges per exchange, the published
// version 1 responses and single-DES vectors, the password check's edge
// cases, and how the authenticate message's fields are taken within the
// decoded bytes.
#include <dlfcn.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "services/runtime/ntlm_exchange.h"
#include "security/ntlm_responses.h"
#include "testsupport/encodings.h"
#include "testsupport/libraries.h"
#include "testsupport/ntlm_client.h"

using namespace zv::runtime;

namespace {

using namespace testsupport;

struct NtlmLibrary {
  NTLM_UnPack_Type1_Function type1;
  NTLM_Generate_Type2_Function type2;
  NTLM_UnPack_Type3_Function type3;
  CheckNTLMPassword_Function check;
};

const NtlmLibrary& library() {
  static const NtlmLibrary loaded = [] {
    void* module = OpenLibraryOrDie(ZV_APP_DIR "/ZVNTLM.so");
    return NtlmLibrary{
        reinterpret_cast<NTLM_UnPack_Type1_Function>(ExportOrDie(module, "NTLM_UnPack_Type1")),
        reinterpret_cast<NTLM_Generate_Type2_Function>(ExportOrDie(module, "NTLM_Generate_Type2")),
        reinterpret_cast<NTLM_UnPack_Type3_Function>(ExportOrDie(module, "NTLM_UnPack_Type3")),
        reinterpret_cast<CheckNTLMPassword_Function>(ExportOrDie(module, "CheckNTLMPassword")),
    };
  }();
  return loaded;
}

std::string hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::string unhex(const std::string& text) {
  std::string out;
  for (size_t i = 0; i + 1 < text.size(); i += 2) out += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
  return out;
}

// A fresh exchange through Type 1 and Type 2; the decoded challenge message.
std::string startExchange(NTLMExchange& exchange, uint32_t flags) {
  std::memset(&exchange, 0, sizeof exchange);
  unsigned char message[1024] = {};
  const std::string negotiate = NtlmNegotiateMessage(flags);
  std::memcpy(message, negotiate.data(), negotiate.size());
  EXPECT_EQ(library().type1(message, &exchange), 1);
  char text[2048] = "";
  EXPECT_EQ(library().type2(&exchange, text, sizeof text), 1);
  return Base64Decode(text);
}

int finishExchange(NTLMExchange& exchange, const std::string& authenticate, const char* password) {
  const std::string text = Base64(authenticate);
  if (!library().type3(text.c_str(), &exchange)) return -1;
  std::snprintf(exchange.Password, sizeof exchange.Password, "%s", password);
  return library().check(1, &exchange);
}

TEST(NtlmTest, TheChallengeFollowsTheNegotiatedFlags) {
  const struct {
    uint32_t flags;
    uint32_t answeredFlags;
    std::string target;
  } cases[] = {
      {0, 0x202, ""},
      {kNtlmUnicode, 0x201, ""},
      {kNtlmRequestTarget, 0x206, "Zelvane"},
      {kNtlmRequestTarget | kNtlmUnicode, 0x205, std::string("Z\0e\0l\0v\0a\0n\0e\0", 14)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    NTLMExchange exchange;
    testing::internal::CaptureStdout();
    const std::string message = startExchange(exchange, c.flags);
    const std::string output = testing::internal::GetCapturedStdout();
    ASSERT_EQ(message.size(), 32 + c.target.size());
    EXPECT_EQ(message.substr(0, 12), std::string("NTLMSSP\0\2\0\0\0", 12));
    const NtlmChallenge parsed = ParseNtlmChallenge(message);
    ASSERT_TRUE(parsed.valid);
    EXPECT_EQ(parsed.flags, c.answeredFlags);
    EXPECT_EQ(parsed.targetName, c.target);
    // Length, maximum length and offset; all 0 without a target.
    const auto at = [&](size_t i) { return static_cast<unsigned char>(message[i]); };
    EXPECT_EQ(at(12) | at(13) << 8, c.target.size());
    EXPECT_EQ(at(14) | at(15) << 8, c.target.size());
    EXPECT_EQ(at(16) | at(17) << 8 | at(18) << 16 | at(19) << 24, c.target.empty() ? 0 : 32);
    EXPECT_EQ(std::memcmp(exchange.Type2Message, message.data(), 32), 0);
    EXPECT_NE(output.find("Type 2 Flags:\n"), std::string::npos);
    EXPECT_NE(output.find("NTLM_FLAG_NegotiateNTLM\n"), std::string::npos);
  }
}

TEST(NtlmTest, FlagLinesFollowTheTableOrder) {
  NTLMExchange exchange;
  testing::internal::CaptureStdout();
  startExchange(exchange, 0x80000000u | 0x20000000u | 0x80000 | 0x1000 | 0x1);
  const std::string output = testing::internal::GetCapturedStdout();
  EXPECT_EQ(output.substr(0, output.find("Type 2")),
            "Type 1 Flags:\nNTLM_FLAG_NegotiateUnicode\nNTLM_FLAG_NegotiateDomainSupplied\n"
            "NTLM_FLAG_Negotiate128\nNTLM_FLAG_NegotiateNTLM2Key\nNTLM_FLAG_Negotiate56\n");
}

TEST(NtlmTest, EachExchangeHasItsOwnChallenge) {
  NTLMExchange first;
  NTLMExchange second;
  const std::string one = startExchange(first, kNtlmUnicode);
  const std::string two = startExchange(second, kNtlmUnicode);
  ASSERT_NE(one.substr(24, 8), two.substr(24, 8));
  const std::string answer = NtlmAnswer(one, "alice@example.test", "secret");
  EXPECT_EQ(finishExchange(second, answer, "secret"), 0);
  EXPECT_EQ(finishExchange(first, answer, "secret"), 1);
  EXPECT_STREQ(first.User, "alice@example.test");
  EXPECT_STREQ(first.Workstation, "TESTHOST");
}

// The published values for the password "Password" and the challenge
// 0123456789abcdef.
TEST(NtlmTest, VersionOneResponsesMatchThePublishedValues) {
  const std::string challenge = unhex("0123456789abcdef");
  const std::string lm = "98def7b87f88aa5dafe2df779688a172def11c7d5ccdef13";
  const std::string nt = "67c43011f30298a2ad35ece64f16331c44bdbed927841f94";
  unsigned char lmOut[24];
  unsigned char ntOut[24];
  ASSERT_TRUE(ComputeNTLMResponses("Password", reinterpret_cast<const unsigned char*>(challenge.data()), lmOut, ntOut));
  EXPECT_EQ(hex(std::string(reinterpret_cast<char*>(lmOut), 24)), lm);
  EXPECT_EQ(hex(std::string(reinterpret_cast<char*>(ntOut), 24)), nt);
  // The test client agrees, so the exchanges below check the library against it.
  EXPECT_EQ(hex(NtlmLmResponse("Password", challenge)), lm);
  EXPECT_EQ(hex(NtlmNtResponse("Password", challenge)), nt);
}

// The DES step against classic single-DES vectors: each third of the hash
// is the vector's key without its parity bits (the second a weak key).
TEST(NtlmTest, EachThirdOfTheHashEncryptsTheChallengeWithSingleDes) {
  const struct {
    const char* key;  // 7 bytes; the vector's 8-byte key in brackets
    const char* plain;
    const char* cipher;
  } vectors[] = {
      {"12695bc9b7b7f8", "0123456789abcdef", "85e813540f0ab405"},  // [133457799bbcdff1]
      {"00000000000000", "0000000000000000", "8ca64de9c1b123a7"},  // [0101010101010101]
      {"0e66499ead8339", "8787878787878787", "0000000000000000"},  // [0e329232ea6d0d73]
  };
  for (const auto& v : vectors) {
    const std::string hash = unhex(v.key) + unhex(v.key) + unhex(v.key);
    unsigned char response[24];
    ASSERT_TRUE(EncryptChallenge(reinterpret_cast<const unsigned char*>(hash.data()),
                                 reinterpret_cast<const unsigned char*>(unhex(v.plain).data()), response))
        << v.key;
    EXPECT_EQ(hex(std::string(reinterpret_cast<char*>(response), 24)),
              std::string(v.cipher) + v.cipher + v.cipher)
        << v.key;
  }
}

TEST(NtlmTest, ThePasswordCheckTakesEitherResponse) {
  const std::string wrong(24, '\x5a');
  const std::string longPassword = "correct horse battery";
  const struct {
    const char* label;
    std::string password;            // the account's
    std::string lmPassword;          // the client's, for each response ("" none)
    std::string ntPassword;
    bool lmWrong, ntWrong;           // send a wrong response instead
    size_t ntLength;                 // cut the NT response
    int result;
  } cases[] = {
      {"both right", "secret", "secret", "secret", false, false, 24, 1},
      {"long: LM of its first 14 bytes", longPassword, longPassword, "", false, true, 24, 1},
      {"long: NT of the whole", longPassword, "", longPassword, true, false, 24, 1},
      {"long: NT of 14 bytes only", longPassword, "", longPassword.substr(0, 14), true, false, 24, 0},
      {"empty password", "", "", "", false, false, 24, 1},
      {"empty password, wrong NT", "", "", "x", false, false, 24, 1},  // the LM of "" still fits
      {"upper case LM fits lower case", "secret", "SECRET", "", false, true, 24, 1},
      {"upper case NT does not", "secret", "", "SECRET", true, false, 24, 0},
      {"wrong NT, right LM", "secret", "secret", "other", false, false, 24, 1},
      {"wrong password", "secret", "other", "other", false, false, 24, 0},
      {"short NT response, wrong LM", "secret", "", "secret", true, false, 23, 0},
      {"short NT response, right LM", "secret", "secret", "secret", false, false, 23, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    NTLMExchange exchange;
    const NtlmChallenge challenge = ParseNtlmChallenge(startExchange(exchange, kNtlmUnicode));
    NtlmAuthenticateFields fields;
    fields.user = "alice";
    fields.lmResponse = c.lmWrong ? wrong : NtlmLmResponse(c.lmPassword, challenge.challenge);
    fields.ntResponse = c.ntWrong ? wrong : NtlmNtResponse(c.ntPassword, challenge.challenge);
    ASSERT_EQ(fields.lmResponse.size(), 24u);
    fields.ntResponse.resize(c.ntLength);
    EXPECT_EQ(finishExchange(exchange, NtlmAuthenticateMessage(fields), c.password.c_str()), c.result);
  }
}

TEST(NtlmTest, AWithoutLmResponseTheExchangeEnds) {
  NTLMExchange exchange;
  const NtlmChallenge challenge = ParseNtlmChallenge(startExchange(exchange, kNtlmUnicode));
  NtlmAuthenticateFields fields;
  fields.user = "alice";
  fields.ntResponse = NtlmNtResponse("secret", challenge.challenge);
  EXPECT_EQ(finishExchange(exchange, NtlmAuthenticateMessage(fields), "secret"), -1);
  EXPECT_EQ(exchange.LMResponse[0], 0);
  std::snprintf(exchange.Password, sizeof exchange.Password, "secret");
  EXPECT_EQ(library().check(1, &exchange), 0);
}

// A response is compared over all 24 bytes, a zero byte included.
TEST(NtlmTest, AZeroByteInsideAResponseIsComparedLikeAnyOther) {
  for (int attempt = 0; attempt < 200; ++attempt) {
    NTLMExchange exchange;
    const NtlmChallenge challenge = ParseNtlmChallenge(startExchange(exchange, kNtlmUnicode));
    const std::string nt = NtlmNtResponse("secret", challenge.challenge);
    const size_t zero = nt.find('\0');
    if (zero == std::string::npos || zero >= 23) continue;
    std::string forged = nt;
    for (size_t i = zero + 1; i < forged.size(); ++i) forged[i] = static_cast<char>(forged[i] ^ 0x55);
    NtlmAuthenticateFields fields;
    fields.user = "alice";
    fields.lmResponse = std::string(24, '\x5a');
    fields.ntResponse = forged;
    EXPECT_EQ(finishExchange(exchange, NtlmAuthenticateMessage(fields), "secret"), 0);
    fields.ntResponse = nt;
    EXPECT_EQ(finishExchange(exchange, NtlmAuthenticateMessage(fields), "secret"), 1);
    return;
  }
  FAIL() << "no challenge gave a response with a zero byte inside";
}

void put16(std::string& message, size_t at, unsigned v) {
  message[at] = static_cast<char>(v & 0xFF);
  message[at + 1] = static_cast<char>(v >> 8);
}
void put32(std::string& message, size_t at, unsigned v) {
  for (int i = 0; i < 4; ++i) message[at + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Fields that do not lie within the decoded bytes are absent, and their
// lengths in the kept header are 0.
TEST(NtlmTest, SecurityBuffersOutOfRangeAreAbsent) {
  const struct {
    const char* label;
    size_t field;       // header offset of the security buffer changed
    unsigned length;    // new length (the offset is kept) or 0xFFFF to keep
    unsigned offset;    // new offset or 0xFFFFFFFF to keep
    int unpacked;
  } cases[] = {
      {"user past the end", 36, 0xFFFF, 5000, 1},
      {"user reaching past the end", 36, 900, 0xFFFFFFFF, 1},
      {"user of 1024 bytes", 36, 1024, 0xFFFFFFFF, 1},
      {"empty user", 36, 0, 0xFFFFFFFF, 1},
      {"LM response past the end", 12, 0xFFFF, 0xFFFFFFF0u, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    NTLMExchange exchange;
    const NtlmChallenge challenge = ParseNtlmChallenge(startExchange(exchange, kNtlmUnicode));
    NtlmAuthenticateFields fields;
    fields.user = "alice";
    fields.domain = "EXAMPLE";
    fields.lmResponse = NtlmLmResponse("secret", challenge.challenge);
    fields.ntResponse = NtlmNtResponse("secret", challenge.challenge);
    std::string message = NtlmAuthenticateMessage(fields);
    if (c.length != 0xFFFF) put16(message, c.field, c.length);
    if (c.offset != 0xFFFFFFFF) put32(message, c.field + 4, c.offset);
    std::memset(exchange.User, 'x', sizeof exchange.User);
    const std::string text = Base64(message);
    EXPECT_EQ(library().type3(text.c_str(), &exchange), c.unpacked);
    EXPECT_EQ(exchange.Type3Header[c.field] | exchange.Type3Header[c.field + 1] << 8, 0);
    if (c.field == 36) {
      EXPECT_STREQ(exchange.User, "");
      EXPECT_STREQ(exchange.Domain, "EXAMPLE");
    }
  }
}

TEST(NtlmTest, NamesComeInTheAnsiCodePage) {
  const struct {
    uint32_t negotiated;
    std::string sent;     // the user field's bytes
    bool unicode;         // written as UTF-16LE by the client
    std::string user;
  } cases[] = {
      {kNtlmUnicode, "alice@example.test", true, "alice@example.test"},
      {kNtlmUnicode, std::string("J\xf6rg", 4), false, ""},  // replaced below by UTF-16 of U+00F6
      {0, "OEM-Name\xe9", false, "OEM-Name\xe9"},
  };
  for (const auto& c : cases) {
    NTLMExchange exchange;
    const NtlmChallenge challenge = ParseNtlmChallenge(startExchange(exchange, c.negotiated));
    NtlmAuthenticateFields fields;
    fields.unicode = c.unicode;
    fields.user = c.sent;
    std::string expected = c.user;
    if (!c.unicode && c.negotiated) {
      // "Jörg €" in UTF-16LE: the euro sign is 0x80 in Windows-1252.
      fields.user = std::string("J\0\xf6\0r\0g\0 \0\xac\x20", 12);
      expected = "J\xf6rg \x80";
    }
    fields.lmResponse = NtlmLmResponse("secret", challenge.challenge);
    EXPECT_EQ(finishExchange(exchange, NtlmAuthenticateMessage(fields), "secret"), 1);
    EXPECT_EQ(std::string(exchange.User), expected);
  }
}

TEST(NtlmTest, ANegotiateMessageSuppliesItsNamesWithinTheBuffer) {
  NTLMExchange exchange;
  std::memset(&exchange, 0, sizeof exchange);
  unsigned char message[1024] = {};
  std::string negotiate = NtlmNegotiateMessage(0x3000);
  put16(negotiate, 16, 6);
  put32(negotiate, 20, 40);
  put16(negotiate, 24, 200);
  put32(negotiate, 28, 900);  // reaches past the buffer: not copied
  std::memcpy(message, negotiate.data(), negotiate.size());
  std::memcpy(message + 40, "DOMAIN", 6);
  testing::internal::CaptureStdout();
  EXPECT_EQ(library().type1(message, &exchange), 1);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(std::string(reinterpret_cast<char*>(exchange.Type1Domain), 7), std::string("DOMAIN\0", 7));
  EXPECT_EQ(exchange.Type1Workstation[0], 0);
  EXPECT_EQ(std::memcmp(exchange.Type1Header, message, 32), 0);
}

// A text that does not decode is shown by its length only: it would carry
// the responses.
TEST(NtlmTest, AnUndecodableAuthenticateTextIsReportedByItsLength) {
  for (const std::string& text : {std::string("*"), std::string("TlRMTVNTUAADAAAAGAAYAEAAAAA!secretbytes")}) {
    NTLMExchange exchange;
    startExchange(exchange, kNtlmUnicode);
    std::snprintf(exchange.User, sizeof exchange.User, "kept");
    testing::internal::CaptureStdout();
    EXPECT_EQ(library().type3(text.c_str(), &exchange), 0);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(output, "NTLM_UnPack_Type3:: Could not decode NTML security buffer.\nBuffer Size= " +
                          std::to_string(text.size()) + "\n");
    EXPECT_STREQ(exchange.User, "kept");
  }
}

TEST(NtlmTest, ASmallTextBufferGetsAnIncompleteText) {
  NTLMExchange exchange;
  std::memset(&exchange, 0, sizeof exchange);
  unsigned char message[1024] = {};
  char text[11];
  std::memset(text, '#', sizeof text);
  EXPECT_EQ(library().type1(message, &exchange), 1);
  EXPECT_EQ(library().type2(&exchange, text, 10), 1);
  EXPECT_EQ(std::strlen(text), 9u);
  EXPECT_EQ(text[10], '#');
}

}  // namespace
