// Wide texts to the 8-bit code page.
#pragma once

#include <string>
#include <string_view>

#include "common/result_codes.h"

// Wide texts (UTF-32 wchar_t here) to the 8-bit code page (Windows-1252;
// unmappable characters become "?").
char* WideToAnsi(const wchar_t* text, char* buffer, int bufferSize);
// codePage 0 or 1252 (ANSI), 20127, 28591 or 65001. The buffer is malloc'ed.
// S_OK; E_UNEXPECTED for a missing text (an empty buffer is still made) or an
// unknown code page (no buffer); E_OUTOFMEMORY.
long WideToAnsiAlloc(const wchar_t* text, char** output, unsigned codePage = 0);

namespace zv {

// Windows-1252 to UTF-8: every byte maps to one character (the five
// unassigned bytes to the C1 control of the same number), so nothing is
// lost.
std::string Windows1252ToUtf8(std::string_view text);
// Characters that Windows-1252 cannot hold, and malformed UTF-8, become "?".
std::string Utf8ToWindows1252(std::string_view text);
// The same for a text that may hold 8-bit bytes already: a byte that does
// not begin a well-formed UTF-8 sequence is kept as it is.
std::string Utf8ToWindows1252KeepingBytes(std::string_view text);
// Every byte below 0x80: the same text in Windows-1252 and in UTF-8.
bool IsAscii(std::string_view text);

}  // namespace zv
