// A file read into memory in one piece (messages and dictionaries are read
// whole, then walked line by line).
#pragma once

#include <string>

namespace zv::bayes {

// False when the file cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string& data);

// The next line of data from position as a C text-mode read of a buffer of
// limit + 1 characters gives it: CR LF as LF, at most limit characters a
// read. False at the end.
bool NextTextModeLine(const std::string& data, size_t& position, size_t limit, std::string& line);

}  // namespace zv::bayes
