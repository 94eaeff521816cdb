// The classes of ZVAOSO over the system options front ZVAISO: options
// (Option), registry values of the selected host (Setting) and the suite's
// services on it (Services).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/automation/dispatch.h"

namespace zv::automation::options {

inline constexpr const char* kProgIds[] = {"ZVAOSO.Option", "ZVAOSO.Setting", "ZVAOSO.Services"};

Dispatch* newOption();
Dispatch* newSetting();
Dispatch* newServices();

// A DWORD written as decimal text: an optional sign and digits, blanks
// around them allowed, within the signed or unsigned 32-bit range (so "-1"
// and "4294967295" are the same DWORD). nullopt for anything else.
std::optional<uint32_t> parseDwordText(std::string_view text);

}  // namespace zv::automation::options
