// The test program's installation.
#include "platform/console-web/tests/test_home.h"

namespace webtest {

testsupport::TempHome& testHome() {
  static testsupport::TempHome home("console-web-tests");
  return home;
}

namespace {
[[maybe_unused]] const bool kHomeMade = (testHome(), true);
}  // namespace

}  // namespace webtest
