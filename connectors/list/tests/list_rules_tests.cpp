// The classification table with the tab-delimited list backend.
#include <gtest/gtest.h>

#include "connectors/list/tests/classification_cases.h"
#include "connectors/list/tests/list_flow_support.h"
#include "testsupport/libraries.h"
#include "testsupport/temp_home.h"

namespace lstest {

std::string TestHome() {
  return testsupport::ServiceTestInstallation("ls-rules", {"registry", "run", "logs", "config", "queues"},
                                              "LS_RULES_TESTS_KEEP")
      .root();
}
const char* ListBackendFile() { return "ZVAILSTD.so"; }
void SelectListBackend() {
  testsupport::SelectProvider(std::string(kRootKey) + "\\" + kProviderArea, "ZVAILSTD.DLL");
}

}  // namespace lstest

namespace {

TEST(ListConnector, ClassifiesInTheRulesOrder) { lstest::RunClassificationTable(); }

}  // namespace
