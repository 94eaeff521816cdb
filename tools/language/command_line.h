// The language tool's command line: "<application> <base> <language>"
// applies the translation without a window (the words split at single
// blanks; a missing word is "Invalid arguments").
#pragma once

#include <cstdio>
#include <string>

namespace zv::language {

inline constexpr int kExitApplied = 0;
inline constexpr int kExitRefused = 1;
inline constexpr int kExitInvalidArguments = 2;

// Runs the command line; messages go to err. The exit status.
int RunCommandLine(const std::string& commandLine, FILE* err);

}  // namespace zv::language
