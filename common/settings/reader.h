// The one reader and writer of declared settings. A missing value reads as
// the declared default, a number out of bounds as the declaration says, an
// empty text as missing unless declared otherwise.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/settings/setting.h"

namespace zv::settings {

// The setting as declared, read at another key that holds the same values
// (the area of a front a caller names, say). The key must outlive the copy.
constexpr Setting relocated(const Setting& model, std::string_view key) {
  Setting moved = model;
  moved.key = key;
  return moved;
}

// The key path of the setting, with its "*" components replaced by subkey.
std::string keyOf(const Setting& setting, std::string_view subkey = {});

uint32_t readNumber(const Setting& setting, std::string_view subkey = {});
std::string readText(const Setting& setting, std::string_view subkey = {});
// The value as stored, without default or bounds (nullopt when missing).
std::optional<uint32_t> storedNumber(const Setting& setting, std::string_view subkey = {});
std::optional<std::string> storedText(const Setting& setting, std::string_view subkey = {});
// The stored data as text, whatever its type and length (a multi-string
// whole): for the readers that check a text's width themselves or take
// lists longer than a text setting holds.
std::optional<std::string> rawText(const Setting& setting, std::string_view subkey = {});

bool writeNumber(const Setting& setting, uint32_t value, std::string_view subkey = {});
bool writeText(const Setting& setting, std::string_view value, std::string_view subkey = {});
bool erase(const Setting& setting, std::string_view subkey = {});

}  // namespace zv::settings
