// Every declared table, for the tools that list settings (zvreg defaults)
// and the check that no setting is spelt outside its table.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "common/settings/setting.h"

namespace zv::settings {

std::span<const Table* const> allTables();

// The tables whose key is this key (a "*" component of a table's key matches
// one or more components), in catalog order.
std::vector<const Table*> tablesFor(std::string_view key);

// Where a table's key has a "*", the part of key that stands for it ("" when
// the key has none or does not match).
std::string_view subkeyIn(const Table& table, std::string_view key);

}  // namespace zv::settings
