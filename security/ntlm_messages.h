// The server side of an NTLM version 1 exchange over one NTLMExchange:
// the negotiate message (Type 1) taken in, the challenge (Type 2) built and
// encoded, the authenticate message (Type 3) taken apart within its decoded
// bytes, and its responses checked against the password the caller put in.
// Trace lines go to standard output.
#pragma once

#include <cstddef>
#include <cstdint>

#include "services/runtime/ntlm_exchange.h"

constexpr int kNTLMMessageBufferSize = 1024;

// message: a buffer of kNTLMMessageBufferSize bytes. Always 1.
int UnpackNegotiateMessage(const unsigned char* message, zv::runtime::NTLMExchange& exchange);
// Writes the base64 challenge, zero-terminated and cut to textSize. Always 1.
int GenerateChallengeMessage(zv::runtime::NTLMExchange& exchange, char* text, size_t textSize);
// 1 when the text decoded and carried an LM response, else 0.
int UnpackAuthenticateMessage(const char* text, zv::runtime::NTLMExchange& exchange);
// 1 when the received NT or LM response matches the exchange's password.
int CheckExchangePassword(const zv::runtime::NTLMExchange& exchange);

// One line per flag the table knows, in the table's order.
void PrintNTLMFlags(uint32_t flags);

// The name sent as the challenge's target.
constexpr char kNTLMTargetName[] = "Zelvane";
