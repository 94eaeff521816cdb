// Searches in texts and byte areas, and extraction between markers.
#pragma once

#include <span>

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
