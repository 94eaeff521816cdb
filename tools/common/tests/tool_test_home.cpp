// The tests' temporary installation.
#include "tools/common/tests/tool_test_home.h"

#include "testsupport/temp_home.h"

namespace tooltest {
namespace {

// The static is built on first use, so home() works even from other static initialisers; the
// reference below forces it while the program's statics are set up.
testsupport::TempHome& installation() {
  static testsupport::TempHome folder("tool-common", {"registry", "run", "logs", "config"});
  return folder;
}
const testsupport::TempHome& kInstallation = installation();

}  // namespace

const std::string& home() { return installation().root(); }
std::string home(const std::string& relative) { return installation().path(relative); }

}  // namespace tooltest
