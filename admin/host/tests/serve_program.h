// zelvane-admin serve as the tests run it: a child in the test's own
// installation, on a port of its own, with the address it printed.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace servetest {

class ServeProgram {
 public:
  ServeProgram() = default;
  ~ServeProgram();
  ServeProgram(const ServeProgram&) = delete;
  ServeProgram& operator=(const ServeProgram&) = delete;

  // Starts it with these arguments after "serve" and waits for its address
  // line; false when it ended first (its output then says why).
  bool start(const std::vector<std::string>& arguments);
  // SIGTERM, and its exit code.
  int stop();
  // Its exit code once it has ended by itself, -1 when it has not in time.
  int waitExit(int timeoutMs);

  const std::string& address() const { return address_; }
  int port() const { return port_; }
  std::string token() const;
  std::string output() const;
  // The exit code of a program that ended while starting.
  int exitCode() const { return exitCode_; }

 private:
  pid_t pid_ = -1;
  std::string outputFile_;
  std::string address_;
  int port_ = 0;
  int exitCode_ = -1;
};

}  // namespace servetest
