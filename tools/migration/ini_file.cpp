#include "tools/migration/ini_file.h"

#include <strings.h>

#include "platform/paths.h"

namespace zv::migration {
namespace {

std::string trim(std::string_view text) {
  size_t start = text.find_first_not_of(" \t\r");
  if (start == std::string_view::npos) return {};
  size_t end = text.find_last_not_of(" \t\r");
  return std::string(text.substr(start, end - start + 1));
}

bool sameKey(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

const std::string* IniSection::get(std::string_view key) const {
  for (const Line& line : lines)
    if (!line.comment && sameKey(line.key, key)) return &line.value;
  return nullptr;
}

void IniSection::set(std::string_view key, std::string_view value) {
  for (Line& line : lines) {
    if (!line.comment && sameKey(line.key, key)) {
      line.value = value;
      return;
    }
  }
  // New keys go before the blank lines that close the section.
  size_t at = lines.size();
  while (at > 0 && lines[at - 1].comment && trim(lines[at - 1].key).empty()) --at;
  lines.insert(lines.begin() + static_cast<long>(at), Line{std::string(key), std::string(value), false});
}

IniFile IniFile::parse(std::string_view text) {
  IniFile file;
  IniSection* current = nullptr;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    std::string_view raw = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    start = end == std::string_view::npos ? text.size() : end + 1;
    std::string line(raw);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string trimmed = trim(line);
    if (trimmed.size() >= 2 && trimmed.front() == '[' && trimmed.back() == ']') {
      file.sections.push_back(IniSection{trim(std::string_view(trimmed).substr(1, trimmed.size() - 2)), {}});
      current = &file.sections.back();
      continue;
    }
    size_t equals = line.find('=');
    bool comment = trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '#' || equals == std::string::npos;
    if (current == nullptr) {
      file.preamble.push_back(line);
    } else if (comment) {
      current->lines.push_back({line, "", true});
    } else {
      current->lines.push_back({trim(std::string_view(line).substr(0, equals)),
                                trim(std::string_view(line).substr(equals + 1)), false});
    }
  }
  return file;
}

std::string IniFile::text() const {
  std::string out;
  for (const std::string& line : preamble) out += line + "\n";
  for (const IniSection& section : sections) {
    out += "[" + section.name + "]\n";
    for (const IniSection::Line& line : section.lines)
      out += line.comment ? line.key + "\n" : line.key + " = " + line.value + "\n";
  }
  return out;
}

IniSection* IniFile::find(std::string_view name) {
  for (IniSection& section : sections)
    if (sameKey(section.name, name)) return &section;
  return nullptr;
}

const IniSection* IniFile::find(std::string_view name) const {
  return const_cast<IniFile*>(this)->find(name);
}

IniSection& IniFile::section(std::string_view name) {
  if (IniSection* found = find(name)) return *found;
  sections.push_back(IniSection{std::string(name), {}});
  return sections.back();
}

bool IniFile::load(const std::string& path, IniFile& out) {
  out = IniFile();
  if (!zv::path::exists(path)) return true;
  std::string text;
  if (!zv::path::readFile(zv::path::resolve(path), text)) return false;
  out = parse(text);
  return true;
}

bool IniFile::save(const std::string& path) const {
  std::string folder = zv::path::parent(path);
  if (!folder.empty() && !zv::path::createDirectories(folder)) return false;
  return zv::path::writeFileAtomic(zv::path::resolve(path), text());
}

bool isPlainIniName(std::string_view name) {
  if (name.empty() || name.front() == ' ' || name.back() == ' ') return false;
  for (char c : name)
    if (c == '[' || c == ']' || c == '\\' || c == '/' || c == '=' || c == ';' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
      return false;
  return true;
}

}  // namespace zv::migration
