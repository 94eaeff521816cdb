// The ini files of the ODBC driver manager (odbc.ini, odbcinst.ini) and the
// profile files of the Windows folder: [sections] of "key = value" lines,
// keys matched without regard to case, order and comments kept. A file is
// replaced only whole.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zv::migration {

struct IniSection {
  std::string name;
  // Each line of the section: a key with its value, or a comment or blank
  // line kept as it stands (comment true, text in key).
  struct Line {
    std::string key;
    std::string value;
    bool comment = false;
  };
  std::vector<Line> lines;

  // nullptr when the section has no such key.
  const std::string* get(std::string_view key) const;
  // Replaces the value of an existing key (keeping its spelling) or appends it.
  void set(std::string_view key, std::string_view value);
};

struct IniFile {
  std::vector<std::string> preamble;  // lines before the first section
  std::vector<IniSection> sections;

  static IniFile parse(std::string_view text);
  std::string text() const;
  // Without regard to case; nullptr when missing.
  IniSection* find(std::string_view name);
  const IniSection* find(std::string_view name) const;
  IniSection& section(std::string_view name);  // found, or appended

  // A missing file reads as empty; false when it exists but cannot be read.
  static bool load(const std::string& path, IniFile& out);
  // Written aside and renamed over the file; its folder is made when missing.
  bool save(const std::string& path) const;
};

// A name that can be a section of its own and a registry key: not empty, no
// "[", "]", "\", "/", "=", ";" or control character, no blank at either end.
bool isPlainIniName(std::string_view name);

}  // namespace zv::migration
