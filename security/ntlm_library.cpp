// ZVNTLM: the four exports of the NTLM exchange. The library keeps no state;
// everything lives in the caller's NTLMExchange.
#include "platform/export.h"
#include "security/ntlm_messages.h"

using zv::runtime::NTLMExchange;

ZV_EXTERN_C int NTLM_UnPack_Type1(const unsigned char* message, NTLMExchange* exchange) {
  return UnpackNegotiateMessage(message, *exchange);
}

ZV_EXTERN_C int NTLM_Generate_Type2(NTLMExchange* exchange, char* text, int textSize) {
  return GenerateChallengeMessage(*exchange, text, textSize > 0 ? static_cast<size_t>(textSize) : 0);
}

ZV_EXTERN_C int NTLM_UnPack_Type3(const char* text, NTLMExchange* exchange) {
  return UnpackAuthenticateMessage(text, *exchange);
}

ZV_EXTERN_C int CheckNTLMPassword(int, NTLMExchange* exchange) { return CheckExchangePassword(*exchange); }
