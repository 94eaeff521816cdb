// The installer tests' installation and runs of zvinstaller in it.
#pragma once

#include <string>
#include <vector>

namespace installertest {

// The temporary installation (made before any test runs), with its
// Application Directory, Configuration Directory and short table waits.
const std::string& home();
std::string home(const std::string& relative);
std::string configFolder();

struct Run {
  int exitCode = -1;
  std::string output;  // standard output and error
};
// zvinstaller with these arguments and input on its standard input.
Run runInstaller(const std::vector<std::string>& args, const std::string& input = "");

// The log's messages without their time stamps; [] when there is no log.
std::vector<std::string> logMessages();
std::string logPath();
void removeLog();

}  // namespace installertest
