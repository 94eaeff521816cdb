// The texts of the language tool's files: base maps, language lists and
// web pages in the system ANSI code page (Windows-1252 here), translation
// files in UTF-16 little-endian with a byte-order mark, and UTF-8 for the
// window and for the values written into pages. Lines end at LF (a CR
// before it is dropped); a file's last line end gives no empty line after
// it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zv::language {

std::u16string ansiToUtf16(std::string_view ansi);
// Characters the code page cannot hold become "?".
std::string utf16ToAnsi(std::u16string_view text);
// A surrogate without its partner becomes U+FFFD.
std::string utf16ToUtf8(std::u16string_view text);
std::u16string utf8ToUtf16(std::string_view text);
std::string ansiToUtf8(std::string_view ansi);
std::string utf8ToAnsi(std::string_view text);

// The bytes written into pages: every UTF-16 code unit on its own, in one,
// two or three bytes, so a character beyond the Basic Multilingual Plane
// becomes two three-byte sequences. No byte-order mark.
std::string encodeUtf8(std::u16string_view text);
void appendEncodedUtf8(std::string& out, std::u16string_view text);

std::vector<std::string> ansiLines(std::string_view bytes);
// The byte-order mark FF FE at the start is skipped; an odd last byte is
// dropped.
std::vector<std::u16string> utf16Lines(std::string_view bytes);
// Each line ended by CR LF.
std::string ansiFileBytes(const std::vector<std::string>& lines);
// The mark, then each line ended by CR LF.
std::string utf16FileBytes(const std::vector<std::u16string>& lines);

// Field n (from 1) of a line split at every TAB; "" past the last one.
std::string tabField(std::string_view line, int n);
std::u16string tabField(std::u16string_view line, int n);

// ASCII upper case.
std::string upperAscii(std::string_view text);
// Blanks removed at both ends (spaces only, as the window trims).
std::string trimSpaces(std::string_view text);
std::u16string trimTrailingSpaces(std::u16string_view text);

bool startsWith(std::u16string_view text, std::u16string_view prefix);

}  // namespace zv::language
