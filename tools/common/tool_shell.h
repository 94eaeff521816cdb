// Outside programs and the system folders. A program is run from an
// argument vector, never through a shell: what the tools ran on their
// original system as "cmd /c echo y| PROGRAM ARGS" (so that the program's
// question is answered) is PROGRAM with ARGS and the line "y" on its
// standard input (answeringYes). A program is run hidden: its output goes
// nowhere unless the caller keeps it. A tool that runs as root starts a
// program only when it passes platform/trusted_files.h (it does not start
// otherwise, and the output kept says why).
#pragma once

#include <string>
#include <vector>

namespace zv::tools {

struct RunRequest {
  std::vector<std::string> argv;  // argv[0] a path, or a name looked for on PATH
  std::string workingFolder{};    // "" = the tool's current folder
  std::string input{};            // what the program reads on its standard input
  std::string* output = nullptr;  // when given, its standard output and error
  bool* started = nullptr;        // when given, whether the program started
};

// Starts the program, waits for its end and returns its exit code; 1 when
// it did not start or ended without an exit code (killed by a signal).
int runAndWait(const RunRequest& request);
int runAndWait(const std::vector<std::string>& argv, const std::string& workingFolder = "");
// The request for argv with "y" on standard input.
RunRequest answeringYes(std::vector<std::string> argv);

// The Windows folder of the installation's stand-ins, <home>/system/windows,
// unless HOMEPATH is set and its value (also an empty one) occurs in it, as
// on a terminal server: then WinDir's value when that is set.
std::string getWindowsFolder();
// <Windows folder>/system32.
std::string getSystemFolder();

}  // namespace zv::tools
