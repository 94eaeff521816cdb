// The store is the one owner of folders: no source outside store/ includes
// the store's XML wrapper, its index lock, index document or records, or
// the code that writes its flag files and scans folders. Services change a
// folder through store/mail_folder.h and find it through store/mail_layout.h.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Headers that are the store's own business.
bool storeInternal(const std::string& header) {
  static const char* kOwn[] = {
      "store/index_lock.h",   "store/index_document.h", "store/store_index.h", "store/index_record.h",
      "store/store_records.h", "store/index_files.h",   "store/index_load.h",  "store/index_save.h",
      "store/index_cache.h",  "store/message_element.h", "store/flag_files.h",  "store/folder_scan.h",
      "store/delivered_counters.h",
  };
  if (header.starts_with("store/xml/")) return true;
  for (const char* own : kOwn)
    if (header == own) return true;
  return false;
}

// The header of an #include "..." line, or "".
std::string includedHeader(const std::string& line) {
  size_t at = line.find_first_not_of(" \t");
  if (at == std::string::npos || line.compare(at, 8, "#include") != 0) return {};
  const size_t open = line.find('"', at);
  const size_t close = open == std::string::npos ? open : line.find('"', open + 1);
  return close == std::string::npos ? std::string() : line.substr(open + 1, close - open - 1);
}

TEST(StoreOwnership, NoSourceOutsideTheStoreIncludesItsIndexOrFlagFiles) {
  const fs::path root = ZV_SOURCE_DIR;
  ASSERT_TRUE(fs::exists(root / "store" / "mail_folder.h")) << root;
  std::vector<std::string> found;
  size_t sources = 0;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = it->path().filename().string();
    if (it->is_directory()) {
      // The store itself, builds and the version control's own folder.
      const bool topLevel = it.depth() == 0;
      if ((topLevel && name == "store") || name.starts_with("build") || name.starts_with(".")) it.disable_recursion_pending();
      continue;
    }
    const std::string extension = it->path().extension().string();
    if (extension != ".cpp" && extension != ".h") continue;
    ++sources;
    std::ifstream in(it->path());
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      const std::string header = includedHeader(line);
      if (!header.empty() && storeInternal(header))
        found.push_back(fs::relative(it->path(), root).string() + ":" + std::to_string(number) + " " + header);
    }
  }
  EXPECT_GT(sources, 100u);
  for (const std::string& include : found) ADD_FAILURE() << include;
}

}  // namespace
