// GUID-based names of new message and contact files.
#pragma once

#include <span>

#include "common/result_codes.h"

// 36 characters and a zero into output (37 bytes); returns 0 (S_OK), or
// HResultFromWin32(122) with an empty output when output is smaller.
int NewMessageFileName(std::span<char> output);
int NewContactFileName(std::span<char> output);
