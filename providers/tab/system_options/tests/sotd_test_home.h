// A throw-away installation for the option file tests: ZELVANE_HOME and the
// single locations point below a fresh temporary folder (set during static
// initialisation, before anything reads them), `Configuration Directory`
// names its config/ folder, and the folder goes when the tests end.
#pragma once

#include <string>
#include <vector>

namespace sotdtest {

std::string HomeDirectory();
std::string ConfigDirectory();                  // <home>/config
std::string ConfigFile(const std::string& relative);

void ClearConfiguration();  // empties config/
std::string ReadBytes(const std::string& path);  // "" when missing
void WriteBytes(const std::string& path, const std::string& bytes);
bool Exists(const std::string& path);
void MakeFolder(const std::string& path);
// Every file and folder below config/, relative, sorted.
std::vector<std::string> ConfigListing();

}  // namespace sotdtest
