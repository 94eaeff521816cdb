// The three message counts of a folder, read from its `_index.xml`: all
// elements (BASEELEMENT/ELEMENT), the new ones (a FLAGS child "/RECENT")
// and the unread ones (a READ child other than "1"; an element without
// READ is not counted). A missing or broken index counts 0 everywhere.
#pragma once

#include <cstdint>
#include <string>

namespace zv::store {

struct FolderCounts {
  int32_t messages = 0;
  int32_t newMessages = 0;
  int32_t unread = 0;
};

FolderCounts CountFolderIndex(const std::string& folderDirectory);

}  // namespace zv::store
