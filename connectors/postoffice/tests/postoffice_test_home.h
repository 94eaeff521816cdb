// The one temporary installation of the connector's unit tests.
#pragma once

#include "testsupport/temp_home.h"

namespace postofficetest {

inline testsupport::TempHome& Home() {
  static testsupport::TempHome home("postoffice-tests");
  return home;
}

}  // namespace postofficetest
