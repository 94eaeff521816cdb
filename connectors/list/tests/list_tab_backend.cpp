// The hooks of a test program over the tab-delimited list backend; the
// build names its installation and the variable that keeps it.
#include <string>

#include "connectors/list/tests/list_flow_support.h"
#include "testsupport/libraries.h"
#include "testsupport/temp_home.h"

namespace lstest {

std::string TestHome() {
  return testsupport::ServiceTestInstallation(LS_TEST_HOME, {"registry", "run", "logs", "config", "queues"},
                                              LS_TEST_KEEP)
      .root();
}
const char* ListBackendFile() { return "ZVAILSTD.so"; }
void SelectListBackend() {
  testsupport::SelectProvider(std::string(kRootKey) + "\\" + kProviderArea, "ZVAILSTD.DLL");
}

}  // namespace lstest
