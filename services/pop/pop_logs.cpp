// The POP3 debug, activity and W3C log writers.
#include "services/pop/pop_logs.h"

#include <strings.h>

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "common/sysutil.h"
#include "common/text.h"
#include "services/framework/daily_log.h"
#include "services/framework/framework_output.h"
#include "services/framework/log_clock.h"
#include "services/framework/w3c_log.h"
#include "services/pop/activity_log.h"
#include "services/pop/pop_session.h"
#include "services/pop/pop_settings.h"

namespace {

struct POP3Logs {
  DailyLogFile debug{"POP-Debug-%y%m%d.log", [] { return GetDebugEnabled(); }, "POPSDebugLogFile"};
  DailyLogFile activity{"POP-Activity-%y%m%d.log", [] { return GetActivityLogEnabled(); }, "POPSActivityLogFile"};
  W3CLogFile w3c{"#Software: Zelvane POP Server Version 1.03", "#Version: 1.03", [] { return GetW3CLoggingEnabled(); },
                 [] { return GetW3CLoggingRolloverFrequency(); }, "POPSW3CLogFile"};
  // The debug log file's current name, as the provider library's callback
  // is handed it.
  char debugFileName[64] = "";

  POP3Logs() {
    for (DailyLogFile* log : {&debug, &activity, static_cast<DailyLogFile*>(&w3c)}) log->setCreateFolder(false);
  }
};

// Sessions may still write while the process ends, so the logs are never
// destroyed.
POP3Logs& logs() {
  static POP3Logs* instance = new POP3Logs;
  return *instance;
}

std::atomic<bool> g_mutexesReleased{false};

std::vector<W3CField> w3cFields(const POP3Settings& s) {
  return {
      {"date", s.W3CDate != 0},           {"time", s.W3CTime != 0},
      {"c-ip", s.W3CClientIP != 0},       {"agent", s.W3CAgent != 0},
      {"account", s.W3CAccount != 0},     {"s-ip", s.W3CServerIP != 0},
      {"s-port", s.W3CServerPort != 0},   {"cs-method", s.W3CMethod != 0},
      {"cs-uristem", s.W3CUriStem != 0},  {"cs-uriquery", s.W3CUriQuery != 0},
      {"s-computername", s.W3CComputerName != 0}, {"sc-bytes", s.W3CBytesSent != 0},
      {"cs-bytes", s.W3CBytesReceived != 0}, {"time-taken", s.W3CTimeTaken != 0},
      {"cs-username", s.W3CUserName != 0},
  };
}

// Opens the debug file and keeps its name where the library's callback sees it.
void openDebugFile(DailyLogFile& log) {
  log.open();
  SafeStrCopy(logs().debugFileName, log.currentName().c_str(), sizeof logs().debugFileName);
}

}  // namespace

void ConfigurePOP3Logs() {
  const POP3Settings& s = POP3Options();
  POP3Logs& l = logs();
  l.debug.setFolder(s.DebugLogFileDirectory);
  l.activity.setFolder(s.ActivityLogDirectory);
  l.w3c.setFolder(s.W3CLoggingDirectory);
  l.w3c.setFields(w3cFields(s));
  g_mutexesReleased.store(false);
}

void ReleasePOP3LogMutexes() { g_mutexesReleased.store(true); }

void OpenDebugLog() {
  DailyLogFile& log = logs().debug;
  LogLock guard(log);
  // The lines of the configuration may have opened it already.
  if (!log.isOpen()) openDebugFile(log);
}

void CloseDebugLog() {
  DailyLogFile& log = logs().debug;
  LogLock guard(log);
  log.close();
}

void WriteDebugLog(const char* text) {
  if (!text) text = "";
  const uint32_t mode = GetDebugEnabled();
  const std::string stamp = LogTimestampNow();
  switch (mode) {
    case LOG_MODE_FILE: {
      if (g_mutexesReleased.load()) return;
      DailyLogFile& log = logs().debug;
      LogLock guard(log);
      if (!guard.held()) return;
      if (log.isOpen() && strcasecmp(log.formName().c_str(), log.currentName().c_str()) != 0) log.close();
      if (!log.isOpen()) openDebugFile(log);
      log.writeRaw(stamp + "\t" + text);
      break;
    }
    case LOG_MODE_CONSOLE:
      ConsolePrint("%s\t%s", stamp.c_str(), text);
      break;
    case LOG_MODE_DEBUGGER:
      OutputDebugString(text);
      break;
    case LOG_MODE_PASS_ON:
      WriteDebugToActivityLog(text);
      break;
    default:
      break;
  }
}

void WriteDebugLogFormat(const char* format, ...) {
  char text[4096];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  WriteDebugLog(text);
}

