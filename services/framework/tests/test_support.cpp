// The temporary installation of the framework tests.
#include "services/framework/tests/test_support.h"

#include <cstdlib>

#include "testsupport/temp_home.h"

namespace testsupport {
namespace {

// Set up while the program starts, before any test reads the variables.
TempHome& installation() {
  static TempHome home("framework-tests", {"registry", "run", "logs", "certs"});
  return home;
}

const bool g_ready = [] {
  installation();
  ::setenv("ZELVANE_SERVICE_MANAGER", "pidfile", 1);
  ::unsetenv("ZELVANE_SERVICE_NAME");
  return true;
}();

}  // namespace

const std::string& homeDirectory() { return installation().root(); }

std::string homePath(const std::string& name) { return homeDirectory() + "/" + name; }

ProgramResult runProgram(const std::vector<std::string>& argv) {
  static int counter = 0;
  return RunProgram(argv, homePath("program-output-" + std::to_string(++counter)), 30000);
}

std::string samplePath() { return std::string(ZV_TEST_BIN_DIR) + "/svc-sample"; }

}  // namespace testsupport
