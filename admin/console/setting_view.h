// What the console's settings views share: the key of a declared setting
// (common/settings/tables) as a view names it. The registry matches key
// names without regard to case and keeps the case a key was made with, so
// a view keeps the spelling it has always made its keys with: the part of
// the declared key that names one of the view's keys (without regard to
// case, whole components) is spelt as the view spells it.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "common/settings/setting.h"

namespace zv::console {

// The declared key, its "*" components replaced by subkey, respelt.
std::string ViewKey(const settings::Setting& setting, std::string_view subkey,
                    std::span<const std::string_view> spellings);
std::string RespeltKey(std::string key, std::span<const std::string_view> spellings);
inline std::string ViewKey(const settings::Setting& setting, std::string_view subkey,
                           std::initializer_list<std::string_view> spellings) {
  return ViewKey(setting, subkey, std::span<const std::string_view>(spellings.begin(), spellings.size()));
}

}  // namespace zv::console
