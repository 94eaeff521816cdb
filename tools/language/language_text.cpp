// Code pages, lines and fields of the language tool's files.
#include "tools/language/language_text.h"

#include "common/charset.h"
#include "platform/utf8.h"

namespace zv::language {

namespace {

template <typename Char>
std::basic_string<Char> fieldOf(std::basic_string_view<Char> line, int n) {
  if (n < 1) return {};
  size_t start = 0;
  for (int field = 1;; ++field) {
    size_t end = line.find(Char('\t'), start);
    if (end == std::basic_string_view<Char>::npos)
      return field == n ? std::basic_string<Char>(line.substr(start)) : std::basic_string<Char>();
    if (field == n) return std::basic_string<Char>(line.substr(start, end - start));
    start = end + 1;
  }
}

template <typename Char>
void splitLines(std::basic_string_view<Char> text, std::vector<std::basic_string<Char>>& out) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(Char('\n'), start);
    size_t stop = end == std::basic_string_view<Char>::npos ? text.size() : end;
    size_t cut = stop > start && text[stop - 1] == Char('\r') ? stop - 1 : stop;
    out.emplace_back(text.substr(start, cut - start));
    if (end == std::basic_string_view<Char>::npos) break;
    start = end + 1;
  }
}

}  // namespace

std::u16string utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    char32_t c = zv::utf8::decode(text, i);
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

std::string utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    // append() turns a lone surrogate into U+FFFD.
    zv::utf8::append(out, c);
  }
  return out;
}

std::string ansiToUtf8(std::string_view ansi) { return Windows1252ToUtf8(ansi); }
std::string utf8ToAnsi(std::string_view text) { return Utf8ToWindows1252(text); }
std::u16string ansiToUtf16(std::string_view ansi) {
  for (char c : ansi)
    if (static_cast<unsigned char>(c) >= 0x80) return utf8ToUtf16(Windows1252ToUtf8(ansi));
  return std::u16string(ansi.begin(), ansi.end());
}
std::string utf16ToAnsi(std::u16string_view text) {
  for (char16_t c : text)
    if (c >= 0x80) return Utf8ToWindows1252(utf16ToUtf8(text));
  return std::string(text.begin(), text.end());
}

void appendEncodedUtf8(std::string& out, std::u16string_view text) {
  for (char16_t unit : text) {
    unsigned c = unit;
    if (c <= 0x7F) {
      out += static_cast<char>(c);
    } else if (c <= 0x7FF) {
      out += static_cast<char>(0xC0 + (c >> 6));
      out += static_cast<char>(0x80 + (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 + (c >> 12));
      out += static_cast<char>(0x80 + ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 + (c & 0x3F));
    }
  }
}

std::string encodeUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  appendEncodedUtf8(out, text);
  return out;
}

std::vector<std::string> ansiLines(std::string_view bytes) {
  std::vector<std::string> out;
  splitLines(bytes, out);
  return out;
}

std::vector<std::u16string> utf16Lines(std::string_view bytes) {
  size_t start = bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
                         static_cast<unsigned char>(bytes[1]) == 0xFE
                     ? 2
                     : 0;
  std::u16string text;
  text.reserve((bytes.size() - start) / 2);
  for (size_t i = start; i + 1 < bytes.size(); i += 2)
    text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                  (static_cast<unsigned char>(bytes[i + 1]) << 8));
  std::vector<std::u16string> out;
  splitLines(std::u16string_view(text), out);
  return out;
}

std::string ansiFileBytes(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\r\n";
  return out;
}

std::string utf16FileBytes(const std::vector<std::u16string>& lines) {
  std::string out = "\xFF\xFE";
  auto put = [&out](char16_t c) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  };
  for (const std::u16string& line : lines) {
    for (char16_t c : line) put(c);
    put(u'\r');
    put(u'\n');
  }
  return out;
}

std::string tabField(std::string_view line, int n) { return fieldOf(line, n); }
std::u16string tabField(std::u16string_view line, int n) { return fieldOf(line, n); }

std::string upperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string trimSpaces(std::string_view text) {
  size_t start = text.find_first_not_of(' ');
  if (start == std::string_view::npos) return {};
  size_t end = text.find_last_not_of(' ');
  return std::string(text.substr(start, end - start + 1));
}

std::u16string trimTrailingSpaces(std::u16string_view text) {
  size_t end = text.size();
  while (end > 0 && text[end - 1] == u' ') --end;
  return std::u16string(text.substr(0, end));
}

bool startsWith(std::u16string_view text, std::u16string_view prefix) {
  return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

}  // namespace zv::language
