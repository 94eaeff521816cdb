// Queue items as the tests of the connectors see them: the message files of
// a folder, a value of a command file, and an item dropped the way an
// outside transfer agent drops it.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

// The *.MAI files of a folder, sorted.
std::vector<std::string> MessageFileNames(const std::string& folder);
// The value of key in a command file (CR LF or LF lines), "" when absent.
std::string CommandFileValue(const std::string& commandFile, const std::string& key);
// Writes queueFolder/Messages/name, then the command file queueFolder/name
// under a temporary name and renamed, so a collector never sees half an item.
void DropQueueItem(const std::string& queueFolder, const std::string& name, const std::string& message,
                   const std::string& commandText);

}  // namespace testsupport
