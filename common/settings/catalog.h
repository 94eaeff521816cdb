// Every declared table, for the tools that list settings (zvreg defaults)
// and the check that no setting is spelt outside its table.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "common/settings/setting.h"

namespace zv::settings {

std::span<const Table* const> allTables();

// The tables whose key is this key (each "*" component of a table's key
// matches one component: "*\*\Providers\Configuration" matches
// CONNECTORS\SF\Providers\Configuration), in catalog order.
std::vector<const Table*> tablesFor(std::string_view key);

// Where a table's key has stars, the part of key that stands for them
// ("CONNECTORS\SF"; "" when the key has none or does not match).
std::string_view subkeyIn(const Table& table, std::string_view key);

}  // namespace zv::settings
