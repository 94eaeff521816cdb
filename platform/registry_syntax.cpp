// The value line syntax of ".reg" files, which the key files of the store use
// as well: "name"="text", "name"=dword:0000000a, "name"=hex(N):xx,xx,... with
// long hex lists continued on the next line after a "\".
#include <cstdio>

#include "platform/registry_internal.h"
#include "platform/utf8.h"

namespace zv::reg::detail {
namespace {

// Converts between NamedValue and its line of text. Writing picks the most readable form that
// keeps type and bytes exact: quoted text, dword, or a hex list. Reading first joins wrapped hex
// lines in logicalLines, then parseValueLine splits off the name and chooses a parser by how the
// data begins. Both reading steps use splitLine, so they agree on where a name ends. Parsers
// report failure by returning false, and the ones with an error parameter put the reason there.
constexpr size_t kWrapColumn = 76;

// Names and texts escape "\" and '"'; line breaks get "\n" and "\r" so that a
// value stays on its line.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  out += '"';
  return out;
}

// A REG_SZ is written as text when it is one zero-terminated run of
// printable bytes; anything else keeps its exact bytes as hex(1).
bool isPlainText(const Value& value) {
  if (value.type != REG_SZ || value.data.empty() || value.data.back() != 0) return false;
  // The loop leaves out the final zero, so an earlier zero counts as a control byte and forces
  // hex. So does a line feed or carriage return, which means formatValueLine uses those two
  // escapes for names and not for texts. Bytes from 0x80 up pass, which keeps UTF-8 readable.
  for (size_t i = 0; i + 1 < value.data.size(); ++i) {
    uint8_t c = value.data[i];
    if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
  }
  return true;
}

void appendHexList(std::string& line, const std::vector<uint8_t>& bytes) {
  // Starts from what the line already holds, so the name and prefix count toward the width. With
  // "@=hex:" (6 columns) and 3 columns per byte, the 24th byte reaches 78 and wraps; a
  // continuation line starts at 2 and takes 25 bytes.
  size_t column = line.size();
  for (size_t i = 0; i < bytes.size(); ++i) {
    char hex[4];
    snprintf(hex, sizeof hex, "%02x", bytes[i]);
    bool last = i + 1 == bytes.size();
    line += hex;
    column += 2;
    // No comma or wrap after the last byte: a trailing "\" would make logicalLines pull the next
    // value into this one.
    if (!last) {
      line += ',';
      ++column;
      if (column >= kWrapColumn) {
        line += "\\\n  ";
        column = 2;
      }
    }
  }
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Stripping the carriage return lets files with CRLF line ends parse like those with plain line
// feeds.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Lowers the letters of s but not those of prefix, so prefix must be given in lower case.
bool startsNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char a = s[i], b = prefix[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

// Reads a quoted text at the start of s; rest is what follows the quote.
bool readQuoted(std::string_view s, std::string& text, std::string_view& rest) {
  if (s.empty() || s[0] != '"') return false;
  text.clear();
  for (size_t i = 1; i < s.size(); ++i) {
    char c = s[i];
    if (c == '"') {
      rest = s.substr(i + 1);
      return true;
    }
    // A "\" as the very last character has nothing to escape; it is kept as text and the loop then
    // ends without a closing quote, which returns false.
    if (c == '\\' && i + 1 < s.size()) {
      char next = s[++i];
      switch (next) {
        case '\\': text += '\\'; break;
        case '"': text += '"'; break;
        case 'n': text += '\n'; break;
        case 'r': text += '\r'; break;
        default: text += '\\'; text += next;  // unknown escapes stay as written
      }
      continue;
    }
    text += c;
  }
  return false;
}

// Splits a value line into its name part and the data after "=".
bool splitLine(std::string_view line, std::string& name, std::string_view& data, std::string& error) {
  std::string_view rest;
  if (!line.empty() && line[0] == '@') {
    // "@" stands for the empty name, matching what formatValueLine writes for it.
    name.clear();
    rest = line.substr(1);
  } else if (!readQuoted(line, name, rest)) {
    error = "expected a quoted value name or @";
    return false;
  }
  rest = trim(rest);
  if (rest.empty() || rest[0] != '=') {
    error = "expected = after the value name";
    return false;
  }
  // data is a view into line and is valid only while the caller's line is unchanged.
  data = trim(rest.substr(1));
  return true;
}

bool parseHexList(std::string_view list, std::vector<uint8_t>& bytes, std::string& error) {
  bytes.clear();
  size_t i = 0;
  while (i < list.size()) {
    char c = list[i];
    // Separators are skipped one by one, so doubled or trailing commas add no bytes, and an empty
    // list gives empty data.
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',') {
      ++i;
      continue;
    }
    int high = hexDigit(c);
    // -1 at the end of the list or before a non-digit marks a single digit. In "0g" the 0 becomes
    // a byte and the g fails on the next turn.
    int low = i + 1 < list.size() ? hexDigit(list[i + 1]) : -1;
    if (high < 0) {
      error = "bad hex digit";
      return false;
    }
    if (low < 0) {
      // A single digit is a byte of its own ("a" is 0x0a).
      bytes.push_back(static_cast<uint8_t>(high));
      ++i;
      continue;
    }
    bytes.push_back(static_cast<uint8_t>(high * 16 + low));
    i += 2;
    // Catches run-together digits: "0a0b" is refused, "0a,0b" gives two bytes.
    if (i < list.size() && hexDigit(list[i]) >= 0) {
      error = "hex bytes must be separated by commas";
      return false;
    }
  }
  return true;
}


}  // namespace

std::string utf16leToUtf8(std::string_view bytes) {
  std::string out;
  // An odd last byte is not a full unit and is ignored; parseValueLine refuses odd lengths before
  // it calls this.
  size_t units = bytes.size() / 2;
  auto unit = [&](size_t i) {
    return static_cast<uint32_t>(static_cast<uint8_t>(bytes[2 * i])) |
           (static_cast<uint32_t>(static_cast<uint8_t>(bytes[2 * i + 1])) << 8);
  };
  for (size_t i = 0; i < units; ++i) {
    uint32_t u = unit(i);
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units && unit(i + 1) >= 0xDC00 && unit(i + 1) <= 0xDFFF) {
      // Each half carries 10 bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The
      // extra ++i steps over the second half.
      zv::utf8::append(out, 0x10000 + ((u - 0xD800) << 10) + (unit(i + 1) - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      zv::utf8::append(out, 0xFFFD);
    } else {
      zv::utf8::append(out, u);
    }
  }
  return out;
}

std::string formatValueLine(const NamedValue& named) {
  std::string line = named.name.empty() ? "@=" : quoted(named.name) + "=";
  const Value& value = named.value;
  if (isPlainText(value)) {
    line += quoted(value.asString());
    return line;
  }
  // A REG_DWORD of another length cannot be shown as 8 digits without changing its data, so it
  // falls through to hex(4).
  if (value.type == REG_DWORD && value.data.size() == 4) {
    char text[24];
    snprintf(text, sizeof text, "dword:%08x", value.asDword());
    line += text;
    return line;
  }
  if (value.type == REG_BINARY) {
    line += "hex:";
  } else {
    char prefix[24];
    // The type is written in hex, as parseValueLine reads it: REG_QWORD (11) becomes "hex(b):".
    snprintf(prefix, sizeof prefix, "hex(%x):", static_cast<unsigned>(value.type));
    line += prefix;
  }
  appendHexList(line, value.data);
  return line;
}

std::vector<LogicalLine> logicalLines(std::string_view text) {
  std::vector<LogicalLine> lines;
  size_t number = 0;
  size_t pos = 0;
  bool continuing = false;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view physical = trim(text.substr(pos, end - pos));
    pos = end + 1;
    ++number;
    if (continuing) {
      // The piece is already trimmed, so the indentation of wrapped lines disappears. The entry
      // keeps the number of the line it began on, which is what import errors report.
      lines.back().text += physical;
    } else {
      lines.push_back({number, std::string(physical)});
    }
    // Only hex data continues on the next line; a text may end in "\".
    std::string& current = lines.back().text;
    continuing = false;
    if (!current.empty() && current.back() == '\\') {
      std::string name, error;
      std::string_view data;
      // Tests the whole joined line, so a third or later piece still counts as hex. The test must
      // come before pop_back, since data points into current.
      if (splitLine(current, name, data, error) && startsNoCase(data, "hex")) {
        current.pop_back();
        continuing = true;
      }
    }
  }
  return lines;
}

bool parseValueLine(std::string_view line, std::string& name, std::optional<Value>& value, bool wideStrings,
                    std::string& error) {
  std::string_view data;
  // name may be changed even when parsing fails later, whereas value is set only on success.
  if (!splitLine(trim(line), name, data, error)) return false;
  if (data == "-") {
    value.reset();
    return true;
  }
  Value parsed;
  if (!data.empty() && data[0] == '"') {
    std::string text;
    std::string_view rest;
    // Anything but blanks after the closing quote is refused as well.
    if (!readQuoted(data, text, rest) || !trim(rest).empty()) {
      error = "unterminated text";
      return false;
    }
    // fromString adds the terminating zero that the quoted form leaves out.
    value = Value::fromString(text, REG_SZ);
    return true;
  }
  if (startsNoCase(data, "dword:")) {
    std::string_view digits = data.substr(6);
    // Eight digits are the most that fit in 32 bits, so the loop below cannot overflow.
    if (digits.empty() || digits.size() > 8) {
      error = "a dword takes 1 to 8 hex digits";
      return false;
    }
    uint32_t v = 0;
    for (char c : digits) {
      int d = hexDigit(c);
      if (d < 0) {
        error = "bad hex digit in dword";
        return false;
      }
      v = v * 16 + static_cast<uint32_t>(d);
    }
    value = Value::fromDword(v);
    return true;
  }
  uint32_t type = REG_BINARY;
  std::string_view list;
  if (startsNoCase(data, "hex:")) {
    list = data.substr(4);
  } else if (startsNoCase(data, "hex(")) {
    size_t close = data.find(')');
    // The digits start at index 4, so close == 4 means none and close == 12 means eight, the most
    // a 32-bit type can hold. In "hex(7):" close is 5 and the list starts at 7.
    if (close == std::string_view::npos || close == 4 || close > 12 || close + 1 >= data.size() ||
        data[close + 1] != ':') {
      error = "expected hex(type):";
      return false;
    }
    type = 0;
    for (char c : data.substr(4, close - 4)) {
      int d = hexDigit(c);
      if (d < 0) {
        error = "bad hex type";
        return false;
      }
      type = type * 16 + static_cast<uint32_t>(d);
    }
    list = data.substr(close + 2);
  } else {
    error = "unknown value data";
    return false;
  }
  parsed.type = static_cast<ValueType>(type);
  if (!parseHexList(list, parsed.data, error)) return false;
  // Quoted texts were converted along with the file, but these bytes were spelled out as digits
  // and are still UTF-16.
  if (wideStrings && (type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ)) {
    if (parsed.data.size() % 2 != 0) {
      error = "odd length for UTF-16 text";
      return false;
    }
    std::string text = utf16leToUtf8(
        std::string_view(reinterpret_cast<const char*>(parsed.data.data()), parsed.data.size()));
    parsed.data.assign(text.begin(), text.end());
  }
  value = std::move(parsed);
  return true;
}

}  // namespace zv::reg::detail
