// Base64 of the console: files encoded into base64 text (the bodies of the
// attachment parts of the mail-to-users dialog) and base64 text decoded
// into bytes, text or a new file.
//
// Encoding breaks a text of more than 76 characters into lines: each full
// line of 76 followed by CR LF (so a text whose length is a multiple of 76
// ends with CR LF); a text of at most 76 characters has no line end.
// Decoding skips white space of any kind (CR LF, LF alone, blanks) and the
// "=" fill, and takes nothing else outside the alphabet: such a character
// is an error, as is a text without any base64 in it, and a lone character
// left over at the end is dropped (it carries no whole byte).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zv::console {

class Base64 {
 public:
  // The whole file's base64 text; "" on any error (a missing or empty file).
  std::string encodeFromFile(const std::string& fileName) const;
  std::string encodeArr(const std::vector<uint8_t>& bytes) const;
  // The decoded bytes (raises for text that is not base64).
  std::vector<uint8_t> decodeArr(std::string_view text) const;
  // The decoded bytes read as Windows-1252 text, as UTF-8; "" for "".
  std::string decode(std::string_view text) const;
  // A new file with the decoded bytes; error 0x800403E8 "File already
  // exists." (source "Base64.DecodeToFile") when there is a file of that
  // name, which is left as it was. A file that cannot be written whole is
  // removed again.
  void decodeToFile(std::string_view text, const std::string& fileName) const;
};

}  // namespace zv::console
