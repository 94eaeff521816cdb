// The IMAP debug, activity and W3C log writers.
#include "services/imap/imap_logs.h"

#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "services/framework/daily_log.h"
#include "services/framework/framework_output.h"
#include "services/framework/log_clock.h"
#include "services/framework/w3c_log.h"
#include "services/imap/imap_settings.h"
#include "services/imap/session_context.h"
#include "services/imap/connection_thread.h"

namespace {

struct IMAPLogs {
  DailyLogFile debug{"IMAP-Debug-%y%m%d.log", [] { return GetDebugEnabled(); }, "IMAPCDebugLog"};
  DailyLogFile activity{"IMAP-Activity-%y%m%d.log", [] { return GetActivityLogEnabled(); }, "IMAPCActivityLog"};
  W3CLogFile w3c{"#Software: Zelvane IMAP Server", "#Version: 1.2", [] { return GetW3CLoggingEnabled(); },
                 [] { return GetW3CLoggingRolloverFrequency(); }, "IMAPCW3CLog"};

  IMAPLogs() {
    debug.setRollOverOutsideFileMode(true);
    debug.setPassOn([](std::string_view text) { WriteActivityLogText(std::string(text).c_str()); });
  }
};

// Sessions may still write while the process ends, so the logs are never
// destroyed.
IMAPLogs& logs() {
  static IMAPLogs* instance = new IMAPLogs;
  return *instance;
}

std::vector<W3CField> w3cFields(const IMAPSettings& s) {
  return {
      {"date", s.W3CDate != 0},          {"time", s.W3CTime != 0},
      {"c-ip", s.W3CClientIP != 0},      {"agent", s.W3CAgent != 0},
      {"account", s.W3CAccount != 0},    {"cs-username", true},
      {"s-ip", s.W3CServerIP != 0},      {"s-port", s.W3CServerPort != 0},
      {"cs-method", s.W3CMethod != 0},   {"cs-uristem", s.W3CUriStem != 0},
      {"cs-uriquery", s.W3CUriQuery != 0}, {"s-computername", s.W3CComputerName != 0},
      {"sc-bytes", s.W3CBytesSent != 0}, {"cs-bytes", s.W3CBytesReceived != 0},
      {"time-taken", s.W3CTimeTaken != 0},
  };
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

}  // namespace

void CreateIMAPLogMutexes() { logs(); }

void OpenIMAPLogs() {
  const IMAPSettings& s = IMAPOptions();
  IMAPLogs& l = logs();
  l.activity.setFolder(s.ActivityLogDirectory);
  l.w3c.setFolder(s.W3CLoggingDirectory);
  l.w3c.setFields(w3cFields(s));
  l.debug.setFolder(s.DebugLogFileDirectory);
  {
    LogLock guard(l.activity);
    l.activity.open();
  }
  {
    LogLock guard(l.w3c);
    l.w3c.open();
  }
  LogLock guard(l.debug);
  l.debug.open();
}

void CloseIMAPLogs() {
  IMAPLogs& l = logs();
  for (DailyLogFile* log : {static_cast<DailyLogFile*>(&l.activity), static_cast<DailyLogFile*>(&l.w3c), &l.debug}) {
    LogLock guard(*log);
    log->close();
  }
}

void WriteDebugLog(const char* text) { logs().debug.write(text ? text : ""); }

void WriteDebugLogFormat(const char* format, ...) {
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

void WriteActivityLogText(const char* text) { logs().activity.write(text ? text : ""); }

void TrimLogTexts(SessionContext* session) {
  cutAtCarriageReturn(session->CommandArguments);
  if (!session->ResponseText[0]) return;
  if (IMAPOptions().ActivityLoggingLevel < 5) {
    cutAtCarriageReturn(session->ResponseText);
    return;
  }
  const size_t length = std::strlen(session->ResponseText);
  if (session->ResponseText[length - 1] == '\n') session->ResponseText[length >= 2 ? length - 2 : 0] = '\0';
}

int WriteActivityLine(SessionContext* session) {
  const std::string stamp = LogTimestampNow();
  DailyLogFile& log = logs().activity;
  LogLock guard(log);
  if (!guard.held()) return 1;
  const uint32_t mode = log.mode();
  if (mode != LOG_MODE_FILE && mode != LOG_MODE_CONSOLE && mode != LOG_MODE_DEBUGGER) return 1;
  if (mode == LOG_MODE_FILE && !log.isOpen()) return 1;
  const char* arguments = session->ActivityLineWritten ? "-" : session->CommandArguments;
  std::string line = stamp;
  for (const char* column : {static_cast<const char*>(session->AgentName), static_cast<const char*>(session->CurrentMessageFile)}) {
    line += '\t';
    line += column;
  }
  line += '\t' + std::to_string(session->Socket);
  for (const char* column : {static_cast<const char*>(session->ClientAddress), static_cast<const char*>(session->CommandName),
                             arguments, static_cast<const char*>(session->ResponseText)}) {
    line += '\t';
    line += column;
  }
  line += '\t' + std::to_string(session->BytesSent) + '\t' + std::to_string(session->BytesReceived);
  switch (mode) {
    case LOG_MODE_FILE:
      if (IMAPOptions().ResourceProfiling == 1) {
        line += '\t' + std::to_string(workingSetBytes()) + '\t' + std::to_string(session->FolderIndex.ProfileCounter) +
                '\t' + std::to_string(IMAPSessions().count());
      }
      line += '\n';
      log.writeRaw(line);
      log.rollOver();
      break;
    case LOG_MODE_CONSOLE:
      ConsolePrint("%s\n", line.c_str());
      break;
    default:
      if (line.size() > 4096) line.resize(4096);
      OutputDebugString(line.c_str());
      break;
  }
  session->ActivityLineWritten = 1;
  return 1;
}

void WriteW3CLine(SessionContext* session) {
  const IMAPSettings& s = IMAPOptions();
  const time_t now = LogClockNow();
  W3CLine line;
  if (s.W3CDate) line.add(FormatLocalTime("%y-%m-%d", now));
  if (s.W3CTime) line.add(FormatLocalTime("%H:%M:%S", now));
  if (s.W3CClientIP) line.add(session->ClientAddress);
  if (s.W3CAgent) line.add(session->AgentName);
  if (s.W3CAccount) line.add(session->Postoffice);
  line.add(session->Credentials.Mailbox);
  if (s.W3CServerIP) line.add(session->LocalAddress);
  if (s.W3CServerPort) line.addNumber(session->LocalPort);
  if (s.W3CMethod) line.add(session->CommandName);
  if (s.W3CUriStem) {
    line.add(session->W3CLineWritten ? "-" : session->CommandArguments);
    session->W3CLineWritten = 1;
  }
  if (s.W3CUriQuery) line.add(session->ResponseText);
  if (s.W3CComputerName) line.add(session->ComputerName);
  if (s.W3CBytesSent) line.addNumber(session->BytesSent);
  if (s.W3CBytesReceived) line.addNumber(session->BytesReceived);
  const uint32_t clock = ProcessClockMilliseconds();
  if (s.W3CTimeTaken) line.addNumber(static_cast<uint32_t>(clock - session->CommandStartClock));
  session->TimeTaken = 0;
  session->CommandStartClock = clock;
  logs().w3c.writeLine(line.str(), [](std::string_view text) { WriteDebugLog(std::string(text).c_str()); });
}

int StartCommandTiming(SessionContext* session) {
  const IMAPSettings& s = IMAPOptions();
  if (s.W3CLogMode == 1 || s.ActivityLogMode == 1) {
    session->TimeTaken = 0;
    session->CommandStartClock = ProcessClockMilliseconds();
  }
  return 1;
}

int FinishCommand(SessionContext* session) {
  const IMAPSettings& s = IMAPOptions();
  if (s.W3CLogMode == 1 || s.ActivityLogMode == 1) TrimLogTexts(session);
  if (s.ActivityLogMode == 1) WriteActivityLine(session);
  if (s.W3CLogMode == 1) WriteW3CLine(session);
  session->BytesSent = 0;
  session->BytesReceived = 0;
  return 1;
}

int WriteCommandLogs(SessionContext* session) {
  const IMAPSettings& s = IMAPOptions();
  if (s.W3CLogMode == 0 || s.ActivityLogMode == 0) TrimLogTexts(session);
  if (s.ActivityLogMode == 0) WriteActivityLine(session);
  if (s.W3CLogMode == 0) WriteW3CLine(session);
  return 1;
}

uint32_t ProcessClockMilliseconds() {
  using namespace std::chrono;
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
