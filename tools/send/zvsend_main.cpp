// zvsend: sends one message through an SMTP server, everything about it
// from the command line (see send_command_line.h). Nothing is printed on
// success; the exit status tells the outcome.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/privileges.h"
#include "tools/send/send_command_line.h"

int main(int argc, char** argv) {
  if (!zv::privileges::startAsInstallationUser("zvsend")) return 1;
  std::vector<std::string> arguments(argv + 1, argv + argc);
  zv::send::RunResult result = zv::send::run(zv::send::commandLineOf(arguments));
  if (!result.errorOutput.empty()) fputs(result.errorOutput.c_str(), stderr);
  return result.exitStatus;
}
