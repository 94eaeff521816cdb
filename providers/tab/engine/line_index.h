// Indexes of a table's lines by key: for each way of folding a line to its
// key (a LineKey), the positions of the lines of each key, first first. Each
// is built on its first use over the lines it is asked about.
#pragma once

#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "providers/tab/engine/tab_table.h"

namespace zv::tab {

class LineIndexes {
 public:
  // The positions in `lines` of the lines whose key (folded by keyOf) is key.
  const std::vector<size_t>& Positions(const TableLines& lines, LineKey keyOf, const std::string& key);
  // After a keyed edit of `lines`: the lines at `edited`, which held `before`
  // ahead of the edit, may have been changed in place and lines appended past
  // `oldSize`; every index follows. Lines that were lost drop the indexes.
  void Follow(const TableLines& lines, std::span<const size_t> edited, std::span<const std::string> before,
              size_t oldSize);
  void Clear() { indexes_.clear(); }

 private:
  struct Index {
    LineKey keyOf = nullptr;
    std::unordered_map<std::string, std::vector<size_t>> positions;
  };
  std::vector<Index> indexes_;
};

}  // namespace zv::tab
