// modMain.Main of zvinstaller: how a command line is read and what it runs.
//
// The command line is the program's arguments joined by single blanks,
// split again at every single blank into tokens numbered from 0 (no
// quoting; two blanks give an empty token; a missing token reads as "").
//   (empty)                    the main window, through the window front
//   one token                  nothing at all, not even a log line
//   /INSLINE <table>::<line>   the insert-line procedure (insert_line.h)
//   <password> <ACTION> [<mode>] [DEBUG]
//                              an installation step; "DEBUG" as token 2 or 3
//                              (any case) sets the debug flag; a password "-"
//                              is read as the first line of standard input
// A step's mode switch, upper-cased, is "/AUTO" (the steps listed in
// Installation\Auto), "/PR", "/U" (removal of a web application) or else
// chooses the action table. Actions and Auto items are compared exactly
// (case-sensitive); an unknown one runs nothing. Every step of form 3 ends
// with the log line "Finished installation procedure on <long date> at
// <long time>". Failing steps are logged and the run goes on; the program
// gives its caller no result (exit 0).
#pragma once

#include <istream>
#include <string>
#include <vector>

#include "tools/installer/installer.h"

namespace zv::installer {

// The tokens of a command line.
std::vector<std::string> commandTokens(const std::string& commandLine);

// Whether the step of a command line works only on the installation's own
// tables and settings (/INSLINE, AV, ANTISPAM): such a run is made as the
// installation's user, the system-wide set-ups stay root's.
bool WorksOnInstallationOnly(const std::string& commandLine);

// A run from a command line that is not empty; boxes and questions go
// through ui, the password "-" is read from input.
void RunCommandLine(Installer& installer, const std::string& commandLine, std::istream& input);

}  // namespace zv::installer
