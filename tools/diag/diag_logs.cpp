// The SMTP connector's daily debug and activity logs, written as the
// connector writes them. Both locks are made when the run starts, so the
// file modes write.
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>

#include "common/clock.h"
#include "platform/named_mutex.h"
#include "platform/paths.h"
#include "tools/common/tool_strings.h"
#include "tools/diag/diag_tests.h"

namespace zv::diag {

namespace smtp = zv::settings::smtp;

namespace {

struct LogFile {
  FILE* file = nullptr;
  std::string name;
};

struct Logs {
  std::string debugFolder;
  std::string activityFolder;
  LogFile debug;
  LogFile activity;
  std::unique_ptr<zv::NamedMutex> debugLock;
  std::unique_ptr<zv::NamedMutex> activityLock;
};
Logs logs;

std::string stamp() {
  char text[32] = {};
  GetLogTimestamp(text);
  return text;
}

std::string todayName(const char* format) {
  time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  char name[64];
  strftime(name, sizeof name, format, &local);
  return name;
}

void putText(FILE* f, const std::string& text) {
  // The files are text files of the connector: lines end in CR LF.
  for (char c : text) {
    if (c == '\n') fputc('\r', f);
    fputc(c, f);
  }
}

uint32_t debugMode() { return smtpNumber(smtp::DebugEnabled); }
uint32_t activityMode() { return smtpNumber(smtp::ActivityLogEnabled); }

void openDebugFile() {
  if (debugMode() != 1) return;
  logs.debug.name = todayName("SMTP-Debug-%y%m%d.log");
  std::string path = zv::path::resolve(zv::path::join(zv::path::toNative(logs.debugFolder), logs.debug.name));
  logs.debug.file = logs.debugFolder.empty() ? nullptr : fopen(path.c_str(), "ab");
  if (logs.debug.file) {
    putText(logs.debug.file, "[" + stamp() + "]****************** LOG FILE STARTED *******************\n");
    fflush(logs.debug.file);
  }
}

void closeDebugFile() {
  if (debugMode() != 1 || !logs.debug.file) return;
  putText(logs.debug.file, "[" + stamp() + "]****************** LOG FILE CLOSED ********************\n");
  fclose(logs.debug.file);
  logs.debug.file = nullptr;
}

void openActivityFile() {
  uint32_t mode = activityMode();
  if (mode != 1 && mode != 5) return;
  logs.activity.name = todayName("SMTP-Activity-%y%m%d.log");
  std::string path =
      zv::path::resolve(zv::path::join(zv::path::toNative(logs.activityFolder), logs.activity.name));
  logs.activity.file = logs.activityFolder.empty() ? nullptr : fopen(path.c_str(), "ab");
  if (!logs.activity.file) return;
  putText(logs.activity.file,
          mode == 5 ? "time\tAgentName\tMessageID\tSocket\tClientIP\tBytes-Sent\tBytes-Recv\tUserID\tSender\tSubject\t"
                      "Recipients\n"
                    : "[" + stamp() + "]****************** LOG FILE STARTED *******************\n");
  fflush(logs.activity.file);
}

void closeActivityFile() {
  uint32_t mode = activityMode();
  if ((mode == 1 || mode == 5) && logs.activity.file) {
    if (mode == 1)
      putText(logs.activity.file, "[" + stamp() + "]****************** LOG FILE CLOSED ********************\n");
    fclose(logs.activity.file);
    logs.activity.file = nullptr;
  }
}

void routeActivityLine(const std::string& text) {
  switch (activityMode()) {
    case 1: {
      std::string when = stamp();
      if (!logs.activityLock || !logs.activityLock->lock(5000)) return;
      if (!logs.activity.file) openActivityFile();
      if (logs.activity.file) {
        putText(logs.activity.file, when + "\t# " + text);
        fflush(logs.activity.file);
      }
      if (!zv::tools::equalsNoCase(todayName("SMTP-Activity-%y%m%d.log"), logs.activity.name)) {
        closeActivityFile();
        openActivityFile();
      }
      logs.activityLock->unlock();
      break;
    }
    case 2: printf("%s\t# %s\n", stamp().c_str(), text.c_str()); break;
    // No debugger listens here: its stream is standard error.
    case 3: fprintf(stderr, "%s\t# %s\n", stamp().c_str(), text.c_str()); break;
    default: break;
  }
}

}  // namespace

void openSmtpLogs(const RunContext& run) {
  logs.debugFolder = run.smtp.debugLogDirectory;
  logs.activityFolder = run.smtp.activityLogDirectory;
  if (!logs.debugLock) logs.debugLock = std::make_unique<zv::NamedMutex>("SMTPCDebugLog");
  if (!logs.activityLock) logs.activityLock = std::make_unique<zv::NamedMutex>("SMTPCActivityLog");
}

void writeDebugLog(const std::string& text) {
  switch (debugMode()) {
    case 1: {
      std::string when = stamp();
      if (!logs.debugLock || !logs.debugLock->lock(5000)) return;
      std::string today = todayName("SMTP-Debug-%y%m%d.log");
      if (!logs.debug.file) {
        openDebugFile();
      } else if (!zv::tools::equalsNoCase(today, logs.debug.name)) {
        closeDebugFile();
        openDebugFile();
      }
      if (logs.debug.file) {
        putText(logs.debug.file, when + "\t" + text);
        fflush(logs.debug.file);
      }
      logs.debugLock->unlock();
      break;
    }
    case 2: printf("%s %s", stamp().c_str(), text.c_str()); break;
    case 3: fputs(text.c_str(), stderr); break;
    case 5: routeActivityLine(text); break;
    default: break;
  }
}

void closeSmtpLogs() {
  uint32_t mode = activityMode();
  if (mode == 1 || mode == 5) closeActivityFile();
  closeDebugFile();
  fflush(stdout);
}

}  // namespace zv::diag
