// The POP retrieval connector's debug, activity and W3C logs.
#include "connectors/popretrieval/retrieval_logs.h"

#include <atomic>

#include "common/settings/reader.h"
#include "connectors/popretrieval/retrieval_context.h"
#include "connectors/popretrieval/retrieval_settings.h"
#include "services/runtime/daily_log.h"
#include "services/runtime/framework_output.h"
#include "services/runtime/log_clock.h"
#include "services/runtime/service_logs.h"
#include "services/runtime/w3c_log.h"

using namespace zv::runtime;

namespace zv::popc {

namespace {

// The names in "#Fields:", in header order; two keep their historic spelling.
const char* const kW3CHeaderNames[W3C_FIELD_COUNT] = {
    "date ",       "time ",        "c-ip ",           "agent ",    "account ",  "s-ip ",      "s-port ",
    "cs-method ",  "cs-uristem ",  "cs-uriquery ",    "s-computername ", "sc-bytes ", "cs-bytes ", "time-taken ",
};

class RetrievalW3CLog : public W3CLogFile {
 public:
  RetrievalW3CLog()
      : W3CLogFile("", "", [] { return GetW3CLoggingEnabled(); }, [] { return GetW3CLoggingRolloverFrequency(); },
                   "POPCW3CLog") {}

 protected:
  void writeOpenBanner() override {
    writeRaw("#Software: Zelvane POP Retrieval Service Version 1.1\n#Version: 1.1\n#Date: " + LogTimestampNow() +
             "\n#Fields: " + W3CFieldsHeader() + "\n");
  }
};

struct Logs {
  DailyLogFile debug{"POPC-Debug-%y%m%d.log", [] { return zv::settings::readNumber(pop::DebugEnabled); },
                     "POPCDebugLog"};
  DailyLogFile activity{"POPC-Activity-%y%m%d.log", [] { return GetActivityLogEnabled(); }, "POPCActivityLog"};
  RetrievalW3CLog w3c;
  std::atomic<bool> released{false};
};

// Retrieval threads may still write while the process ends, so the logs are
// never destroyed.
Logs& logs() {
  static Logs* instance = [] {
    auto* made = new Logs();
    for (DailyLogFile* log : {&made->debug, &made->activity, static_cast<DailyLogFile*>(&made->w3c)})
      log->setCreateFolder(false);
    made->debug.setPassOn([](std::string_view text) { WriteActivityLogText(std::string(text).c_str()); });
    return made;
  }();
  return *instance;
}

bool fileModeDropped(uint32_t mode) { return mode == LOG_MODE_FILE && logs().released.load(); }

void openLog(DailyLogFile& log) {
  LogLock guard(log);
  log.open();
}

void closeLog(DailyLogFile& log) {
  LogLock guard(log);
  log.close();
}

// Writes a whole line to the activity log by its mode.
void writeActivity(const std::string& fileText, const std::string& otherText) {
  const uint32_t mode = GetActivityLogEnabled();
  switch (mode) {
    case LOG_MODE_FILE: {
      if (fileModeDropped(mode)) return;
      LogLock guard(logs().activity);
      if (!guard.held()) return;
      logs().activity.writeRaw(fileText);
      logs().activity.rollOver();
      return;
    }
    case LOG_MODE_CONSOLE:
      ConsolePrint("%s", otherText.c_str());
      return;
    case LOG_MODE_DEBUGGER:
      OutputDebugString(otherText.c_str());
      return;
    default:
      return;
  }
}

std::string plusForBlanks(std::string& field) {
  for (char& c : field)
    if (c == ' ') c = '+';
  return field;
}

}  // namespace

void ConfigureRetrievalLogs() {
  const RetrievalSettings& s = RetrievalOptions();
  logs().debug.setFolder(s.DebugLogFileDirectory);
  logs().activity.setFolder(s.ActivityLogDirectory);
  logs().w3c.setFolder(s.W3CLoggingDirectory);
  logs().released = false;
}

void ReleaseRetrievalLogs() { logs().released = true; }

void OpenDebugLog() { openLog(logs().debug); }
void CloseDebugLog() { closeLog(logs().debug); }
void OpenActivityLog() { openLog(logs().activity); }
void CloseActivityLog() { closeLog(logs().activity); }
void OpenW3CLog() { openLog(logs().w3c); }
void CloseW3CLog() { closeLog(logs().w3c); }

void WriteDebugLog(const char* text) {
  if (fileModeDropped(zv::settings::readNumber(pop::DebugEnabled))) return;
  logs().debug.write(text ? text : "");
}


std::string FormatActivityLine(const RetrievalContext& c) {
  return LogTimestampNow() + "\t" + c.Agent + "\t" + std::to_string(c.Socket) + "\t" + c.RemoteAddress + "\t" +
         c.CommandVerb + "\t" + c.CommandText + "\t" + c.ReplyText + "\t" + std::to_string(c.BytesSent) + "\t" +
         std::to_string(c.BytesReceived);
}

void WriteActivityLogLine(RetrievalContext& context) {
  const std::string line = FormatActivityLine(context) + "\n";
  writeActivity(line, line);
}

void WriteActivityLogText(const char* text) {
  const std::string stamp = LogTimestampNow();
  const std::string body = text ? text : "";
  writeActivity(stamp + "\t" + body, stamp + "\t# " + body + "\n");
}

std::string W3CFieldsHeader() {
  std::string list;
  for (int field = 0; field < W3C_FIELD_COUNT; ++field)
    if (RetrievalOptions().W3CFields[field] == 1) list += kW3CHeaderNames[field];
  return list;
}

std::string BuildW3CLine(RetrievalContext& c) {
  const uint32_t* on = RetrievalOptions().W3CFields;
  std::string line;
  auto text = [&](std::string value) { line += plusForBlanks(value) + " "; };
  auto field = [&](std::string& value) { line += plusForBlanks(value) + " "; };
  auto number = [&](long long value) { line += std::to_string(value) + " "; };
  const time_t now = LogClockNow();
  if (on[W3C_DATE] == 1) text(FormatLocalTime("%y-%m-%d", now));
  if (on[W3C_TIME] == 1) text(FormatLocalTime("%H:%M:%S", now));
  if (on[W3C_CLIENT_IP] == 1) field(c.RemoteAddress);
  if (on[W3C_AGENT] == 1) field(c.Agent);
  if (on[W3C_ACCOUNT] == 1) field(c.Postoffice);
  if (on[W3C_SERVER_IP] == 1) field(c.LocalAddress);
  if (on[W3C_SERVER_PORT] == 1) number(c.Socket);
  if (on[W3C_METHOD] == 1) field(c.CommandVerb);
  if (on[W3C_URI_STEM] == 1) field(c.CommandText);
  if (on[W3C_URI_QUERY] == 1) field(c.ReplyText);
  if (on[W3C_COMPUTER_NAME] == 1) field(c.ComputerName);
  if (on[W3C_BYTES_SENT] == 1) number(c.BytesSent);
  if (on[W3C_BYTES_RECEIVED] == 1) number(c.BytesReceived);
  const uint32_t tick = ProcessClockMilliseconds();
  c.TimeTaken = tick - c.StartTick;
  c.StartTick = tick;
  if (on[W3C_TIME_TAKEN] == 1) number(c.TimeTaken);
  return line;
}

void WriteW3CLogLine(RetrievalContext& context) {
  const uint32_t mode = GetW3CLoggingEnabled();
  if (mode == LOG_MODE_OFF || fileModeDropped(mode)) return;
  const std::string line = BuildW3CLine(context);
  logs().w3c.writeLine(line, [](std::string_view text) { WriteDebugLog(std::string(text).c_str()); });
}

}  // namespace zv::popc
