// The Windows folder of the stand-ins: <home>/system/windows, with its
// system folder system32, made on first use. The system folder holds links
// to the stand-in programs by the names the tools run them under (cacls,
// net; later issues add theirs to the table); each link points at the
// stand-ins' tool zvsystem of the application directory, which acts as the
// program its name says. A program named X.EXE in a folder is the file x
// there, found without regard to case.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zv::system {

struct StandInProgram {
  const char* name;     // the link's name in the system folder
  const char* program;  // the program of the application directory it points at
};
const std::vector<StandInProgram>& standInPrograms();

std::string standInWindowsFolder();  // <home>/system/windows
std::string standInSystemFolder();   // <home>/system/windows/system32
// The folder of the suite's programs: Application Directory of the root
// key, else the running program's folder.
std::string programDirectory();
// Makes the folders when missing, and each link of the table that is
// missing (or points elsewhere) and whose program exists; and the
// Framework folders (web_programs.h). A process that runs as root does so
// only when <home>/system passes platform/trusted_files.h; the tools run
// the stand-ins under the same rule.
void ensureWindowsFolder();
// The file a program name names in a folder ("NET.EXE" -> "net"), found
// without regard to case, an exact match first; "" when there is none.
std::string findProgram(std::string_view folder, std::string_view name);

}  // namespace zv::system
