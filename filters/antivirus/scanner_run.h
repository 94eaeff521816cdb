// One scan of one part file with the administrator's command-line scanner,
// and the verdict: by the scanner's exit code, or by whether the scanner
// removed the file. The scanner's settings are read from the scanning
// filter's key on every call, so a change applies to the next part.
#pragma once

#include <string>
#include <string_view>

namespace zv::antivirus {

// The key that holds every filter's key and `Process Timeout`.
std::string FiltersKey();
// The scanning filter's own key.
std::string AgentKey(const std::string& agentName);

// The exit code a scanner gets when it is killed for taking too long.
constexpr int kTimedOutExitCode = 69;
constexpr size_t kOutputLimit = 4095;
constexpr size_t kVirusNameLimit = 1023;

// 1 when separator + code + separator stands in separator + list + separator.
int IsCodeInList(std::string_view list, std::string_view code, std::string_view separator);
// The verdict of `Exit Codes` and `Exit Codes Error Inclusive` on an exit
// code: empty list infected, "any" any nonzero code, else listed codes are
// infected (inclusive) or clean.
int VerdictByExitCode(std::string_view exitCodes, bool inclusive, long exitCode);

// Scans "<scratch directory>/<message file name>/<n>.ATT". An empty scratch
// directory is filled from the filter's `Antivirus Scratch Directory`.
// exitCode takes the scanner's exit code while it is still 0, virusName the
// name from the output while it is still empty. 1 infected, else 0: a
// missing or empty part file, a scanner that cannot start or runs out of
// time, and a setting longer than its width are clean (each but the first
// two with a report line).
int RunScanner(std::string& scratchDirectory, const std::string& agentName, const std::string& messageFileName,
               int partNumber, long& exitCode, std::string& virusName);

}  // namespace zv::antivirus
