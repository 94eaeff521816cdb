// The backend and front tests keep their database in the tab tests' home.
#include "providers/odbc/tests/odbc_test_database.h"
#include "providers/tab/tests/tab_test_home.h"

namespace odbctest {

std::string TestHome() { return tabtest::HomeDirectory(); }

}  // namespace odbctest
