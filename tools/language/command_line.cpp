// The command-line apply.
#include "tools/language/command_line.h"

#include <algorithm>
#include <vector>

#include "tools/language/language_apply.h"
#include "tools/language/token_files.h"

namespace zv::language {

int RunCommandLine(const std::string& commandLine, FILE* err) {
  std::vector<std::string> words;
  size_t start = 0;
  for (;;) {
    size_t end = commandLine.find(' ', start);
    words.push_back(commandLine.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  words.resize(std::max<size_t>(words.size(), 3));
  if (words[0].empty() || words[1].empty() || words[2].empty()) {
    std::fprintf(err, "%s: Invalid arguments\n", kProgramTitle);
    return kExitInvalidArguments;
  }
  std::string refused = applyTranslationSilently({words[0], words[1], words[2]});
  if (!refused.empty()) {
    std::fprintf(err, "%s: %s\n", kProgramTitle, refused.c_str());
    return kExitRefused;
  }
  return kExitApplied;
}

}  // namespace zv::language
