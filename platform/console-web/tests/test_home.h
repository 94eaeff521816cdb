// The installation of the web console's test program, made before any
// test code reads ZELVANE_HOME.
#pragma once

#include "testsupport/temp_home.h"

namespace webtest {

testsupport::TempHome& testHome();

}  // namespace webtest
