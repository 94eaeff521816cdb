// The plug-in's report log "ZVAVGEN-Report-%y%m%d.log" in the Filters key's
// `Activity Log Directory`: opened by the first write, the day checked
// before each write so a text always lands in its own day's file, guarded by
// the named mutex "ZVAVDebugLog". Lines end with CR LF in the file. The log
// mode is `Activity Log Enabled` of the Filters key, read at every write:
// 1 file, 2 standard output, 3 debugger output.
#pragma once

#include <string>
#include <string_view>

namespace zv::antivirus {

inline constexpr const char* kReportLogMutex = "ZVAVDebugLog";

// Creates the log (nothing opened yet) with its folder; StopReportLog closes
// an open file with its end line.
void StartReportLog(const std::string& folder);
void StopReportLog();

// Today's file name.
std::string GetReportLogFileName();
void OpenReportLog();
void CloseReportLog();
// The time stamp, a tab and the text (which brings its own line end).
void WriteDebugLog(std::string_view text);

}  // namespace zv::antivirus
