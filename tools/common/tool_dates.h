// The date and time forms the tools write, in the United States forms of
// the system the tools came from: the general date "12/17/2024 1:50:07 PM"
// (short date, then the time), the long date "Tuesday, December 17, 2024"
// and the long time "1:50:07 PM". Local time.
#pragma once

#include <ctime>
#include <string>

namespace zv::tools {

std::string generalDate(time_t when);
std::string longDate(time_t when);
std::string longTime(time_t when);
// The same for now.
std::string generalDateNow();
std::string longDateNow();
std::string longTimeNow();

}  // namespace zv::tools
