// Reading options from the option files.
#include "providers/tab/logins/option_reader.h"

#include "platform/names.h"
#include "platform/paths.h"
#include "providers/tab/engine/table_files.h"
#include "providers/tab/logins/login_line.h"

namespace zv::logins {

namespace {

constexpr size_t kValueLimit = 1023;

std::string_view trimmed(std::string_view text) {
  size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return {};
  size_t end = text.find_last_not_of(" \t");
  return text.substr(begin, end - begin + 1);
}

}  // namespace

std::optional<std::string> ProfileValue(std::string_view fileText, std::string_view name) {
  bool inGeneral = false;
  size_t start = 0;
  while (start <= fileText.size()) {
    size_t end = fileText.find('\n', start);
    std::string_view line = fileText.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string_view text = trimmed(line);
    if (text.starts_with('[')) {
      size_t close = text.find(']');
      inGeneral = close != std::string_view::npos && SameText(trimmed(text.substr(1, close - 1)), "General");
    } else if (inGeneral) {
      size_t equals = text.find('=');
      if (equals != std::string_view::npos && SameText(trimmed(text.substr(0, equals)), name)) {
        std::string value(trimmed(text.substr(equals + 1)));
        if (value.size() > kValueLimit) value.resize(kValueLimit);
        return value;
      }
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return std::nullopt;
}

std::optional<std::string> ReadOption(OptionScope scope, std::string_view query, std::string_view name) {
  if (!zv::names::isValidComponent(query)) return std::nullopt;
  std::string relative = scope == OptionScope::Postoffice
                             ? "POSTOFFICES\\" + std::string(query) + "\\POSTOFFICE.SYS"
                             : std::string(query) + ".SYS";
  std::string text;
  if (!zv::path::readFile(zv::tab::ConfigurationPath(relative), text)) return std::nullopt;
  return ProfileValue(text, name);
}

bool OptionIsOn(OptionScope scope, std::string_view query, std::string_view name) {
  auto value = ReadOption(scope, query, name);
  return value && *value == "1";
}

}  // namespace zv::logins
