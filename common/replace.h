// Replacement of every occurrence of a text, in place or into a copy.
#pragma once

#include <span>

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
