// Wide texts (UTF-32 wchar_t) to 8-bit code pages. The ANSI code page is
// Windows-1252; characters it cannot hold become "?".
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

#include "common/charset.h"
#include "common/result_codes.h"
#include "platform/utf8.h"
namespace {

constexpr unsigned kCodePageAnsi = 0;  // CP_ACP
constexpr unsigned kCodePageAscii = 20127;
constexpr unsigned kCodePageLatin1 = 28591;
constexpr unsigned kCodePageUtf8 = 65001;
constexpr unsigned kCodePageWindows1252 = 1252;

// Characters of 0x80-0x9F in Windows-1252; 0 marks the five unassigned bytes,
// which carry the C1 control of the same number.
constexpr char32_t kWindows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char toWindows1252(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
  for (unsigned i = 0; i < 32; ++i) {
    char32_t mapped = kWindows1252High[i] ? kWindows1252High[i] : 0x80 + i;
    if (mapped == c) return static_cast<char>(0x80 + i);
  }
  return '?';
}


// False for a code page this converter does not know.
bool convert(const wchar_t* text, unsigned codePage, std::string& out) {
  for (const wchar_t* p = text; *p; ++p) {
    auto c = static_cast<char32_t>(*p);
    switch (codePage) {
      case kCodePageAnsi:
      case kCodePageWindows1252: out += toWindows1252(c); break;
      case kCodePageLatin1: out += c <= 0xFF ? static_cast<char>(c) : '?'; break;
      case kCodePageAscii: out += c < 0x80 ? static_cast<char>(c) : '?'; break;
      case kCodePageUtf8: zv::utf8::append(out, c); break;
      default: return false;
    }
  }
  return true;
}

char* heapCopy(const std::string& text) {
  char* copy = static_cast<char*>(malloc(text.size() + 1));
  if (copy) memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

}  // namespace

char* WideToAnsi(const wchar_t* text, char* buffer, int bufferSize) {
  if (!buffer || bufferSize <= 0) return buffer;
  std::string converted;
  if (text) convert(text, kCodePageAnsi, converted);
  size_t length = converted.size() < static_cast<size_t>(bufferSize) ? converted.size()
                                                                     : static_cast<size_t>(bufferSize) - 1;
  memcpy(buffer, converted.data(), length);
  buffer[length] = '\0';
  return buffer;
}

long WideToAnsiAlloc(const wchar_t* text, char** output, unsigned codePage) {
  if (!output) return E_UNEXPECTED;
  *output = nullptr;
  std::string converted;
  if (text && !convert(text, codePage, converted)) return E_UNEXPECTED;
  *output = heapCopy(converted);
  if (!*output) return E_OUTOFMEMORY;
  return text ? S_OK : E_UNEXPECTED;
}

namespace zv {

bool IsAscii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

std::string Windows1252ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    const auto b = static_cast<uint8_t>(ch);
    if (b < 0x80)
      out += ch;
    else if (b < 0xA0)
      zv::utf8::append(out, kWindows1252High[b - 0x80] ? kWindows1252High[b - 0x80] : b);
    else
      zv::utf8::append(out, b);
  }
  return out;
}

std::string Utf8ToWindows1252(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) out += toWindows1252(zv::utf8::decode(text, i));
  return out;
}

std::string Utf8ToWindows1252KeepingBytes(std::string_view text) {
  // Plain ASCII (a base64 attachment, most mail) is copied as it is.
  size_t first = 0;
  while (first < text.size() && static_cast<uint8_t>(text[first]) < 0x80) ++first;
  if (first == text.size()) return std::string(text);
  std::string out(text.substr(0, first));
  out.reserve(text.size());
  for (size_t i = first; i < text.size();) {
    const auto b = static_cast<uint8_t>(text[i]);
    if (b < 0x80) {
      out += text[i++];
      continue;
    }
    size_t start = i;
    char32_t c = zv::utf8::decode(text, i);
    // A malformed sequence decodes to U+FFFD from one byte; the real U+FFFD takes three.
    if (c == 0xFFFD && i - start == 1)
      out += text[start];
    else
      out += toWindows1252(c);
  }
  return out;
}

}  // namespace zv
