// Reading back the event log in tests: what a program reported since a
// point, to check that a failure was named.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace testsupport {

// The number of events in the log now.
size_t EventCount();
// The strings of each event written after the first `before` ones (of
// source, any case, when source is not empty), joined by " | ".
std::vector<std::string> EventTextsSince(size_t before, const std::string& source = "");
// Whether one of those holds every one of the words.
bool EventSince(size_t before, const std::string& source, const std::vector<std::string>& words);

}  // namespace testsupport
