// The IMAP logs: their names and the fields of their lines.
#include "services/imap/imap_logs.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "services/runtime/framework_output.h"
#include "services/runtime/log_clock.h"
#include "services/runtime/service_logs.h"
#include "services/imap/connection_thread.h"
#include "services/imap/imap_context.h"
#include "services/imap/imap_settings.h"
#include "services/imap/session_context.h"

using namespace zv::runtime;

namespace zv::imap {

namespace {

ServiceLogNames logNames() {
  ServiceLogNames names;
  names.DebugPattern = "IMAP-Debug-%y%m%d.log";
  names.DebugMode = [] { return IMAPContext().service.debugMode(); };
  names.DebugMutex = "IMAPCDebugLog";
  names.ActivityPattern = "IMAP-Activity-%y%m%d.log";
  names.ActivityMode = [] { return GetActivityLogEnabled(); };
  names.ActivityMutex = "IMAPCActivityLog";
  names.W3CSoftwareLine = "#Software: Zelvane IMAP Server";
  names.W3CVersionLine = "#Version: 1.2";
  names.W3CMode = [] { return GetW3CLoggingEnabled(); };
  names.W3CRolloverFrequency = [] { return GetW3CLoggingRolloverFrequency(); };
  names.W3CMutex = "IMAPCW3CLog";
  return names;
}

// Sessions may still write while the process ends, so the logs are never
// destroyed.
ServiceLogs& logs() {
  static ServiceLogs* instance = [] {
    auto* made = new ServiceLogs(logNames());
    made->debug().setRollOverOutsideFileMode(true);
    made->debug().setPassOn([](std::string_view text) { WriteActivityLogText(std::string(text).c_str()); });
    return made;
  }();
  return *instance;
}

const IMAPSettings& settings() { return IMAPOptions(); }

const W3CFieldTable<Session>& w3cFields() {
  static const W3CFieldTable<Session> table = {
      {"date", [] { return settings().W3C.Date != 0; },
       [](W3CLine& l, Session&) { l.add(FormatLocalTime("%y-%m-%d", LogClockNow())); }},
      {"time", [] { return settings().W3C.Time != 0; },
       [](W3CLine& l, Session&) { l.add(FormatLocalTime("%H:%M:%S", LogClockNow())); }},
      {"c-ip", [] { return settings().W3C.ClientIP != 0; },
       [](W3CLine& l, Session& s) { l.add(s.connection.ClientAddress); }},
      {"agent", [] { return settings().W3C.Agent != 0; }, [](W3CLine& l, Session& s) { l.add(s.connection.AgentName); }},
      {"account", [] { return settings().W3C.Account != 0; },
       [](W3CLine& l, Session& s) { l.add(s.login.Postoffice); }},
      {"cs-username", [] { return true; }, [](W3CLine& l, Session& s) { l.add(s.login.Credentials.Mailbox); }},
      {"s-ip", [] { return settings().W3C.ServerIP != 0; },
       [](W3CLine& l, Session& s) { l.add(s.connection.LocalAddress); }},
      {"s-port", [] { return settings().W3C.ServerPort != 0; },
       [](W3CLine& l, Session& s) { l.addNumber(s.connection.LocalPort); }},
      {"cs-method", [] { return settings().W3C.Method != 0; },
       [](W3CLine& l, Session& s) { l.add(s.command.CommandName); }},
      // The arguments go into the first line of a command only.
      {"cs-uristem", [] { return settings().W3C.UriStem != 0; },
       [](W3CLine& l, Session& s) {
         l.add(s.command.W3CLineWritten ? "-" : s.command.CommandArguments);
         s.command.W3CLineWritten = 1;
       }},
      {"cs-uriquery", [] { return settings().W3C.UriQuery != 0; },
       [](W3CLine& l, Session& s) { l.add(s.command.ResponseText); }},
      {"s-computername", [] { return settings().W3C.ComputerName != 0; },
       [](W3CLine& l, Session& s) { l.add(s.connection.ComputerName); }},
      {"sc-bytes", [] { return settings().W3C.BytesSent != 0; },
       [](W3CLine& l, Session& s) { l.addNumber(s.connection.BytesSent); }},
      {"cs-bytes", [] { return settings().W3C.BytesReceived != 0; },
       [](W3CLine& l, Session& s) { l.addNumber(s.connection.BytesReceived); }},
      {"time-taken", [] { return settings().W3C.TimeTaken != 0; },
       [](W3CLine& l, Session& s) {
         l.addNumber(static_cast<uint32_t>(ProcessClockMilliseconds() - s.command.CommandStartClock));
       }},
  };
  return table;
}

const ActivityColumnTable<Session>& activityColumns() {
  static const ActivityColumnTable<Session> table = {
      [](Session& s) { return std::string(s.connection.AgentName); },
      [](Session& s) { return std::string(s.command.CurrentMessageFile); },
      [](Session& s) { return std::to_string(s.connection.Socket); },
      [](Session& s) { return std::string(s.connection.ClientAddress); },
      [](Session& s) { return std::string(s.command.CommandName); },
      // The arguments go into the first line of a command only.
      [](Session& s) { return std::string(s.command.ActivityLineWritten ? "-" : s.command.CommandArguments); },
      [](Session& s) { return std::string(s.command.ResponseText); },
      [](Session& s) { return std::to_string(s.connection.BytesSent); },
      [](Session& s) { return std::to_string(s.connection.BytesReceived); },
  };
  return table;
}

// The process's resident size in bytes (the working set).
long workingSetBytes() {
  long pages = 0;
  long resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * ::sysconf(_SC_PAGESIZE);
}

void cutAtCarriageReturn(char* text) {
  if (char* cr = std::strchr(text, '\r')) *cr = '\0';
}

constexpr size_t kDebuggerLineLimit = 4096;

}  // namespace

void CreateIMAPLogMutexes() { logs(); }

void OpenIMAPLogs() {
  const IMAPSettings& s = IMAPOptions();
  ServiceLogs& l = logs();
  l.configure(s.DebugLogFileDirectory, s.ActivityLogDirectory, s.W3CLoggingDirectory, W3CHeaderFields(w3cFields()));
  l.open(l.activity());
  l.open(l.w3c());
  l.open(l.debug());
}

void CloseIMAPLogs() {
  ServiceLogs& l = logs();
  l.close(l.activity());
  l.close(l.w3c());
  l.close(l.debug());
}

void WriteDebugLog(const char* text) { logs().debug().write(text ? text : ""); }

void WriteDebugLogAlways(const char* text) { logs().debug().writeEvenWhenOff(text ? text : ""); }

void WriteDebugLogFormat(const char* format, ...) {
  const uint32_t mode = logs().debug().mode();
  // The modes the debug log writes in; otherwise there is nothing to format.
  if (mode != LOG_MODE_FILE && mode != LOG_MODE_CONSOLE && mode != LOG_MODE_DEBUGGER && mode != LOG_MODE_PASS_ON) return;
  va_list args;
  va_start(args, format);
  va_list measure;
  va_copy(measure, args);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (length >= 0) {
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<size_t>(length));
    WriteDebugLog(text.c_str());
  }
  va_end(args);
}

