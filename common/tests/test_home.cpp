// Points the installation at a temporary folder before the first test.
#include "common/tests/test_home.h"

#include "testsupport/files.h"
#include "testsupport/temp_home.h"

namespace common_test {
namespace {

testsupport::TempHome& home() {
  static testsupport::TempHome folder("common-tests");
  return folder;
}

[[maybe_unused]] const bool homeFirst = (home(), true);

}  // namespace

const std::string& testRoot() { return home().root(); }

std::string freshFolder(const std::string& name) { return testsupport::FreshFolder(testRoot() + "/" + name); }

}  // namespace common_test
