// The filter list's own events: information events numbered 0x40000001
// under the sources "ZV-PR-FILTER" (adds) and "ZV-PR-FILTER-X" (deletes).
// The first string names the source and the thread's last error; the
// message ends with a line feed.
#pragma once

#include <string>

namespace zv::mftd {

inline constexpr char kFilterSource[] = "ZV-PR-FILTER";
inline constexpr char kFilterDeleteSource[] = "ZV-PR-FILTER-X";

void ReportFilterEvent(const char* source, const std::string& message);

}  // namespace zv::mftd
