// Test stand-in for the NTLM library: the four entry points, doing nothing.
#include "platform/export.h"

struct NTLMExchange;

ZV_EXTERN_C int NTLM_UnPack_Type1(const unsigned char*, NTLMExchange*) { return 1; }
ZV_EXTERN_C int NTLM_Generate_Type2(NTLMExchange*, char* output, int size) {
  if (size > 0) output[0] = '\0';
  return 1;
}
ZV_EXTERN_C int NTLM_UnPack_Type3(const char*, NTLMExchange*) { return 0; }
ZV_EXTERN_C int CheckNTLMPassword(int, NTLMExchange*) { return 0; }
