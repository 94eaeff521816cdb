// The cleaning of a queued message: a copy rebuilt part by part in the
// message's scratch folder in which every attachment found infected is
// replaced by a short text part, and the copy put in place of the queued
// message file by one rename once it is complete and on disk.
#pragma once

#include <string>
#include <vector>

#include "filters/antivirus/plugin_settings.h"

namespace zv::antivirus {

inline constexpr const char* kReplacementPartHeader =
    "Content-Type: text/plain;\r\n\tcharset=\"iso-8859-1\"\r\nContent-Transfer-Encoding: 7bit\r\n\r\n";

struct ScanOutcome {
  std::string agentName;  // the antivirus filter that found the last virus
  long exitCode = 0;      // the first nonzero exit code of the scans
  std::string virusName;  // the first name a scanner reported
};

// "<scratch folder>/<message file name>"; "" when the folder path is refused.
std::string CleanedCopyPath(const std::string& scratchDirectory, const std::string& messageFileName);

// The antivirus filters of `Processing Order` (other than MTAFILTER) whose
// `Status` is 1, in order.
std::vector<std::string> ListedAntivirusFilters();

// Writes the cleaned copy after ExtractAttachments wrote the part files.
// Returns the parts replaced (1, with no copy, for a whole message found
// infected in scan mode 2); 0 when the message cannot be read or the copy
// cannot be written whole.
int CleanMessage(const PluginSettings& settings, const std::string& filterName, const std::string& connector,
                 const std::string& messageFileName, ScanOutcome& outcome);

// Puts the cleaned copy in place of the queued message file. 1.
int UpdateMessageFile(const PluginSettings& settings, const std::string& filterName, const std::string& connector,
                      const std::string& messageFileName);

}  // namespace zv::antivirus
