// Property strings: how a directory entry's properties travel to a sink and
// back, a concatenation of "<NAME>value</NAME>" elements with no enclosing
// element, no escaping and no separators. Reading NAME takes the text
// between the first "<NAME>" and the next "</NAME>".
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace zv::directory {

using PropertyMap = std::map<std::string, std::string>;  // ordered byte-wise by name

std::string PropertyElement(std::string_view name, std::string_view value);
// The elements of every property, in map order.
std::string BuildPropertyString(const PropertyMap& properties);
// Nothing when the string has no such element.
std::optional<std::string> ReadProperty(std::string_view properties, std::string_view name);

}  // namespace zv::directory
