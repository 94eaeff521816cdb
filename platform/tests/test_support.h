// Helpers for the platform tests: a fresh installation folder per test, and
// running a piece of a test in a child process.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "testsupport/processes.h"
#include "testsupport/temp_home.h"

namespace zvtest {

// Points every location of the installation at a new temporary folder, with
// nothing in it yet, and removes it again.
class TempHome : public testsupport::TempHome {
 public:
  TempHome() : testsupport::TempHome("platform-test", {}) {}
};

// Runs body in a forked child; the child's exit status (0 when body returns
// true). gtest assertions in the child do not reach the parent, so bodies
// report through their result.
inline int inChild(const std::function<bool()>& body) {
  return testsupport::RunInChild([&] { return body() ? 0 : 1; }).exitCode;
}

}  // namespace zvtest
