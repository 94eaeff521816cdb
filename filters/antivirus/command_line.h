// The scanner's command line as an argument list: the parameter template is
// split into words at blanks (double quotes group a word and are dropped),
// then "[AGENT]" and "[FILENAME]" are replaced inside the words, so the part
// file's path is always one whole argument and no shell ever reads it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zv::antivirus {

std::vector<std::string> SplitCommandWords(std::string_view parameters);
// The words with every "[AGENT]" and "[FILENAME]" replaced (case-sensitive).
std::vector<std::string> BuildScannerCommand(std::string_view parameters, std::string_view agent,
                                             std::string_view filePath);
// The words joined by blanks, a word holding a blank in double quotes: the
// command line as reports show it.
std::string CommandLineText(const std::vector<std::string>& words);

}  // namespace zv::antivirus
