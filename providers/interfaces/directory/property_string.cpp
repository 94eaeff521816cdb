// Building and reading property strings.
#include "providers/interfaces/directory/property_string.h"

namespace zv::directory {

std::string PropertyElement(std::string_view name, std::string_view value) {
  std::string element;
  element.reserve(name.size() * 2 + value.size() + 5);
  element.append("<").append(name).append(">").append(value).append("</").append(name).append(">");
  return element;
}

std::string BuildPropertyString(const PropertyMap& properties) {
  std::string text;
  for (const auto& [name, value] : properties) text += PropertyElement(name, value);
  return text;
}

std::optional<std::string> ReadProperty(std::string_view properties, std::string_view name) {
  std::string open = "<" + std::string(name) + ">";
  std::string close = "</" + std::string(name) + ">";
  size_t start = properties.find(open);
  if (start == std::string_view::npos) return std::nullopt;
  start += open.size();
  size_t end = properties.find(close, start);
  if (end == std::string_view::npos) return std::nullopt;
  return std::string(properties.substr(start, end - start));
}

}  // namespace zv::directory
