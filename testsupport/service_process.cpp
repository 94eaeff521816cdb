// A service program run for a test.
#include "testsupport/service_process.h"

#include <csignal>
#include <cstdlib>
#include <utility>

#include "testsupport/files.h"
#include "testsupport/line_client.h"
#include "testsupport/processes.h"

namespace testsupport {

TempHome& ServiceTestInstallation(const std::string& prefix, std::initializer_list<const char*> folders,
                                  const char* keepVariable) {
  // Removed again when the program ends.
  static TempHome home(prefix, folders, keepVariable);
  static const bool environmentSet = [] {
    ::setenv("ZELVANE_SERVICE_MANAGER", "pidfile", 1);
    ::unsetenv("ZELVANE_SERVICE_NAME");
    ::signal(SIGPIPE, SIG_IGN);
    return true;
  }();
  (void)environmentSet;
  return home;
}

ServiceProcess::ServiceProcess(std::string program, std::string outputFolder, std::vector<std::string> arguments)
    : program_(std::move(program)), outputFolder_(std::move(outputFolder)), arguments_(std::move(arguments)) {}

ServiceProcess::~ServiceProcess() {
  if (pid_ > 0) stop();
}

bool ServiceProcess::start(const std::vector<int>& ports, int timeoutMs) {
  return startUntil(
      [&ports] {
        for (int port : ports)
          if (!PortAccepts(port)) return false;
        return true;
      },
      timeoutMs);
}

bool ServiceProcess::startUntil(const std::function<bool()>& ready, int timeoutMs) {
  if (pid_ > 0) stop();
  // Numbered across the test program, so no run overwrites another's output.
  static int runs = 0;
  const std::string name = program_.substr(program_.find_last_of('/') + 1);
  outputFile_ = outputFolder_ + "/" + name + "-output-" + std::to_string(++runs) + ".txt";
  std::vector<std::string> argv{program_};
  argv.insert(argv.end(), arguments_.begin(), arguments_.end());
  pid_ = StartProgram(argv, outputFile_);
  if (pid_ <= 0) {
    pid_ = -1;
    return false;
  }
  bool exited = false;
  const bool up = WaitFor(
      [&] {
        if (ready()) return true;
        exited = WaitProgram(pid_, 0) != -1;
        return exited;
      },
      timeoutMs);
  if (exited) pid_ = -1;
  return up && !exited;
}

int ServiceProcess::stop(int timeoutMs) {
  if (pid_ <= 0) return -1;
  const int code = StopProgram(pid_, timeoutMs);
  pid_ = -1;
  return code;
}

std::string ServiceProcess::output() const { return outputFile_.empty() ? std::string() : ReadBytes(outputFile_); }

}  // namespace testsupport
