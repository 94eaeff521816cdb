// W3C extended log files.
#include "services/runtime/w3c_log.h"

#include "services/runtime/framework_output.h"
#include "services/runtime/log_clock.h"

namespace zv::runtime {

// Values 1 to 3 name a file by day, week or month, and 4 and 5 share one fixed name. Zero and
// unknown values give the hourly name.
const char* W3CNamePattern(uint32_t rolloverFrequency) {
  switch (rolloverFrequency) {
    case 1:
      return "ex%y%m%d.log";
    case 2:
      return "ex%y%m%W.log";
    case 3:
      return "ex%y%m.log";
    case 4:
    case 5:
      return "extend#.log";
    default:
      return "ex%y%m%d%H.log";
  }
}

// With date, time and c-ip enabled the result is "date time c-ip"; disabled fields leave no gap.
std::string W3CFieldList(const std::vector<W3CField>& fields) {
  std::string list;
  for (const W3CField& f : fields) {
    if (!f.Enabled) continue;
    if (f.Identifier != "date") list += ' ';
    list += f.Identifier;
  }
  return list;
}

// Blanks separate the fields, so one inside a value would shift the columns after it. A value of
// 600 bytes keeps its first 512, and "a b" becomes "a+b".
std::string W3CText(std::string_view value) {
  std::string out(value.substr(0, 512));
  for (char& c : out) {
    if (c == ' ') c = '+';
  }
  return out;
}

W3CLogFile::W3CLogFile(std::string softwareLine, std::string versionLine, LogModeGetter mode,
                       LogModeGetter rolloverFrequency, std::string mutexName)
    : DailyLogFile("", std::move(mode), std::move(mutexName)),
      softwareLine_(std::move(softwareLine)),
      versionLine_(std::move(versionLine)),
      rolloverFrequency_(std::move(rolloverFrequency)) {}

std::string W3CLogFile::formName() const {
  // Read at every call, so a changed setting shows in the next name formed; without a getter the
  // name is hourly.
  const uint32_t frequency = rolloverFrequency_ ? rolloverFrequency_() : 0;
  return FormatLocalTime(W3CNamePattern(frequency), LogClockNow());
}

void W3CLogFile::writeOpenBanner() {
  // Counted from the same fields_ the header lists, so the two agree until setFields is called
  // again.
  enabledFieldCount_ = 0;
  for (const W3CField& f : fields_) enabledFieldCount_ += f.Enabled ? 1 : 0;
  writeRaw(softwareLine_ + "\n" + versionLine_ + "\n#Date: " + LogTimestampNow() + "\n#Fields: " +
           W3CFieldList(fields_) + "\n");
}

bool W3CLogFile::writeLine(std::string_view line, const std::function<void(std::string_view)>& debugWriter) {
  // Read once, so the check and the switch act on the same mode even if the setting changes
  // meanwhile.
  const uint32_t m = mode();
  if (m != LOG_MODE_FILE && m != LOG_MODE_CONSOLE && m != LOG_MODE_DEBUGGER) return true;  // off: no lock
  LogLock guard(*this);
  if (!guard.held()) return false;
  const std::string text = std::string(line) + "\n";
  switch (m) {
    case LOG_MODE_FILE:
      writeRaw(text);
      // Comes after the write, so the line goes to the file that was open when it arrived.
      rollOver();
      break;
    case LOG_MODE_CONSOLE:
      if (debugWriter) debugWriter(text);
      break;
    case LOG_MODE_DEBUGGER:
      OutputDebugString(text.c_str());
      break;
    default:
      break;
  }
  return true;
}

void W3CLine::separator() {
  // A flag rather than a test for an empty line_: an empty first value still counts as a field, so
  // "" then "x" gives " x".
  if (!first_) line_ += ' ';
  first_ = false;
}

void W3CLine::add(std::string_view text) {
  separator();
  line_ += W3CText(text);
}

void W3CLine::addNumber(long long value) {
  separator();
  // Digits and a sign hold no blanks, so W3CText is not needed.
  line_ += std::to_string(value);
}

}  // namespace zv::runtime
