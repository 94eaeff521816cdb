// The NTLM version 1 responses: the LM and NT hashes of a clear-text
// password and the 24-byte answers to an 8-byte challenge made from them.
#pragma once

// The 24-byte response of a 21-byte hash to the challenge: the challenge
// encrypted under the three 7-byte thirds of the hash (single DES). False
// when the cipher fails.
bool EncryptChallenge(const unsigned char hash[21], const unsigned char challenge[8], unsigned char response[24]);

// Both responses of a zero-terminated ANSI password. The LM hash uses the
// first 14 bytes upper-cased (a to z only), the NT hash the whole password
// widened byte for byte. False when the work buffer cannot be had or the
// cipher fails.
bool ComputeNTLMResponses(const char* password, const unsigned char challenge[8], unsigned char lmResponse[24],
                          unsigned char ntResponse[24]);
