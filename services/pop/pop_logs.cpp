// The POP3 debug, activity and W3C log writers.
#include "services/pop/pop_logs.h"

#include <strings.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "common/buffers.h"
#include "common/logging_hook.h"
#include "services/runtime/framework_output.h"
#include "services/runtime/log_clock.h"
#include "services/runtime/service_logs.h"
#include "services/pop/pop_session.h"
#include "services/pop/pop_context.h"

namespace zv::pop {

using namespace zv::runtime;
using namespace zv::svc;

namespace {

// Builds the POP3 service's debug, activity and W3C lines and hands them to one shared ServiceLogs
// object, created on first use from the names and callbacks set here. The debug and activity text
// writers read the current mode on every call, then route the line to the log it belongs to.
// Activity and W3C lines come from static tables that turn a session into columns. In pass-on mode
// a debug line goes to the activity log instead. ConfigurePOP3Logs has to supply the folders
// before file lines can land in them.
ServiceLogNames logNames() {
  ServiceLogNames names;
  names.DebugPattern = "POP-Debug-%y%m%d.log";
  // A callback rather than a value: the names are built once, but the mode is looked up each time
  // the callback runs.
  names.DebugMode = [] { return POP3Context().service.debugMode(); };
  names.DebugMutex = "POPSDebugLogFile";
  names.ActivityPattern = "POP-Activity-%y%m%d.log";
  names.ActivityMode = [] { return GetActivityLogEnabled(); };
  names.ActivityMutex = "POPSActivityLogFile";
  names.W3CSoftwareLine = "#Software: Zelvane POP Server Version 1.03";
  names.W3CVersionLine = "#Version: 1.03";
  names.W3CMode = [] { return GetW3CLoggingEnabled(); };
  names.W3CRolloverFrequency = [] { return GetW3CLoggingRolloverFrequency(); };
  names.W3CMutex = "POPSW3CLogFile";
  names.CreateFolders = false;
  return names;
}

// The debug log file's current name, as the provider library's callback is
// handed it.
char g_debugFileName[64] = "";

// Sessions may still write while the process ends, so the logs are never
// destroyed.
ServiceLogs& logs() {
  // The initializer of a local static runs once even if several threads log first at the same
  // moment, so no caller gets the object before its debug-opened callback is set.
  static ServiceLogs* instance = [] {
    auto* made = new ServiceLogs(logNames());
    // Keeps the name buffer in step with the open file. The buffer's address stays fixed, so a
    // library that was handed it in InstallLibraryLogging finds the new name there.
    made->setDebugOpened(
        [](const std::string& name) { SafeStrCopy(g_debugFileName, name.c_str(), sizeof g_debugFileName); });
    return made;
  }();
  return *instance;
}

const POP3Settings& settings() { return POP3Context().settings; }

// Each row holds a column name, its switch and its writer. ConfigurePOP3Logs makes the header from
// this same table that WriteW3CLine uses for the lines, so a column added here reaches both in the
// same place. The switches read the settings when called, which lets the table itself stay static.
const W3CFieldTable<POP3Session>& w3cFields() {
  static const W3CFieldTable<POP3Session> table = {
      {"date", [] { return settings().W3CDate != 0; },
       [](W3CLine& l, POP3Session&) { l.add(FormatLocalTime("%y-%m-%d", LogClockNow())); }},
      {"time", [] { return settings().W3CTime != 0; },
       [](W3CLine& l, POP3Session&) { l.add(FormatLocalTime("%H:%M:%S", LogClockNow())); }},
      {"c-ip", [] { return settings().W3CClientIP != 0; }, [](W3CLine& l, POP3Session& s) { l.add(s.ClientAddress); }},
      {"agent", [] { return settings().W3CAgent != 0; }, [](W3CLine& l, POP3Session& s) { l.add(s.AgentName); }},
      {"account", [] { return settings().W3CAccount != 0; }, [](W3CLine& l, POP3Session& s) { l.add(s.Postoffice); }},
      {"s-ip", [] { return settings().W3CServerIP != 0; }, [](W3CLine& l, POP3Session& s) { l.add(s.LocalAddress); }},
      {"s-port", [] { return settings().W3CServerPort != 0; },
       [](W3CLine& l, POP3Session& s) { l.addNumber(s.ServerPort); }},
      {"cs-method", [] { return settings().W3CMethod != 0; },
       [](W3CLine& l, POP3Session& s) { l.add(s.CommandName); }},
      {"cs-uristem", [] { return settings().W3CUriStem != 0; },
       [](W3CLine& l, POP3Session& s) { l.add(s.CommandLine); }},
      {"cs-uriquery", [] { return settings().W3CUriQuery != 0; },
       [](W3CLine& l, POP3Session& s) { l.add(s.ResponseText); }},
      {"s-computername", [] { return settings().W3CComputerName != 0; },
       [](W3CLine& l, POP3Session& s) { l.add(s.ComputerName); }},
      {"sc-bytes", [] { return settings().W3CBytesSent != 0; },
       [](W3CLine& l, POP3Session& s) { l.addNumber(s.BytesSent); }},
      {"cs-bytes", [] { return settings().W3CBytesReceived != 0; },
       [](W3CLine& l, POP3Session& s) { l.addNumber(s.BytesReceived); }},
      {"time-taken", [] { return settings().W3CTimeTaken != 0; },
       [](W3CLine& l, POP3Session& s) {
         // Time since the previous W3C line of the session, or since the session was set up for
         // the first one: with LastLogClock at 5000 and the clock at 5120 the column shows 120.
         l.addNumber(static_cast<uint32_t>(ProcessClockMilliseconds() - s.LastLogClock));
       }},
      {"cs-username", [] { return settings().W3CUserName != 0; },
       [](W3CLine& l, POP3Session& s) { l.add(s.AuthUser); }},
  };
  return table;
}

// The row order is the file format. The time stamp has no row because FormatActivityLine passes it
// separately; with it, these eight columns make a line of nine fields.
const ActivityColumnTable<const POP3Session>& activityColumns() {
  static const ActivityColumnTable<const POP3Session> table = {
      [](const POP3Session& s) { return std::string(s.AgentName); },
      [](const POP3Session& s) { return std::to_string(s.Socket); },
      [](const POP3Session& s) { return std::string(s.ClientAddress); },
      [](const POP3Session& s) { return std::string(s.CommandName); },
      [](const POP3Session& s) { return std::string(s.CommandLine); },
      [](const POP3Session& s) { return std::string(s.ResponseText); },
      [](const POP3Session& s) { return std::to_string(s.BytesSent); },
      [](const POP3Session& s) { return std::to_string(s.BytesReceived); },
  };
  return table;
}

// The longest activity line: longer ones are cut.
constexpr size_t kActivityLineLimit = 8191;
constexpr int kDebugFileFlags = ServiceLogs::OpenWhenClosed | ServiceLogs::ReopenOnNewName;
constexpr int kActivityFileFlags = ServiceLogs::OpenWhenClosed | ServiceLogs::RollOverAfter;

}  // namespace

// Called by configure() once the debug folder is known and again by openLogs(), so it has to stand
// being repeated. Each call passes on the folders and the W3C columns as the settings hold them at
// that moment.
void ConfigurePOP3Logs() {
  const POP3Settings& s = POP3Context().settings;
  logs().configure(s.DebugLogFileDirectory, s.ActivityLogDirectory, s.W3CLoggingDirectory,
                   W3CHeaderFields(w3cFields()));
}

void ReleasePOP3LogMutexes() { logs().release(); }

void OpenDebugLog() {
  // The lines of the configuration may have opened it already.
  logs().openUnlessOpen(logs().debug());
}

void CloseDebugLog() { logs().close(logs().debug()); }

void WriteDebugLog(const char* text) {
  if (!text) text = "";
  const uint32_t mode = POP3Context().service.debugMode();
  const std::string stamp = LogTimestampNow();
  // The bare text is passed on because the activity writer adds its own stamp: "x" arrives there
  // as stamp, tab, "# x".
  if (mode == LOG_MODE_PASS_ON) {
    WriteActivityLogText(text);
    return;
  }
  const std::string line = stamp + "\t" + text;
  logs().route(logs().debug(), mode, line, kDebugFileFlags, line, text);
}

// The four listed modes take the ordinary path, so the line is written once and with its stamp.
// Any other mode value, off included, goes to the debug log directly as bare text.
void WriteDebugLogAlways(const char* text) {
  const uint32_t mode = POP3Context().service.debugMode();
  if (mode == LOG_MODE_FILE || mode == LOG_MODE_CONSOLE || mode == LOG_MODE_DEBUGGER || mode == LOG_MODE_PASS_ON) {
    WriteDebugLog(text);
    return;
  }
  logs().debug().writeEvenWhenOff(text ? text : "");
}

void LibraryLogCallback(intptr_t, intptr_t debugLogFile, intptr_t, int level, const char* text) {
  // With DebugLoggingLevel 2, levels 0 to 2 pass and 3 is dropped. The cast makes a negative level
  // huge, so -1 becomes 4294967295 and is dropped as well.
  if (static_cast<uint32_t>(level) > POP3Context().settings.DebugLoggingLevel) return;
  if (!text) text = "";
  const uint32_t mode = POP3Context().service.debugMode();
  // The library names the file it writes to; without one there is none.
  if (mode == LOG_MODE_FILE && !debugLogFile) return;
  const std::string stamp = LogTimestampNow();
  logs().route(logs().debug(), mode, stamp + "\t" + text, kDebugFileFlags, stamp + " " + text, text);
}

// The library gets three opaque values: the file name buffer and, twice, the address of the debug
// log. LibraryLogCallback only tests the second for zero and ignores the other two. Both addresses
// stay valid for the whole process, since the buffer is static and the logs are never destroyed.
void InstallLibraryLogging(void* library) {
  if (!library) return;
  DailyLogFile& debug = logs().debug();
  ForwardSetLoggingFunction(library, reinterpret_cast<intptr_t>(g_debugFileName), LibraryLogCallback,
                            reinterpret_cast<intptr_t>(&debug), reinterpret_cast<intptr_t>(&debug));
}

void OpenActivityLogFile() { logs().open(logs().activity()); }

void CloseActivityLogFile() { logs().close(logs().activity()); }

// The session must not be null. The cut happens before callers add the line end, so a line of 9000
// characters becomes 8191 plus its newline and still ends properly.
std::string FormatActivityLine(const POP3Session* s) {
  std::string line = ActivityLineOf(LogTimestampNow(), activityColumns(), *s);
  if (line.size() > kActivityLineLimit) line.resize(kActivityLineLimit);
  return line;
}

// Appends to the activity file without looking at the mode; RouteActivityLine is the variant that
// chooses the destination by mode.
void WriteActivityLine(POP3Session* session) {
  logs().append(logs().activity(), FormatActivityLine(session) + "\n", kActivityFileFlags);
}

// The "#" stands where a session line has its agent name, which keeps free text apart from session
// records. A null text still gives a complete line with its line end.
std::string FormatActivityComment(const char* text) {
  return LogTimestampNow() + "\t# " + (text ? text : "") + "\n";
}

namespace {

// The activity log's mode when it takes lines at all, so that nothing is
// formatted for a log that is off.
bool activityLogTakesLines(uint32_t mode) {
  return mode == LOG_MODE_FILE || mode == LOG_MODE_CONSOLE || mode == LOG_MODE_DEBUGGER;
}

}  // namespace

void WriteActivityLogText(const char* text) {
  // One read serves both the check and the routing, so a mode that changes in between cannot send
  // the line down an unchecked path.
  const uint32_t mode = GetActivityLogEnabled();
  if (!activityLogTakesLines(mode)) return;
  const std::string line = FormatActivityComment(text);
  logs().route(logs().activity(), mode, line, kActivityFileFlags, line, line);
}

void RouteActivityLine(POP3Session* session) {
  const uint32_t mode = GetActivityLogEnabled();
  if (!activityLogTakesLines(mode)) return;
  const std::string line = FormatActivityLine(session) + "\n";
  logs().route(logs().activity(), mode, line, kActivityFileFlags, line, line);
}

void OpenW3CLog() { logs().open(logs().w3c()); }

void CloseW3CLog() { logs().close(logs().w3c()); }

void WriteW3CLine(POP3Session* session) {
  // The line must be built before the clock is reset below, because the time-taken column reads
  // LastLogClock; the other way round it would show about 0.
  const std::string line = W3CLineOf(w3cFields(), *session);
  session->LastLogClock = ProcessClockMilliseconds();
  // The view need not end in a null character, so it is copied into a string before WriteDebugLog
  // takes it as a C string.
  logs().writeW3C(line, [](std::string_view text) { WriteDebugLog(std::string(text).c_str()); },
                  ServiceLogs::OpenWhenClosed);
}

}  // namespace zv::pop
