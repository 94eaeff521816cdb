// Dates, log time stamps, the time-zone offset and the computer's name.
#pragma once

#include <cstdint>
#include <span>

// At most 199 characters, cut to fit output; always 1.
int GetLocalComputerName(std::span<char> output);
char* GetRFC822Date();  // heap text, freed with free
int GetTimeZoneOffset();
// "MM/DD/YY hh:mm:ss" (18 bytes); empty when output is smaller.
void GetLogTimestamp(std::span<char> output);
int64_t GetUnixTime();
int64_t GetTimeSeconds();
