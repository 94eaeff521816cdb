// Delimited and quoted fields of 8-bit, zero-terminated texts. Fields count from 1.
#pragma once

#include <span>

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
