// The scanner run and its verdict.
#include "filters/antivirus/scanner_run.h"

#include <cstdio>
#include <optional>
#include <vector>

#include "common/ascii.h"
#include "common/event_report.h"
#include "common/program_run.h"
#include "common/search.h"
#include "common/settings/tables/content_filter.h"
#include "common/settings/tables/content_filters.h"
#include "common/tokens.h"
#include "filters/antivirus/command_line.h"
#include "filters/antivirus/report_sink.h"
#include "filters/antivirus/scratch_folder.h"
#include "platform/paths.h"

namespace zv::antivirus {

namespace {

// Scans one part file with an external command-line program and turns the result into 1 for
// infected or 0 for clean. RunScanner drives it: it locates the part file, reads the filter's
// settings afresh, builds the argument list, runs the program, then judges by exit code or by
// whether the part file is still there. An overlong setting, a failed start or a timeout ends in 0
// after a report line. Scratch directory, exit code and virus name are reference parameters, so a
// caller can carry them from one part to the next.
constexpr size_t kAgentWidth = 511;
constexpr size_t kParametersWidth = 255;
constexpr size_t kMaskWidth = 511;
constexpr size_t kMarkerWidth = 255;
constexpr size_t kExitCodesWidth = 255;
constexpr size_t kCommandLineWidth = 1023;
constexpr size_t kRegistryStringWidth = 1023;

namespace filterKey = zv::settings::content_filter;

// A text as stored, whole: its width is checked here.
std::string readString(const zv::settings::Setting& setting, const std::string& agentName) {
  // A setting without a value reads as empty. For the exit code list that matters:
  // VerdictByExitCode counts every code as infected when the list is empty.
  return zv::settings::rawText(setting, agentName).value_or("");
}

// The four characters \r\n of a mask marker stand for CR LF.
std::string unescapeLineEnd(std::string text) {
  // The search resumes two characters on, just behind the CR LF put in. In A\r\nB, with the escape
  // spelled out, the match at 1 turns six characters into four and the next search starts at 3, on
  // the B.
  for (size_t at = text.find("\\r\\n"); at != std::string::npos; at = text.find("\\r\\n", at + 2))
    text.replace(at, 4, "\r\n");
  return text;
}

void refuse(const std::string& agentName, const char* setting, size_t width) {
  char text[640];
  snprintf(text, sizeof text,
           "Error scanning attachment - %s of filter %.256s is longer than %zu characters; the attachment was not "
           "scanned\n",
           setting, agentName.c_str(), width);
  WriteReportText(text);
}

// The settings of one call. The markers stay empty unless parseResultStatus is 1, the one value
// that also makes RunScanner capture output.
struct ScannerSettings {
  std::string agent;
  std::string parameters;
  uint32_t parseResultStatus = 0;
  std::string startMarker;
  std::string endMarker;
  uint32_t exitCodeEnabled = 0;
  std::string exitCodes;
  uint32_t inclusive = 0;
  uint32_t timeoutMs = 0;
};

// False, with the report line written, when a setting is wider than the
// scanner run allows.
bool readSettings(const std::string& agentName, ScannerSettings& settings) {
  struct Width {
    const zv::settings::Setting& setting;
    std::string* value;
    size_t width;
  };
  std::string mask;
  const Width strings[] = {
      {filterKey::AntivirusAgent, &settings.agent, kAgentWidth},
      {filterKey::AntivirusParameters, &settings.parameters, kParametersWidth},
      {filterKey::ParseResultMask, &mask, kMaskWidth},
      {filterKey::ExitCodes, &settings.exitCodes, kExitCodesWidth},
  };
  // The parse mask is measured even when output parsing is off, so an overlong one stops the scan
  // either way. After a false return settings is only partly filled.
  for (const Width& item : strings) {
    *item.value = readString(item.setting, agentName);
    if (item.value->size() > std::min(item.width, kRegistryStringWidth)) {
      refuse(agentName, std::string(item.setting.name).c_str(), item.width);
      return false;
    }
  }
  settings.parseResultStatus = zv::settings::readNumber(filterKey::ParseResultStatus, agentName);
  settings.exitCodeEnabled = zv::settings::readNumber(filterKey::ExitCodeEnabled, agentName);
  settings.inclusive = zv::settings::readNumber(filterKey::ExitCodesErrorInclusive, agentName);
  settings.timeoutMs = zv::settings::readNumber(zv::settings::content_filters::ProcessTimeout);
  if (settings.parseResultStatus == 1) {
    char marker[kMaskWidth + 1];
    marker[0] = '\0';
    GetToken(mask.c_str(), "||", 1, marker);
    settings.startMarker = marker;
    // Emptied again so that the start marker cannot pass for the end marker should GetToken write
    // nothing for the second token.
    marker[0] = '\0';
    GetToken(mask.c_str(), "||", 2, marker);
    settings.endMarker = marker;
    // Measured as stored, before unescaping: a spelled-out line end counts as four characters here
    // and shrinks to two below.
    if (settings.startMarker.size() > kMarkerWidth || settings.endMarker.size() > kMarkerWidth) {
      refuse(agentName, std::string(filterKey::ParseResultMask.name).c_str(), kMarkerWidth);
      return false;
    }
    settings.startMarker = unescapeLineEnd(settings.startMarker);
    settings.endMarker = unescapeLineEnd(settings.endMarker);
  }
  return true;
}

// What an administrator must be told of a scanner that cannot start: an
// error event, and the same on the plug-in's standard output.
void ReportScannerStartFailure(const std::string& agentName, const ScannerSettings& settings, const char* reason) {
  std::string text = "The virus scanner of filter " + agentName + " could not be started; the attachment was not "
                     "scanned and counts as clean. ";
  // The search is case-sensitive. An empty agent is mentioned only when [AGENT] is present, since
  // that marker is where the agent's path enters the command.
  if (settings.parameters.find("[AGENT]") == std::string::npos)
    text += "Antivirus Parameters holds no [AGENT], so the first word of \"" + settings.parameters +
            "\" is taken as the program. ";
  else if (settings.agent.empty())
    text += "Antivirus Agent is empty. ";
  text += reason;
  ReportEventLog(EVENTLOG_ERROR_TYPE_CODE, "ZVAVGEN", nullptr, ZV_EVENT_GENERAL, text.c_str());
  std::fputs(text.c_str(), stdout);
  std::fflush(stdout);
}

}  // namespace

std::string FiltersKey() { return std::string(zv::settings::content_filters::kKey); }

std::string AgentKey(const std::string& agentName) { return zv::settings::keyOf(filterKey::Status, agentName); }

// Wrapping both sides in the separator lets only whole entries match: with a blank, code 1 is
// sought as " 1 ", which " 0 1 " holds and " 0 10 " does not.
int IsCodeInList(std::string_view list, std::string_view code, std::string_view separator) {
  std::string haystack = std::string(separator) + std::string(list) + std::string(separator);
  std::string needle = std::string(separator) + std::string(code) + std::string(separator);
  return haystack.find(needle) != std::string::npos ? 1 : 0;
}

int VerdictByExitCode(std::string_view exitCodes, bool inclusive, long exitCode) {
  if (exitCodes.empty()) return 1;
  // This case ignores inclusive. The length is tested first because the comparison covers three
  // characters, which a shorter list does not have.
  if (exitCodes.size() == 3 && zv::ascii::equalNoCase(exitCodes.data(), "any", 3)) return exitCode != 0 ? 1 : 0;
  bool listed = IsCodeInList(exitCodes, std::to_string(exitCode), " ") == 1;
  // Infected when the two agree. With the list "0 1" and inclusive false, code 2 gives false ==
  // false, so 1, and code 1 gives true == false, so 0. With inclusive true both results turn
  // round.
  return listed == inclusive ? 1 : 0;
}

int RunScanner(std::string& scratchDirectory, const std::string& agentName, const std::string& messageFileName,
               int partNumber, long& exitCode, std::string& virusName) {
  if (scratchDirectory.empty()) scratchDirectory = readString(filterKey::AntivirusScratchDirectory, agentName);
  const std::string partFile = PartFilePath(scratchDirectory, messageFileName, partNumber);
  if (partFile.empty()) return 0;
  const std::string partPath = zv::path::resolve(partFile);
  // Absence has to be settled before the run: the last test of this function takes a file that is
  // gone as removed by the scanner, so a part missing from the start would count as infected.
  zv::path::DirEntry entry;
  // Nothing to scan: a part that was never written, or an empty one.
  if (!zv::path::stat(partPath, entry) || (!entry.isDirectory && entry.size == 0)) return 0;

  ScannerSettings settings;
  if (!readSettings(agentName, settings)) return 0;
  const std::vector<std::string> command = BuildScannerCommand(settings.parameters, settings.agent, partPath);
  const std::string commandText = CommandLineText(command);
  // Measured on the quoted text, so added quotes count too. The limit also lets the messages below
  // hold the whole command line in their 1400 characters.
  if (commandText.size() > kCommandLineWidth) {
    refuse(agentName, "The scanner's command line", kCommandLineWidth);
    return 0;
  }

  const bool capture = settings.parseResultStatus == 1;
  using zv::programs::ProcessOutcome;
  ProcessOutcome outcome =
      zv::programs::RunSettingProgram(filterKey::AntivirusAgent.name, command, capture, settings.timeoutMs, kOutputLimit);
  char text[1400];
  if (outcome.kind == ProcessOutcome::Kind::StartFailed) {
    if (outcome.startError == 2 || outcome.startError == 3)
      snprintf(text, sizeof text, "Could not find path to antivirus executable (%u): (%s)\n", outcome.startError,
               commandText.c_str());
    else
      snprintf(text, sizeof text, "Failed to execute antivirus program:%u (%s)\n", outcome.startError,
               commandText.c_str());
    WriteReportText(text);
    // The part counts as clean, as for a scanner that finds nothing: that
    // must not pass unseen, whatever the report log's mode.
    ReportScannerStartFailure(agentName, settings, text);
    return 0;
  }
  if (outcome.kind == ProcessOutcome::Kind::TimedOut) {
    if (outcome.killError == 0)
      snprintf(text, sizeof text,
               "Error scanning attachment - Command Line Scanner Process (%s) took too long and was terminated\n",
               commandText.c_str());
    else
      snprintf(text, sizeof text,
               "Error scanning attachment - Command Line Scanner Process (%s) took too long and needed to be "
               "terminated, but failed with error %d\n",
               commandText.c_str(), outcome.killError);
    WriteReportText(text);
    return 0;
  }

  // Keeps the first nonzero code over several parts: 0, 2, 1 leaves 2. The verdict below goes by
  // this part's own code instead.
  if (exitCode == 0) exitCode = outcome.exitCode;
  // The name is information for the caller and does not make the part infected. Once one is set,
  // later output is neither printed nor searched.
  if (capture && virusName.empty()) {
    // The output is read as text, up to its first NUL.
    std::string result(outcome.output.c_str());
    printf("Result=%s\n", result.c_str());
    if (!result.empty()) {
      char name[kVirusNameLimit + 1];
      if (ExtractBetweenBounded(result.c_str(), settings.startMarker.c_str(), settings.endMarker.c_str(), name,
                                sizeof name))
        virusName = name;
    }
  }

  if (settings.exitCodeEnabled != 0) {
    printf("Returned %d\n", outcome.exitCode);
    fflush(stdout);
    return VerdictByExitCode(settings.exitCodes, settings.inclusive != 0, outcome.exitCode);
  }
  fflush(stdout);
  return zv::path::exists(partPath) ? 0 : 1;
}

}  // namespace zv::antivirus
