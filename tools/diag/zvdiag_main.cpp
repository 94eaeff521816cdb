// zvdiag: examines this installation and writes the diagnostic report.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/privileges.h"
#include "tools/common/tool_shell.h"
#include "tools/diag/diag_run.h"
#include "tools/diag/diag_tests.h"

namespace {

// Opens the finished report in the desktop's browser; false when it could
// not be started or reported a failure.
bool openInBrowser(const std::string& path) {
  bool started = false;
  zv::tools::RunRequest request;
  request.argv = {"xdg-open", path};
  std::string output;
  request.output = &output;
  request.started = &started;
  int rc = zv::tools::runAndWait(request);
  return started && rc == 0;
}

// The progress texts, the worker and Cancel (SIGINT). The worker's end is
// told to this thread by SIGUSR1; after Cancel the worker is still waited
// for, so nothing it uses goes away under it.
int runWithProgress(zv::diag::RunContext& run) {
  fprintf(stderr, "Zelvane Diagnostic Report\n");
  fprintf(stderr, "Analysing Configuration. This may take several minutes....\n");
  fprintf(stderr,
          "Note: As part fo this test Zelvane may write out the Eicar test virus to your computer. For more "
          "information on eicar please see https://www.eicar.org.\n");
  fprintf(stderr, " Please wait or click 'Cancel'  to abort.\n");
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  pthread_t mainThread = pthread_self();
  std::atomic<int> result{0};
  std::thread worker([&] {
    result = zv::diag::runDiagnosticReport(run);
    pthread_kill(mainThread, SIGUSR1);
  });
  int signal = 0;
  sigwait(&set, &signal);
  bool cancelled = signal == SIGINT;
  if (cancelled) fprintf(stderr, "Cancelled.\n");
  worker.join();
  return cancelled ? 0 : result.load();
}

}  // namespace

int main(int argc, char** argv) {
  if (!zv::privileges::startAsInstallationUser("zvdiag")) return 1;
  std::string commandLine;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) commandLine += ' ';
    commandLine += argv[i];
  }
  zv::diag::RunContext run;
  run.options = zv::diag::parseCommandLine(commandLine);
  run.fixed = zv::diag::readFixedSettings();
  int result = run.options.show ? runWithProgress(run) : zv::diag::runDiagnosticReport(run);
  if (result == 1) {
    if (run.options.show) {
      const char* display = getenv("DISPLAY");
      const char* wayland = getenv("WAYLAND_DISPLAY");
      if ((display && *display) || (wayland && *wayland)) {
        if (!openInBrowser(run.reportPath))
          fprintf(stderr, "File Access Error: Could not open output file using web browser\n");
      } else {
        printf("%s\n", run.reportPath.c_str());
      }
    }
    if (run.options.send) zv::diag::queueReportForSupport(run, run.reportPath);
  }
  // The worker has ended here (it is always waited for), so nothing is
  // released under it.
  zv::diag::unloadProviderSet();
  return result;
}
