// Names a store held when an import began, and those the import added since,
// in the form every store's equal compare could take them: letters in one
// case, trailing blanks dropped. A name not held is not in the store (but for
// another program adding it meanwhile, as between any look-up and its add);
// a name that may be held is asked of the store, which answers as always.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace zv::console {

// Takes one name of a listing; false stops it.
using NameVisit = std::function<bool(const std::string&)>;

class StoredNames {
 public:
  StoredNames() = default;
  // Up to limit names from list; more than that, or a failed listing, and
  // every name may be held.
  StoredNames(size_t limit, const std::function<void(const NameVisit&)>& list);

  void add(std::string_view name);
  bool mayHold(std::string_view name) const;
  void clear();

 private:
  // Beyond printable ASCII a database collation may count other texts equal.
  static std::optional<std::string> folded(std::string_view name);

  std::unordered_set<std::string> names_;
  bool everything_ = false;
};

}  // namespace zv::console
