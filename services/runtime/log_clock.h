// The clock of the log files: file names and time stamps come from it, so a
// test can move "now" across midnight. Local time throughout.
#pragma once

#include <ctime>
#include <string>

namespace zv::runtime {

using LogClockFunction = time_t (*)();

// Null puts back the system clock.
void SetLogClock(LogClockFunction clock);
time_t LogClockNow();

// "MM/DD/YY HH:MM:SS", the time stamp of banner and log lines.
std::string FormatLogTimestamp(time_t when);
std::string LogTimestampNow();
// strftime of a pattern with the local time.
std::string FormatLocalTime(const char* pattern, time_t when);

}  // namespace zv::runtime
