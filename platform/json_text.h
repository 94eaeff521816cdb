// The little JSON the request protocol needs: one value parsed from one
// line, and values written back as one line. Texts are UTF-8; "\u0000" is a
// NUL inside a text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zv {

struct Json {
  enum class Kind { Null, Boolean, Number, String, Array, Object };
  Kind kind = Kind::Null;
  bool boolean = false;
  bool isInteger = false;  // a number without fraction or exponent
  int64_t integer = 0;     // when isInteger (and within range)
  double number = 0;
  std::string text;
  std::vector<Json> items;
  std::vector<std::pair<std::string, Json>> members;

  static Json null() { return {}; }
  static Json fromBool(bool b);
  static Json fromInteger(int64_t n);
  static Json fromText(std::string s);
  static Json array(std::vector<Json> items = {});
  static Json object(std::vector<std::pair<std::string, Json>> members = {});

  // The member of an object, null when missing (or not an object).
  const Json* member(std::string_view name) const;
};

// Nullopt with error set when text is not exactly one JSON value.
std::optional<Json> parseJson(std::string_view text, std::string* error = nullptr);
std::string writeJson(const Json& value);
// Appends value's text to out (for replies built piece by piece).
void appendJson(std::string& out, const Json& value);
// Appends text as a JSON string literal.
void appendJsonText(std::string& out, std::string_view text);

}  // namespace zv
