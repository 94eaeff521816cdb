// MS-DOS date-time stamps: the date word (years since 1980, month, day) in the
// high 16 bits and the time word (hour, minute, seconds / 2) in the low 16
// bits, from a file's last-write time in UTC.
#pragma once

#include <cstdint>
#include <ctime>

namespace zv::store {

// 0 for times outside 1980-2107, which the form cannot hold.
uint32_t DosDateTimeOf(time_t utcSeconds);
// The last-write stamp of a path; 0 when nothing is there.
uint32_t DosDateTimeOfPath(const char* path);

}  // namespace zv::store
