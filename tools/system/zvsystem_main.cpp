// zvsystem: the stand-ins' tool, and under the names of the stand-in
// programs those programs (system_commands.h).
#include <signal.h>

#include <iostream>

#include "platform/paths.h"
#include "tools/system/system_commands.h"

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string path = argc > 0 ? argv[0] : "zvsystem";
  return zv::tools::runSystemProgram(zv::path::fileName(path), args, std::cin, std::cout, std::cerr, path);
}
