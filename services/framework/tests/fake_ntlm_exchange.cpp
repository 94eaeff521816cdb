// A stand-in for the NTLM library ZVNTLM, for the IMAP and POP3 tests, that
// carries a made-up exchange:
// the first message may be anything, the challenge is a fixed text, and the
// last message is the base64 of "user@postoffice:password". The check
// compares that password with the one the service copied in.
#include <cstdio>
#include <cstring>

#include "common/base64.h"
#include "platform/export.h"
#include "services/framework/provider_loading.h"

ZV_EXTERN_C int NTLM_UnPack_Type1(const unsigned char*, NTLMExchange*) { return 1; }

ZV_EXTERN_C int NTLM_Generate_Type2(NTLMExchange*, char* output, int size) {
  std::snprintf(output, static_cast<size_t>(size), "%s", "VGVzdENoYWxsZW5nZQ==");
  return 1;
}

ZV_EXTERN_C int NTLM_UnPack_Type3(const char* base64Message, NTLMExchange* exchange) {
  char decoded[1024] = "";
  const int n = Base64Decode(base64Message, reinterpret_cast<unsigned char*>(decoded), sizeof decoded - 1);
  if (n <= 0) return 0;
  decoded[n] = '\0';
  char* colon = std::strchr(decoded, ':');
  if (!colon) return 0;
  *colon = '\0';
  std::snprintf(exchange->User, sizeof exchange->User, "%s", decoded);
  // The password the client proved, kept in the response field.
  std::snprintf(reinterpret_cast<char*>(exchange->NTResponse), sizeof exchange->NTResponse, "%s", colon + 1);
  return 1;
}

ZV_EXTERN_C int CheckNTLMPassword(int, NTLMExchange* exchange) {
  return std::strcmp(exchange->Password, reinterpret_cast<const char*>(exchange->NTResponse)) == 0 ? 1 : 0;
}
