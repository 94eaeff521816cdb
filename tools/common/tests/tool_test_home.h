// The installation of the tools' shared tests: a temporary home made before
// any test runs.
#pragma once

#include <string>

namespace tooltest {

const std::string& home();
std::string home(const std::string& relative);

}  // namespace tooltest
