// Queue items for the connectors' tests.
#include "testsupport/queue_items.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "testsupport/files.h"

namespace testsupport {

namespace fs = std::filesystem;

std::vector<std::string> MessageFileNames(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(folder, ignored)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file() && name.size() > 4 && name.compare(name.size() - 4, 4, ".MAI") == 0)
      names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string CommandFileValue(const std::string& commandFile, const std::string& key) {
  const std::string text = ReadBytes(commandFile);
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    std::string line = text.substr(start, (end == std::string::npos ? text.size() : end) - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return "";
}

void DropQueueItem(const std::string& queueFolder, const std::string& name, const std::string& message,
                   const std::string& commandText) {
  const std::string folder = queueFolder.ends_with('/') ? queueFolder : queueFolder + "/";
  WriteBytes(folder + "Messages/" + name, message);
  const std::string temporary = folder + "." + name + ".part";
  WriteBytes(temporary, commandText);
  fs::rename(temporary, folder + name);
}

}  // namespace testsupport
