// NTLMExchange: everything about one NTLM exchange, owned by the calling
// session and handed to the four exports of ZVNTLM in turn. The layout is
// shared with the services across the library boundary, so it is fixed to
// the byte. The record holds the clear-text password: the caller wipes it
// when the exchange ends.
#pragma once

#include <cstddef>

namespace zv::runtime {

struct NTLMExchange {
  char Domain[1024];                   // Type 3 domain, ANSI, zero-terminated
  char User[1024];                     // Type 3 user name, ANSI, zero-terminated
  char Workstation[1024];              // Type 3 workstation, ANSI, zero-terminated
  unsigned char LMResponse[1024];      // as received, then a zero byte
  unsigned char NTResponse[1024];      // as received, then a zero byte
  unsigned char Type1Domain[1024];     // supplied domain bytes, no terminator
  unsigned char Type1Workstation[1024];
  char Password[1024];                 // written by the service before the check
  unsigned char Type1Header[32];
  unsigned char Type2Message[32];      // the challenge header as sent
  unsigned char Type3Header[64];       // lengths of fields not taken set to 0
};

static_assert(sizeof(NTLMExchange) == 8320);
static_assert(offsetof(NTLMExchange, User) == 1024);
static_assert(offsetof(NTLMExchange, LMResponse) == 3072);
static_assert(offsetof(NTLMExchange, NTResponse) == 4096);
static_assert(offsetof(NTLMExchange, Type1Domain) == 5120);
static_assert(offsetof(NTLMExchange, Password) == 7168);
static_assert(offsetof(NTLMExchange, Type1Header) == 8192);
static_assert(offsetof(NTLMExchange, Type2Message) == 8224);
static_assert(offsetof(NTLMExchange, Type3Header) == 8256);

// The four exports, bound by name.
using NTLM_UnPack_Type1_Function = int (*)(const unsigned char* message, NTLMExchange* exchange);
using NTLM_Generate_Type2_Function = int (*)(NTLMExchange* exchange, char* text, int textSize);
using NTLM_UnPack_Type3_Function = int (*)(const char* text, NTLMExchange* exchange);
using CheckNTLMPassword_Function = int (*)(int reserved, NTLMExchange* exchange);

}  // namespace zv::runtime
