// A service program of the suite run for a test in the foreground (-debug)
// inside a temporary installation: started with its output in a file of the
// installation, waited for until it is ready (its ports accept, or another
// observable sign the caller names), and stopped with SIGTERM.
#pragma once

#include <sys/types.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "testsupport/temp_home.h"

namespace testsupport {

// The temporary installation of a test program that runs services, made at
// the first call (later calls get the same one): service control through
// pid files, no service name taken over from the caller, and SIGPIPE
// ignored, so a connection a service closes does not end the test program.
TempHome& ServiceTestInstallation(const std::string& prefix, std::initializer_list<const char*> folders,
                                  const char* keepVariable);

class ServiceProcess {
 public:
  // program: the path of the built program; outputFolder: where each run's
  // output file goes (a folder of the temporary installation).
  ServiceProcess(std::string program, std::string outputFolder, std::vector<std::string> arguments = {"-debug"});
  ~ServiceProcess();
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;

  // Starts the program and waits until every port accepts a connection on
  // loopback. False when it ended first or was not ready within timeoutMs.
  bool start(const std::vector<int>& ports, int timeoutMs = 15000);
  // Starts the program and waits until ready() holds.
  bool startUntil(const std::function<bool()>& ready, int timeoutMs = 15000);
  // SIGTERM and wait; the exit code, or -1 when it did not end in time (it
  // is killed then) or was not running.
  int stop(int timeoutMs = 10000);

  bool running() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // The output of the latest run.
  std::string output() const;
  const std::string& outputFile() const { return outputFile_; }

 private:
  std::string program_;
  std::string outputFolder_;
  std::vector<std::string> arguments_;
  pid_t pid_ = -1;
  std::string outputFile_;
};

}  // namespace testsupport
