// SHA-256 of a byte string, computed here: a program that needs one digest
// (a stable item name) does not pay for starting the crypto library.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace zv {

std::array<uint8_t, 32> Sha256(std::string_view bytes);

}  // namespace zv
