// Indexes of a table's lines by key.
#include "providers/tab/engine/line_index.h"

#include <algorithm>

namespace zv::tab {

// An index is filled by one scan on first use; after that only Follow keeps it in step, so a
// caller that changes the lines must call Follow or Clear before asking again.
const std::vector<size_t>& LineIndexes::Positions(const TableLines& lines, LineKey keyOf, const std::string& key) {
  auto index = std::find_if(indexes_.begin(), indexes_.end(), [&](const Index& one) { return one.keyOf == keyOf; });
  if (index == indexes_.end()) {
    index = indexes_.insert(indexes_.end(), Index{keyOf, {}});
    for (size_t i = 0; i < lines.size(); ++i) index->positions[keyOf(lines[i])].push_back(i);
  }
  // An unknown key gets this shared empty list, so a lookup adds no entry to the map.
  static const std::vector<size_t> none;
  auto found = index->positions.find(key);
  return found == index->positions.end() ? none : found->second;
}

void LineIndexes::Follow(const TableLines& lines, std::span<const size_t> edited, std::span<const std::string> before,
                         size_t oldSize) {
  // Removed lines shift the positions after them, so the indexes are dropped and built again on
  // demand.
  if (lines.size() < oldSize) {
    Clear();
    return;
  }
  for (Index& index : indexes_) {
    for (size_t i = 0; i < edited.size(); ++i) {
      const size_t position = edited[i];
      if (lines[position] == before[i]) continue;
      std::string was = index.keyOf(before[i]), now = index.keyOf(lines[position]);
      if (now == was) continue;
      std::vector<size_t>& from = index.positions[was];
      if (auto at = std::find(from.begin(), from.end(), position); at != from.end()) from.erase(at);
      // This may rehash the map, but references to its elements, such as from, stay valid.
      std::vector<size_t>& to = index.positions[now];
      // Keeps positions ascending: 4 goes into {2, 7} as {2, 4, 7}.
      to.insert(std::lower_bound(to.begin(), to.end(), position), position);
    }
    for (size_t position = oldSize; position < lines.size(); ++position)
      index.positions[index.keyOf(lines[position])].push_back(position);
  }
}

}  // namespace zv::tab
