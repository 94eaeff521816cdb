// Base64 encoding and decoding. Heap results are freed with free.
#pragma once

int Base64Encode(const unsigned char* bytes, int count, char* output, int outputSize);
// output may be nullptr to measure. Returns the byte count or -1.
int Base64Decode(const char* text, unsigned char* output, int outputSize);
unsigned char* Base64DecodeAlloc(const char* text, int* length);
char* Base64EncodeAlloc(const unsigned char* bytes, int count);
