// The send tool's Base64 class: its own encoding and decoding tables,
// texts through the ANSI code page (Windows-1252), encoded text in lines of
// 76 characters (a text of one line has no line end), and a decoder that
// takes every character outside the alphabet as 0.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zv::send {

class Base64 {
 public:
  Base64();

  // "" for ""; else EncodeArr of the text's ANSI bytes.
  std::string encode(std::string_view text) const;
  // The whole file's bytes; "" on any failure.
  std::string encodeFromFile(const std::string& fileName) const;
  std::string encodeArr(const std::vector<uint8_t>& bytes) const;
  // "" for ""; else DecodeArr's bytes read as ANSI text.
  std::string decode(std::string_view text) const;
  // Writes DecodeArr's bytes into a new file; an existing one raises
  // 0x800403E8 "File already exists." and stays as it was.
  void decodeToFile(std::string_view text, const std::string& fileName) const;
  // Every CR LF pair and "=" removed, each group of four characters three
  // bytes, a last group of two or three one or two bytes.
  std::vector<uint8_t> decodeArr(std::string_view text) const;

 private:
  char encodeTable_[64];
  uint8_t decodeTable_[256];
};

}  // namespace zv::send
