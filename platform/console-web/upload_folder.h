// The files a browser uploads for a file prompt: kept owner-only in the
// run folder's uploads/ under a name of their own, written whole, never
// through a link (a link in place of uploads/ is refused), and removed
// again when the console stops.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace zv::consoleweb {

class UploadFolder {
 public:
  // folder: <run folder>/uploads.
  explicit UploadFolder(std::string folder);

  // Writes bytes as a new file named fileName; its path, or "" with error
  // set.
  std::string keep(const std::string& fileName, std::string_view bytes, std::string& error);
  // Removes every file kept so far.
  void removeKept();

 private:
  std::mutex lock_;
  std::string folder_;
  std::vector<std::string> kept_;
};

}  // namespace zv::consoleweb
