// Names a store held, folded as every store's equal compare could take them.
#include "admin/console/stored_names.h"

#include <exception>

namespace zv::console {

// Keeps a set of folded names so that mayHold can rule a name out without asking the store; a name
// that cannot be folded, a listing past the limit or one that throws sets everything_, and mayHold
// then answers true until clear.
StoredNames::StoredNames(size_t limit, const std::function<void(const NameVisit&)>& list) {
  try {
    size_t seen = 0;
    list([&](const std::string& name) {
      if (++seen > limit) {
        everything_ = true;
        return false;
      }
      add(name);
      return true;
    });
  } catch (const std::exception&) {
    everything_ = true;
  }
}

void StoredNames::add(std::string_view name) {
  if (std::optional<std::string> key = folded(name)) names_.insert(std::move(*key));
  else everything_ = true;
}

bool StoredNames::mayHold(std::string_view name) const {
  if (everything_) return true;
  const std::optional<std::string> key = folded(name);
  return !key || names_.contains(*key);
}

void StoredNames::clear() {
  names_.clear();
  everything_ = false;
}

std::optional<std::string> StoredNames::folded(std::string_view name) {
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  std::string key(name);
  for (char& c : key) {
    // Bytes from 0x80 up fail here whether char is signed (below 0x20) or unsigned (above 0x7e).
    if (c < 0x20 || c > 0x7e) return std::nullopt;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return key;
}

}  // namespace zv::console
