// A throw-away installation for the option file tests: ZELVANE_HOME and the
// single locations point below a fresh temporary folder (set during static
// initialisation, before anything reads them), `Configuration Directory`
// names its config/ folder, and the folder goes when the tests end.
#pragma once

#include <string>
#include <vector>

#include "testsupport/files.h"

namespace sotdtest {

using testsupport::MakeFolder;  // with its parents
using testsupport::ReadBytes;   // "" when missing
using testsupport::WriteBytes;  // makes the folder

std::string HomeDirectory();
std::string ConfigDirectory();                  // <home>/config
std::string ConfigFile(const std::string& relative);

void ClearConfiguration();  // empties config/
bool Exists(const std::string& path);  // follows links
// Every file and folder below config/, relative, sorted.
std::vector<std::string> ConfigListing();

}  // namespace sotdtest
