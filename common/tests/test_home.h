// A fresh installation root for the whole test program: ZELVANE_HOME,
// ZELVANE_REGISTRY, ZELVANE_RUN_DIR and ZELVANE_EVENT_LOG point below one
// temporary folder, set before any test runs and removed afterwards.
#pragma once

#include <string>

namespace common_test {

const std::string& testRoot();
// A new empty folder below the test root.
std::string freshFolder(const std::string& name);

}  // namespace common_test
