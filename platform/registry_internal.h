// Pieces of the registry shared by its own files (not for callers): the value
// line syntax that both the key files and ".reg" files use, and the store
// operations that export and import build on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

namespace zv::reg::detail {

// One value line: "name"=data or @=data; hex data is wrapped onto
// continuation lines ending in "\". No final line feed.
std::string formatValueLine(const NamedValue& value);

// A line of text after joining continuations, with the number of its first
// physical line.
struct LogicalLine {
  size_t number = 0;
  std::string text;
};
std::vector<LogicalLine> logicalLines(std::string_view text);

// Parses a value line. value is empty for a deletion ("name"=-). wideStrings:
// the hex(1), hex(2) and hex(7) bytes are UTF-16LE (a Unicode ".reg" file)
// and become UTF-8.
bool parseValueLine(std::string_view line, std::string& name, std::optional<Value>& value,
                    bool wideStrings, std::string& error);

// UTF-16LE bytes to UTF-8 text (unpaired surrogates become U+FFFD).
std::string utf16leToUtf8(std::string_view bytes);

// A change to one value of a key: set, or delete when value is empty.
struct ValueChange {
  std::string name;
  std::optional<Value> value;
};
// Applies the changes in one locked read-modify-write, creating the key.
bool applyChanges(Hive hive, std::string_view key, const std::vector<ValueChange>& changes);

// How many key files the process's registry cache has read from disk.
uint64_t keyFileReads();

// The key's path in the case it was created with ("" for the hive root).
std::optional<std::string> storedKeyName(Hive hive, std::string_view key);

}  // namespace zv::reg::detail
