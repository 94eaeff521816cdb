// A file read into memory in one piece (messages and dictionaries are read
// whole, then walked line by line).
#pragma once

#include <string>

namespace zv::bayes {

// False when the file cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string& data);

}  // namespace zv::bayes
