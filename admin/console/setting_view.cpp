// Keys of declared settings as the console's views spell them.
#include "admin/console/setting_view.h"

#include <strings.h>

#include "common/settings/reader.h"

namespace zv::console {

std::string RespeltKey(std::string key, std::span<const std::string_view> spellings) {
  // The longest spelling that names the key or a key above it.
  size_t best = 0;
  std::string_view chosen;
  for (std::string_view spelling : spellings) {
    if (spelling.size() <= best || spelling.size() > key.size()) continue;
    if (strncasecmp(key.data(), spelling.data(), spelling.size()) != 0) continue;
    if (key.size() > spelling.size() && key[spelling.size()] != '\\') continue;
    best = spelling.size();
    chosen = spelling;
  }
  if (best) key.replace(0, best, chosen);
  return key;
}

std::string ViewKey(const settings::Setting& setting, std::string_view subkey,
                    std::span<const std::string_view> spellings) {
  return RespeltKey(settings::keyOf(setting, subkey), spellings);
}

}  // namespace zv::console