int WriteDebugLogLevel(int level, const char* text) {
  if (static_cast<int64_t>(IMAPOptions().DebugLogLevel) >= level) WriteDebugLog(text);
  return 1;
}

void WriteActivityLogText(const char* text) { logs().activity().write(text ? text : ""); }

void TrimLogTexts(Session& session) {
  cutAtCarriageReturn(session.command.CommandArguments);
  if (!session.command.ResponseText[0]) return;
  if (IMAPOptions().ActivityLoggingLevel < 5) {
    cutAtCarriageReturn(session.command.ResponseText);
    return;
  }
  const size_t length = std::strlen(session.command.ResponseText);
  if (session.command.ResponseText[length - 1] == '\n') session.command.ResponseText[length >= 2 ? length - 2 : 0] = '\0';
}

int WriteActivityLine(Session& session) {
  ServiceLogs& l = logs();
  const uint32_t mode = l.activity().mode();
  // Only these modes take a line: when the log is off, nothing is formatted.
  if (mode != LOG_MODE_FILE && mode != LOG_MODE_CONSOLE && mode != LOG_MODE_DEBUGGER) return 1;
  const std::string line = ActivityLineOf(LogTimestampNow(), activityColumns(), session);
  std::string fileLine = line;
  if (IMAPOptions().ResourceProfiling == 1) {
    fileLine += '\t' + std::to_string(workingSetBytes()) + '\t' + std::to_string(session.selection.FolderIndex.ProfileCounter) +
                '\t' + std::to_string(IMAPSessions().count());
  }
  fileLine += '\n';
  const std::string debuggerLine = line.substr(0, kDebuggerLineLimit);
  if (!l.route(l.activity(), mode, fileLine, ServiceLogs::RequireOpen | ServiceLogs::RollOverAfter,
               line + "\n", debuggerLine))
    return 1;
  session.command.ActivityLineWritten = 1;
  return 1;
}

void WriteW3CLine(Session& session) {
  const uint32_t mode = logs().w3c().mode();
  if (mode != LOG_MODE_FILE && mode != LOG_MODE_CONSOLE && mode != LOG_MODE_DEBUGGER) {
    session.command.TimeTaken = 0;
    session.command.CommandStartClock = ProcessClockMilliseconds();
    return;
  }
  const std::string line = W3CLineOf(w3cFields(), session);
  session.command.TimeTaken = 0;
  session.command.CommandStartClock = ProcessClockMilliseconds();
  logs().writeW3C(line, [](std::string_view text) { WriteDebugLog(std::string(text).c_str()); },
                  ServiceLogs::KeepWhenReleased);
}

int StartCommandTiming(Session& session) {
  const IMAPSettings& s = IMAPOptions();
  if (s.W3CLogMode == 1 || s.ActivityLogMode == 1) {
    session.command.TimeTaken = 0;
    session.command.CommandStartClock = ProcessClockMilliseconds();
  }
  return 1;
}

int FinishCommand(Session& session) {
  const IMAPSettings& s = IMAPOptions();
  if (s.W3CLogMode == 1 || s.ActivityLogMode == 1) TrimLogTexts(session);
  if (s.ActivityLogMode == 1) WriteActivityLine(session);
  if (s.W3CLogMode == 1) WriteW3CLine(session);
  session.connection.BytesSent = 0;
  session.connection.BytesReceived = 0;
  return 1;
}

int WriteCommandLogs(Session& session) {
  const IMAPSettings& s = IMAPOptions();
  if (s.W3CLogMode == 0 || s.ActivityLogMode == 0) TrimLogTexts(session);
  if (s.ActivityLogMode == 0) WriteActivityLine(session);
  if (s.W3CLogMode == 0) WriteW3CLine(session);
  return 1;
}

}  // namespace zv::imap
