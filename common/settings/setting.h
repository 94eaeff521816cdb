// One registry setting, declared once: its key, name, kind, the service's
// default, its bounds and what a value out of them gives, the console's
// default where the console shows another one, the value the run command
// writes, and a line of help. Every reader, page and writer of the setting
// works from this declaration (common/settings/tables/).
#pragma once

#include <cstdint>
#include <string_view>

namespace zv::settings {

enum class Kind : uint8_t {
  Number,  // REG_DWORD
  Text,    // REG_SZ (REG_EXPAND_SZ and REG_MULTI_SZ read as their text)
};

// What a number outside [min, max] reads as.
enum class OutOfBounds : uint8_t {
  Default,  // the declared default
  Clamp,    // the nearest bound
};

enum class Hive : uint8_t { LocalMachine, CurrentUser };

struct Setting {
  // Filled by the table that declares the setting.
  Hive hive = Hive::LocalMachine;
  std::string_view key{};  // full key path; "*" components (next to each other) stand for a subkey named at the read
  std::string_view name{};
  Kind kind = Kind::Number;
  // The service's default: what a missing value reads as.
  uint32_t number = 0;
  std::string_view text{};
  // Bounds of a number (inclusive); max 0 means unbounded.
  uint32_t min = 0;
  uint32_t max = 0;
  OutOfBounds outOfBounds = OutOfBounds::Default;
  // An empty text reads as missing (the default) unless this is set.
  bool emptyIsValue = false;
  // The console's default where its page shows another figure than the
  // service's (hasConsole); the console shows the service's otherwise.
  bool hasConsole = false;
  uint32_t consoleNumber = 0;
  std::string_view consoleText{};
  // What the run command's configuration writes (hasSetup).
  bool hasSetup = false;
  uint32_t setupNumber = 0;
  std::string_view setupText{};
  // Set on the host only: remote writers refuse it.
  bool hostOnly = false;
  // Never shown or logged.
  bool secret = false;
  std::string_view help{};

  constexpr bool bounded() const { return max != 0 || min != 0; }
  // The number a read value becomes under the bounds.
  constexpr uint32_t bound(uint32_t value) const {
    if (!bounded()) return value;
    const uint32_t top = max == 0 ? UINT32_MAX : max;
    if (value >= min && value <= top) return value;
    if (outOfBounds == OutOfBounds::Default) return number;
    return value < min ? min : top;
  }
  constexpr uint32_t consoleDefaultNumber() const { return hasConsole ? consoleNumber : number; }
  constexpr std::string_view consoleDefaultText() const { return hasConsole ? consoleText : text; }
};

// The settings of one key, in declaration order.
struct Table {
  std::string_view key;
  std::string_view title;  // what reads the key, for zvreg defaults
  const Setting* const* settings = nullptr;
  size_t count = 0;

  const Setting* const* begin() const { return settings; }
  const Setting* const* end() const { return settings + count; }
  // The setting of that name (without regard to case), or nullptr.
  const Setting* find(std::string_view name) const;
};

}  // namespace zv::settings
