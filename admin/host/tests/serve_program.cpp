// The serve command as a child of the tests.
#include "admin/host/tests/serve_program.h"

#include <unistd.h>

#include <cstdlib>

#include "testsupport/files.h"
#include "testsupport/processes.h"

namespace servetest {

// Runs the serve command as a child process and learns from its captured output where it listens.
// start() polls the output file until the address line is there or the child has ended, and port()
// and token() are cut from that line. A positive pid_ means a child is held; the destructor stops
// one that is left.
ServeProgram::~ServeProgram() {
  if (pid_ > 0) stop();
}

bool ServeProgram::start(const std::vector<std::string>& arguments) {
  const char* home = std::getenv("ZELVANE_HOME");
  outputFile_ = std::string(home ? home : "/tmp") + "/serve-" + std::to_string(getpid()) + ".out";
  std::vector<std::string> argv = {ZELVANE_ADMIN, "serve"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  pid_ = testsupport::StartProgram(argv, outputFile_);
  if (pid_ < 0) return false;
  bool ended = false;
  bool printed = testsupport::WaitFor(
      [&] {
        std::string text = testsupport::ReadBytes(outputFile_);
        size_t newline = text.find('\n');
        // The newline shows that the first line is complete, so a half-written address is not
        // taken.
        if (newline != std::string::npos && text.find("://") != std::string::npos) {
          address_ = text.substr(0, newline);
          return true;
        }
        int code = testsupport::WaitProgram(pid_, 0);
        if (code >= 0) {
          exitCode_ = code;
          ended = true;
        }
        return ended;
      },
      60000);
  // A child that ended also makes the wait return true, hence the second test; stop() is for one
  // still running after the 60 seconds.
  if (!printed || ended) {
    if (!ended) stop();
    pid_ = -1;
    return false;
  }
  // With an address ending in ":8080/?token=ab" the last colon stands before 8080, and atoi stops
  // at the slash.
  size_t colon = address_.rfind(':');
  port_ = std::atoi(address_.c_str() + colon + 1);
  return true;
}

int ServeProgram::stop() {
  if (pid_ <= 0) return -1;
  int code = testsupport::StopProgram(pid_, 60000);
  pid_ = -1;
  return code;
}

int ServeProgram::waitExit(int timeoutMs) {
  if (pid_ <= 0) return -1;
  int code = testsupport::WaitProgram(pid_, timeoutMs);
  if (code >= 0) pid_ = -1;
  return code;
}

std::string ServeProgram::token() const {
  size_t at = address_.find("token=");
  return at == std::string::npos ? "" : address_.substr(at + 6);
}

std::string ServeProgram::output() const { return testsupport::ReadBytes(outputFile_); }

}  // namespace servetest
