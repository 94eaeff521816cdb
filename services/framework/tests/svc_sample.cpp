// A sample service on the shell, for the tests. Its start routine reports
// running and waits for the stop routine; both leave marker files in
// $ZELVANE_HOME so a test can tell what ran: svc-sample.started (the
// arguments and the check points seen), svc-sample.stop-routine and
// svc-sample.stopped.
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "services/runtime/service_shell.h"

using namespace zv::runtime;

namespace {

std::mutex g_lock;
std::condition_variable g_changed;
bool g_stopRequested = false;

void writeMarker(const char* name, const std::string& text) {
  const char* home = std::getenv("ZELVANE_HOME");
  if (!home) return;
  const std::string path = std::string(home) + "/svc-sample." + name;
  const std::string temp = path + ".tmp";
  if (FILE* f = std::fopen(temp.c_str(), "w")) {
    std::fputs(text.c_str(), f);
    std::fclose(f);
    std::rename(temp.c_str(), path.c_str());
  }
}

int startSample(int argc, char** argv) {
  std::string text = "args=";
  for (int i = 1; i < argc; ++i) text += std::string(i > 1 ? " " : "") + argv[i];
  text += "\ncheckpoints=" + std::to_string(ServiceStatus.checkPoint);
  ReportServiceStatus(SERVICE_START_PENDING, 0, 3000);
  text += " " + std::to_string(ServiceStatus.checkPoint);
  ReportServiceStatus(SERVICE_RUNNING, 0, 0);
  text += " " + std::to_string(ServiceStatus.checkPoint) + "\n";
  writeMarker("started", text);
  std::unique_lock<std::mutex> lk(g_lock);
  g_changed.wait(lk, [] { return g_stopRequested; });
  lk.unlock();
  writeMarker("stopped", "stopped\n");
  return 1;
}

void stopSample() {
  SetServiceState(SERVICE_STOP_PENDING);
  writeMarker("stop-routine", "stop\n");
  {
    std::lock_guard<std::mutex> guard(g_lock);
    g_stopRequested = true;
  }
  g_changed.notify_all();
  SetServiceState(SERVICE_STOPPED);
}

void writeUsage(const char* text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  static const ServiceDefinition definition = {
      "SvcSample", "Sample Service", "SvcSample", startSample, stopSample, writeUsage, ReportEventLogError, 1, 0,
  };
  return ServiceShell_Main(definition, argc, argv);
}
