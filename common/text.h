// Text and string routines over the suite's 8-bit, zero-terminated texts:
// tab-separated fields, quoted fields, wildcard patterns, dotted IP masks,
// bounded copies, growing heap buffers and base64. Token numbers count from 1.
// Heap results are allocated with malloc and freed by the caller with free.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// Result codes of the allocating conversions (the Windows values).
#ifndef S_OK
#define S_OK 0L
#endif
#ifndef E_UNEXPECTED
#define E_UNEXPECTED static_cast<long>(static_cast<int32_t>(0x8000FFFFu))
#endif
#ifndef E_OUTOFMEMORY
#define E_OUTOFMEMORY static_cast<long>(static_cast<int32_t>(0x8007000Eu))
#endif

// A token that does not fit output gives 0 and an empty output.
int GetToken(const char* text, const char* delimiter, int n, std::span<char> output);
int GetTokenBounded(const char* text, const char* delimiter, int n, char* output, int outputSize);
int CountDelimitedItems(const char* text, const char* delimiter);
int CountTokens(const char* text, const char* delimiter);
int CountBracketedTokens(const char* text, char delimiter);
int CountQuotedTokens(const char* text, char delimiter);
// Returns the number of the field reached: n when field n exists, else the
// number of fields in the text (0 for an empty text).
int GetQuotedToken(const char* text, char delimiter, int n, char* output, int outputSize, int escapeFlag);
int GetQuotedTokenSimple(const char* text, char delimiter, int n, char* output, int outputSize);
// A result that does not fit output leaves it empty.
void StripQuotes(const char* text, std::span<char> output);

int FindSubstringIndex(const char* text, const char* needle);
const char* StrStrNoCase(const char* text, const char* needle);
const char* StrStrNoCaseLen(const char* text, const char* needle, int needleLength);
const char* StrStrNoCaseBounded(const char* text, const char* needle, int n);
const void* FindBytes(const void* area, int areaLength, const void* needle, int needleLength);
// The Extract routines leave the output untouched when a marker is missing
// or the piece does not fit the output.
const char* ExtractBetween(const char* text, const char* startMarker, const char* endMarker,
                           std::span<char> output);
const char* ExtractBetweenBounded(const char* text, const char* startMarker, const char* endMarker,
                                  char* output, int outputSize);
int ExtractTagged(const char* text, const char* startMarker, const char* endMarker, std::span<char> output);
char* ExtractTaggedAlloc(const char* text, const char* startMarker, const char* endMarker, int* length);
// In place in text's buffer. Returns the number of replacements, or -1
// (text unchanged) when the result would not stay below 8192 characters or
// would not fit the buffer.
int ReplaceAll(std::span<char> text, const char* from, const char* to);
int ReplaceAllNoCase(std::span<char> text, const char* from, const char* to);
// Writes at most 4095 characters and a terminating zero, cut to fit output.
int ReplaceAllCopy(const char* text, const char* from, const char* to, std::span<char> output);
// Inserts after the marker (1) or, without it, appends (0); -1 with the
// buffer unchanged when the result would not fit it.
int InsertAfterMarker(std::span<char> buffer, const char* marker, const char* insertion);

int WildcardMatch(const char* text, const char* pattern);
int MatchDottedMask(const char* text, const char* mask);

// Returns the buffer, or nullptr when the text had to be cut.
char* SafeStrCopy(char* buffer, const char* text, int size);
char* SafeStrCat(char* buffer, const char* text, int size);
// 1, or 0 when memory runs out (the buffer is then as it was).
int AppendToGrowBuffer(char** buffer, int* capacity, int* used, const char* text);
// nullptr when memory runs out; heapText then stays valid and unchanged.
char* AppendAllocString(char* heapText, const char* text, int* capacity);

int Base64Encode(const unsigned char* bytes, int count, char* output, int outputSize);
// output may be nullptr to measure. Returns the byte count or -1.
int Base64Decode(const char* text, unsigned char* output, int outputSize);
unsigned char* Base64DecodeAlloc(const char* text, int* length);
char* Base64EncodeAlloc(const unsigned char* bytes, int count);
// Wide texts (UTF-32 wchar_t here) to the 8-bit code page (Windows-1252;
// unmappable characters become "?").
char* WideToAnsi(const wchar_t* text, char* buffer, int bufferSize);
// codePage 0 or 1252 (ANSI), 20127, 28591 or 65001. The buffer is malloc'ed.
// S_OK; E_UNEXPECTED for a missing text (an empty buffer is still made) or an
// unknown code page (no buffer); E_OUTOFMEMORY.
long WideToAnsiAlloc(const wchar_t* text, char** output, unsigned codePage = 0);
