// What the dependency script installs for the tests (a server to run as a
// peer, a client, a scanner): a test that needs one and does not find it
// fails in CI (CI=true), where the script has run and a missing program is
// a fault, and is skipped elsewhere with the name of what is missing.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

// True when the environment says the tests run in CI (CI=true).
bool InContinuousIntegration();
// The first of the candidate paths that is an executable file, "" when none.
std::string FindExecutable(const std::vector<std::string>& candidates);

}  // namespace testsupport

// In a test body or SetUp (of a file that includes GoogleTest): fails (in
// CI) or skips the test when present is false; what names the missing
// dependency.
#define ZV_REQUIRE_DEPENDENCY(present, what)                                                              \
  do {                                                                                                    \
    if (!(present)) {                                                                                     \
      if (::testsupport::InContinuousIntegration())                                                       \
        GTEST_FAIL() << (what) << " is missing; the dependency script (scripts/install-deps.sh) installs it"; \
      else                                                                                                \
        GTEST_SKIP() << (what) << " is not installed (scripts/install-deps.sh installs it)";              \
    }                                                                                                     \
  } while (0)

// In a test body or SetUp: fails the test when one of the suite's own
// programs or libraries that it needs was not built; what names it. The
// build makes every one, so a missing one is a fault and never a skip.
#define ZV_REQUIRE_BUILT(present, what)                                                   \
  do {                                                                                    \
    if (!(present)) GTEST_FAIL() << (what) << " was not built (scripts/build.sh builds it)"; \
  } while (0)