void LibraryLogCallback(intptr_t, intptr_t debugLogFile, intptr_t, int level, const char* text) {
  if (static_cast<uint32_t>(level) > POP3Options().DebugLoggingLevel) return;
  if (!text) text = "";
  switch (GetDebugEnabled()) {
    case LOG_MODE_FILE: {
      if (!debugLogFile || g_mutexesReleased.load()) return;
      DailyLogFile& log = logs().debug;
      LogLock guard(log);
      if (!guard.held()) return;
      const std::string stamp = LogTimestampNow();
      if (!log.isOpen()) openDebugFile(log);
      if (strcasecmp(log.formName().c_str(), log.currentName().c_str()) != 0) {
        log.close();
        openDebugFile(log);
      }
      log.writeRaw(stamp + "\t" + text);
      break;
    }
    case LOG_MODE_CONSOLE:
      ConsolePrint("%s %s", LogTimestampNow().c_str(), text);
      break;
    case LOG_MODE_DEBUGGER:
      OutputDebugString(text);
      break;
    default:
      break;
  }
}

void InstallLibraryLogging(void* library) {
  if (!library) return;
  POP3Logs& l = logs();
  ForwardSetLoggingFunction(library, reinterpret_cast<intptr_t>(l.debugFileName), LibraryLogCallback,
                            reinterpret_cast<intptr_t>(&l.debug), reinterpret_cast<intptr_t>(&l.debug));
}

void OpenActivityLogFile() {
  DailyLogFile& log = logs().activity;
  LogLock guard(log);
  log.open();
}

void CloseActivityLogFile() {
  DailyLogFile& log = logs().activity;
  LogLock guard(log);
  log.close();
}

std::string FormatActivityLine(const POP3Session* s) {
  char line[8192];
  std::snprintf(line, sizeof line, "%s\t%s\t%d\t%s\t%s\t%s\t%s\t%d\t%d", LogTimestampNow().c_str(), s->AgentName,
                s->Socket, s->ClientAddress, s->CommandName, s->CommandLine, s->ResponseText, s->BytesSent,
                s->BytesReceived);
  return line;
}

void WriteActivityLine(POP3Session* session) {
  const std::string line = FormatActivityLine(session) + "\n";
  if (g_mutexesReleased.load()) return;
  DailyLogFile& log = logs().activity;
  LogLock guard(log);
  if (!guard.held()) return;
  if (!log.isOpen()) log.open();
  log.writeRaw(line);
  log.rollOver();
}

std::string FormatActivityComment(const char* text) {
  return LogTimestampNow() + "\t# " + (text ? text : "") + "\n";
}

void WriteActivityLogText(const char* text) {
  const std::string line = FormatActivityComment(text);
  switch (GetActivityLogEnabled()) {
    case LOG_MODE_FILE: {
      if (g_mutexesReleased.load()) return;
      DailyLogFile& log = logs().activity;
      LogLock guard(log);
      if (!guard.held()) return;
      if (!log.isOpen()) log.open();
      log.writeRaw(line);
      log.rollOver();
      break;
    }
    case LOG_MODE_CONSOLE:
      ConsolePrint("%s", line.c_str());
      break;
    case LOG_MODE_DEBUGGER:
      OutputDebugString(line.c_str());
      break;
    default:
      break;
  }
}

void OpenW3CLog() {
  W3CLogFile& log = logs().w3c;
  LogLock guard(log);
  log.open();
}

void CloseW3CLog() {
  W3CLogFile& log = logs().w3c;
  LogLock guard(log);
  log.close();
}

void WriteW3CLine(POP3Session* session) {
  const POP3Settings& s = POP3Options();
  const time_t now = LogClockNow();
  W3CLine line;
  if (s.W3CDate) line.add(FormatLocalTime("%y-%m-%d", now));
  if (s.W3CTime) line.add(FormatLocalTime("%H:%M:%S", now));
  if (s.W3CClientIP) line.add(session->ClientAddress);
  if (s.W3CAgent) line.add(session->AgentName);
  if (s.W3CAccount) line.add(session->Postoffice);
  if (s.W3CServerIP) line.add(session->LocalAddress);
  if (s.W3CServerPort) line.addNumber(session->ServerPort);
  if (s.W3CMethod) line.add(session->CommandName);
  if (s.W3CUriStem) line.add(session->CommandLine);
  if (s.W3CUriQuery) line.add(session->ResponseText);
  if (s.W3CComputerName) line.add(session->ComputerName);
  if (s.W3CBytesSent) line.addNumber(session->BytesSent);
  if (s.W3CBytesReceived) line.addNumber(session->BytesReceived);
  const uint32_t clock = ProcessClockMilliseconds();
  if (s.W3CTimeTaken) line.addNumber(static_cast<uint32_t>(clock - session->LastLogClock));
  session->LastLogClock = clock;
  if (s.W3CUserName) line.add(session->AuthUser);

  if (g_mutexesReleased.load()) return;
  W3CLogFile& log = logs().w3c;
  LogLock guard(log);
  if (!guard.held()) return;
  if (log.mode() == LOG_MODE_FILE && !log.isOpen()) log.open();
  log.writeLine(line.str(), [](std::string_view text) { WriteDebugLog(std::string(text).c_str()); });
}

uint32_t ProcessClockMilliseconds() {
  using namespace std::chrono;
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
