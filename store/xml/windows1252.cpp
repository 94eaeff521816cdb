// Windows-1252 <-> UTF-8 for text that crosses into and out of XML documents.
#include "store/xml/windows1252.h"

#include <cstdint>

namespace zv::store::xml {
namespace {

// Characters of 0x80-0x9F; 0 marks the unassigned bytes, which keep the C1
// control of the same number.
constexpr char32_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Writes at most three bytes, enough here because every character passed in is a byte value or a
// kHigh entry, all below 0x10000. 0x20AC becomes E2 82 AC.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

char toWindows1252(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
  for (unsigned i = 0; i < 32; ++i) {
    // An unassigned slot stands for its own number, so U+0081 gives byte 0x81 back, while U+0080
    // matches no slot and ends as '?'.
    char32_t mapped = kHigh[i] ? kHigh[i] : 0x80 + i;
    if (mapped == c) return static_cast<char>(0x80 + i);
  }
  return '?';
}

// Decodes one UTF-8 sequence at text[i]; advances i. Malformed input gives
// U+FFFD and consumes one byte.
char32_t decodeOne(std::string_view text, size_t& i) {
  auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
  uint8_t lead = byte(i);
  // Count of continuation bytes the lead announces; -1 for a byte that cannot start a sequence.
  int extra = lead < 0x80 ? 0 : (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2 : (lead & 0xF8) == 0xF0 ? 3 : -1;
  if (extra == 0) {
    ++i;
    return lead;
  }
  // The last byte needed is at i + extra, so E2 82 at the end of the text counts as cut short.
  if (extra < 0 || i + static_cast<size_t>(extra) >= text.size()) {
    ++i;
    return 0xFFFD;
  }
  // Keeps the lead's payload bits: mask 0x1F, 0x0F or 0x07 for one, two or three continuation
  // bytes.
  char32_t c = lead & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    uint8_t next = byte(i + static_cast<size_t>(k));
    if ((next & 0xC0) != 0x80) {
      // Only the lead is skipped, so C3 41 reads as U+FFFD and then 'A'.
      ++i;
      return 0xFFFD;
    }
    c = (c << 6) | (next & 0x3F);
  }
  i += static_cast<size_t>(extra) + 1;
  return c;
}

}  // namespace

// Cannot fail: each byte has a character, and Utf8ToWindows1252 turns it back into the same byte.
std::string Windows1252ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    auto b = static_cast<uint8_t>(ch);
    if (b < 0x80)
      out += ch;
    else if (b < 0xA0)
      appendUtf8(out, kHigh[b - 0x80] ? kHigh[b - 0x80] : b);
    else
      appendUtf8(out, b);
  }
  return out;
}

std::string Utf8ToWindows1252(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // decodeOne moves i by at least one byte, so the loop ends and the result is never longer than
  // text.
  for (size_t i = 0; i < text.size();) out += toWindows1252(decodeOne(text, i));
  return out;
}

}  // namespace zv::store::xml
