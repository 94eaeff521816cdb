// File sizes and the rollover age of the backup protocol.
#pragma once

#include <cstdint>
#include <ctime>
#include <string_view>

namespace zv::tab {

// Size in bytes of the file, 0 when it does not exist.
int64_t GetTableFileSize(std::string_view path);

// Age in days as the backup rollover counts it: the time since the last write
// read as a date from 1 January 1601, giving (Y - 1601) * 365 + (M - 1) * 30 + d
// (every month 30 days; a file written a moment ago has age 1). 0 when the
// file does not exist.
int64_t GetFileAgeDays(std::string_view path);

// The same reading of an age given as seconds and nanoseconds since the
// last write (negative ages read as 0).
int64_t FileAgeDaysFor(int64_t seconds, int64_t nanoseconds = 0);

}  // namespace zv::tab
