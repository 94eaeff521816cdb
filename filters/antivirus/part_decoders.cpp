// Line decoders of the attachment walk.
#include "filters/antivirus/part_decoders.h"

#include <vector>

#include "common/ascii.h"
#include "common/base64.h"
#include "common/mime_header.h"

namespace zv::antivirus {

namespace {

// Gives 0 to 15, or -1 for a character that is no hex digit, so a caller can tell a bad digit from
// the digit 0.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The mask keeps the result within 0 to 63 for whatever byte comes in: a space (32) and a backtick
// (96) both give 0.
int uuValue(char c) { return (static_cast<unsigned char>(c) - 32) & 63; }

}  // namespace

bool GetBoundary(std::string_view line, std::string& boundary) {
  // Never empty: an empty boundary would make every "--" line a marker.
  return zv::mime::ReadParameter(line, "boundary", zv::mime::kQuoteAfterName, boundary);
}

int UudecodeLine(std::string_view line, std::string& output) {
  if (line.empty()) return 0;
  int count = uuValue(line[0]);
  int written = 0;
  size_t position = 1;
  // A single character left over holds six bits, less than a byte, so a group needs at least two.
  // Traced for "#0V%T": the count is 3, the group 16, 54, 5, 52, and the bytes 67, 97, 116, which
  // is "Cat".
  while (written < count && position + 1 < line.size()) {
    int group[4] = {0, 0, 0, 0};
    size_t available = std::min<size_t>(4, line.size() - position);
    for (size_t i = 0; i < available; ++i) group[i] = uuValue(line[position + i]);
    unsigned char bytes[3] = {
        static_cast<unsigned char>((group[0] << 2) | (group[1] >> 4)),
        static_cast<unsigned char>(((group[1] & 0x0F) << 4) | (group[2] >> 2)),
        static_cast<unsigned char>(((group[2] & 0x03) << 6) | group[3]),
    };
    // Two characters carry one byte, three two, four three.
    int carried = static_cast<int>(available) - 1;
    for (int i = 0; i < carried && written < count; ++i) {
      output.push_back(static_cast<char>(bytes[i]));
      ++written;
    }
    position += available;
  }
  return written;
}

void DecodeQuotedPrintableLine(std::string_view line, std::string& output) {
  if (!line.empty() && line.back() == '\n') {
    line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  }
  bool softBreak = false;
  const size_t length = line.size();
  for (size_t i = 0; i < length; ++i) {
    char c = line[i];
    if (c != '=') {
      output.push_back(c);
      continue;
    }
    if (i + 1 == length) {
      softBreak = true;
    } else if (i + 2 == length) {
      // Only the "=" is copied; the next character gets its own pass, so "a==" gives "a=" and a
      // soft break.
      output.push_back(c);
    } else {
      int high = hexValue(line[i + 1]);
      int low = hexValue(line[i + 2]);
      // "=41" gives the byte 0x41 and skips both digits. With a bad digit i stays put, so "=ZZ"
      // loses only its "=" and gives "ZZ".
      if (high >= 0 && low >= 0) {
        output.push_back(static_cast<char>((high << 4) | low));
        i += 2;
      }
    }
  }
  if (!softBreak) output.append("\r\n");
}

int DecodeBase64Line(std::string_view line, std::string& output) {
  size_t lineFeed = line.find('\n');
  if (lineFeed != std::string_view::npos) line = line.substr(0, lineFeed);
  std::string text(line);  // the decoder reads a zero-terminated text
  // The division comes first, so the extra 3 bytes leave room for an incomplete last group: 76
  // characters get 60 bytes, 6 get 6.
  std::vector<unsigned char> bytes(text.size() / 4 * 3 + 3);
  int count = Base64Decode(text.c_str(), bytes.data(), static_cast<int>(bytes.size()));
  if (count <= 0) return 0;
  output.append(reinterpret_cast<const char*>(bytes.data()), static_cast<size_t>(count));
  return count;
}

}  // namespace zv::antivirus
