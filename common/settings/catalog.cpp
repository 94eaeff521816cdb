// The list of every declared table.
#include "common/settings/catalog.h"

#include <strings.h>

#include <iterator>
#include <optional>

#include "common/settings/tables/imap.h"
#include "common/settings/tables/root.h"
#include "common/settings/tables/service_w3c.h"

namespace zv::settings {
namespace {

constexpr const Table* kTables[] = {
    &root::kTable,
    &imap::kTable,
    &service_w3c::kTable,
};

bool sameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// key matched against pattern, whose one "*" component stands for one or
// more components of key: the part it stood for, or nullopt.
std::optional<std::string_view> match(std::string_view pattern, std::string_view key) {
  const size_t star = pattern.find("\\*");
  if (star == std::string_view::npos) {
    if (sameText(pattern, key)) return std::string_view{};
    return std::nullopt;
  }
  const std::string_view head = pattern.substr(0, star + 1);  // with its "\"
  const std::string_view tail = pattern.substr(star + 2);     // "" or "\..."
  if (key.size() <= head.size() + tail.size()) return std::nullopt;
  if (!sameText(key.substr(0, head.size()), head)) return std::nullopt;
  if (!sameText(key.substr(key.size() - tail.size()), tail)) return std::nullopt;
  const std::string_view middle = key.substr(head.size(), key.size() - head.size() - tail.size());
  if (middle.empty() || middle.front() == '\\' || middle.back() == '\\') return std::nullopt;
  return middle;
}

}  // namespace

std::span<const Table* const> allTables() { return kTables; }

std::vector<const Table*> tablesFor(std::string_view key) {
  std::vector<const Table*> found;
  for (const Table* table : kTables)
    if (match(table->key, key)) found.push_back(table);
  return found;
}

std::string_view subkeyIn(const Table& table, std::string_view key) {
  return match(table.key, key).value_or(std::string_view{});
}

}  // namespace zv::settings
