// The classification table again with the list backend over SQLite.
#include <gtest/gtest.h>

#include "connectors/list/tests/classification_cases.h"
#include "connectors/list/tests/list_flow_support.h"
#include "providers/odbc/tests/odbc_test_database.h"
#include "testsupport/temp_home.h"

namespace lstest {

// Runs the shared classification table against the database backend by supplying the hooks that
// name the installation, the backend file and its settings; the database helpers get the same home
// through odbctest::TestHome.
std::string TestHome() {
  return testsupport::ServiceTestInstallation("ls-odbc", {"registry", "run", "logs", "config", "queues"},
                                              "LS_ODBC_TESTS_KEEP")
      .root();
}
const char* ListBackendFile() { return "ZVAILSDB.so"; }
void SelectListBackend() {
  odbctest::ConfigureArea(kProviderArea);
  SetString(std::string(kRootKey) + "\\" + kProviderArea + "\\MySQL", "Provider DLL", "ZVAILSDB.DLL");
  // Clears the tables, which lie outside the list files, so rows from earlier work cannot affect a
  // classification.
  odbctest::EmptyTables();
}

}  // namespace lstest

namespace odbctest {
std::string TestHome() { return lstest::TestHome(); }
}  // namespace odbctest

namespace {

TEST(ListConnectorOverDatabase, ClassifiesInTheRulesOrder) { lstest::RunClassificationTable(); }

}  // namespace
