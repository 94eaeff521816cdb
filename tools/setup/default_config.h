// The working default configuration that the run command creates under one
// installation folder. Every step keeps what already exists, so running the
// setup again never loses configuration or mail.
#pragma once

#include <string>
#include <vector>

namespace zv::setup {

struct SetupOptions {
  std::string home;          // installation folder (ZELVANE_HOME)
  std::string appDirectory;  // folder of the built programs and libraries
};

struct SetupReport {
  std::vector<std::string> created;  // what this run created (folders, values)
};

// Creates the folders and the registry values that are missing.
bool createDefaultConfiguration(const SetupOptions& options, SetupReport& report, std::string& error);

}  // namespace zv::setup
