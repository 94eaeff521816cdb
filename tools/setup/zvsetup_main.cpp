// zvsetup: creates (or keeps) the default configuration of an installation
// and, with --run, starts what the suite has to run.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/setup/default_config.h"

namespace {

void usage() {
  std::fprintf(stderr,
               "usage: zvsetup --home FOLDER --app-dir FOLDER [--run]\n"
               "  Creates the default configuration under FOLDER (kept when it exists).\n");
}

}  // namespace

int main(int argc, char** argv) {
  zv::setup::SetupOptions options;
  bool run = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--home" && i + 1 < argc) {
      options.home = argv[++i];
    } else if (arg == "--app-dir" && i + 1 < argc) {
      options.appDirectory = argv[++i];
    } else if (arg == "--run") {
      run = true;
    } else {
      usage();
      return 2;
    }
  }
  if (options.home.empty() || options.appDirectory.empty()) {
    usage();
    return 2;
  }
  // Everything below reads and writes the installation's own registry.
  setenv("ZELVANE_HOME", options.home.c_str(), 1);

  zv::setup::SetupReport report;
  std::string error;
  if (!zv::setup::createDefaultConfiguration(options, report, error)) {
    std::fprintf(stderr, "zvsetup: %s\n", error.c_str());
    return 1;
  }
  for (const std::string& line : report.created) std::printf("created %s\n", line.c_str());
  std::printf("Configuration: %s\n", options.home.c_str());
  if (run) {
    std::printf("No service of the suite exists yet; nothing was started.\n");
  }
  return 0;
}
