// Wide texts to the 8-bit code page.
#pragma once

#include "common/result_codes.h"

// Wide texts (UTF-32 wchar_t here) to the 8-bit code page (Windows-1252;
// unmappable characters become "?").
char* WideToAnsi(const wchar_t* text, char* buffer, int bufferSize);
// codePage 0 or 1252 (ANSI), 20127, 28591 or 65001. The buffer is malloc'ed.
// S_OK; E_UNEXPECTED for a missing text (an empty buffer is still made) or an
// unknown code page (no buffer); E_OUTOFMEMORY.
long WideToAnsiAlloc(const wchar_t* text, char** output, unsigned codePage = 0);
