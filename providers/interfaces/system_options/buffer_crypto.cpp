// The buffer functions over the password scrambler.
#include "providers/interfaces/system_options/buffer_crypto.h"

#include <cstring>
#include <string>

#include "common/scrambler.h"
#include "common/settings/tables/system_area.h"
namespace zv::sysopt {
namespace {

// A result that does not fit out is refused with an empty out.
int copyOut(std::string_view text, std::span<char> out) {
  if (text.size() >= out.size()) {
    out[0] = '\0';
    return 0;
  }
  memmove(out.data(), text.data(), text.size());
  out[text.size()] = '\0';
  return 1;
}

}  // namespace

int32_t bufferSeed(std::string_view key) {
  // The declared defaults are the built-in weights texts already stored were scrambled with.
  uint32_t first = zv::settings::readNumber(zv::settings::system_area::BufferKeyFirstWeight);
  uint32_t step = zv::settings::readNumber(zv::settings::system_area::BufferKeyWeightStep);
  uint32_t seed = 0;
  for (size_t i = 0; i < key.size(); ++i) {
    auto code = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(key[i])));
    seed += code * (first + static_cast<uint32_t>(i) * step);
  }
  return static_cast<int32_t>(seed);
}

int EncryptBuffer(const char* key, const char* input, std::span<char> out) {
  if (input == nullptr || out.data() == nullptr || out.empty()) return 0;
  std::string_view text = input;
  if (key == nullptr || key[0] == '\0') return copyOut(text, out);
  if (text.size() > kBufferPlainLimit) {
    out[0] = '\0';
    return 0;
  }
  return copyOut(text.empty() ? std::string() : zv::scrambler::scramble(text, bufferSeed(key)), out);
}

int DecryptBuffer(const char* key, const char* input, std::span<char> out) {
  if (input == nullptr || out.data() == nullptr || out.empty()) return 0;
  std::string_view text = input;
  if (key == nullptr || key[0] == '\0') return copyOut(text, out);
  if (text.empty()) {
    out[0] = '\0';
    return 1;
  }
  auto clear = text.size() <= 2 + 2 * kBufferPlainLimit ? zv::scrambler::unscramble(text, bufferSeed(key))
                                                         : std::nullopt;
  if (!clear) {
    out[0] = '\0';
    return 0;
  }
  return copyOut(*clear, out);
}

size_t EncryptBufferRoom(const char* key, const char* input) {
  if (input == nullptr) return 0;
  size_t length = strlen(input);
  return key == nullptr || key[0] == '\0' ? length + 1 : 2 + 2 * length + 1;
}

size_t DecryptBufferRoom(const char* input) { return input == nullptr ? 0 : strlen(input) + 1; }

}  // namespace zv::sysopt
