// The spam training tool's command line: build, merge, prune and verify
// dictionaries, score one message, and ask a running plug-in to reload or
// save its dictionary through the registry flags.
#pragma once

#include <string>
#include <vector>

#include "filters/bayes/token_dictionary.h"

namespace zv::bayes {

// arguments are the option and its values (without the program's name).
// Everything printed goes to console. The exit code: 1, or 2 when the
// dictionary named could not be loaded (nothing is then written to it).
int RunSpamCommand(const std::vector<std::string>& arguments, const ConsoleWriter& console);

}  // namespace zv::bayes
