// Reading MIME header fields: a structured value such as a Content-Type with
// its parameters, and one parameter (a boundary) from a header line the way
// a caller has to read it. The message walkers of the suite take their
// boundaries from here; the older walkers read a boundary in ways that stored
// messages and peers have come to rely on, so those ways stay, each as a
// named reading.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zv::mime {

using Parameters = std::vector<std::pair<std::string, std::string>>;

// "type/subtype; name=value; name=\"quoted; value\"": the leading value and
// the parameters, split at the semicolons outside quotes. Names and values
// are trimmed of blanks; a quoted value loses its quotes and backslash
// escapes. Items without "=" or without a name are left out.
void ParseValueWithParameters(std::string_view text, std::string& value, Parameters& parameters);

// A Content-Type value the way the line-by-line walkers compare it: up to
// and including its first ";" ("text/plain;"), the whole value without one.
std::string TypeThroughSemicolon(std::string_view value);

// How ReadParameter reads "name=value" from one header line. The name is
// found without regard to case, anywhere in the line.
struct ParameterReading {
  // Where the opening quote of a quoted value is looked for: right after
  // "name=", anywhere after it, or anywhere in the line.
  enum class Quote { AtValue, AfterName, InLine };
  // A quoted value without its closing quote: the rest of the line, the rest
  // without its last character, or no value.
  enum class Unclosed { ToEnd, ToEndButOne, NoValue };

  Quote quote = Quote::AtValue;
  Unclosed unclosed = Unclosed::ToEnd;
  // The characters that end an unquoted value; empty: only quoted values count.
  std::string_view unquotedEnds = ";\r\n";
  // An unquoted value counts only when one of its end characters follows it.
  bool unquotedNeedsEnd = false;
  // An empty value counts as found.
  bool emptyCounts = true;
};

// The quoted text right after "name=", else the text up to ";", CR or LF.
inline constexpr ParameterReading kValueAsWritten{};
// The text between the first two double quotes after "name=" (without the
// closing one: the rest of the line but its last character), else the text
// up to the line feed, a CR before it kept; never empty.
inline constexpr ParameterReading kQuoteAfterName{.quote = ParameterReading::Quote::AfterName,
                                                  .unclosed = ParameterReading::Unclosed::ToEndButOne,
                                                  .unquotedEnds = "\n",
                                                  .unquotedNeedsEnd = true,
                                                  .emptyCounts = false};
// The text between the line's first two double quotes, when the line names
// the parameter at all; nothing without a pair of quotes.
inline constexpr ParameterReading kFirstQuotedInLine{.quote = ParameterReading::Quote::InLine,
                                                     .unclosed = ParameterReading::Unclosed::NoValue,
                                                     .unquotedEnds = ""};

// The value of parameter name in line, read as reading says; false when the
// line does not name it or holds no value that counts.
bool ReadParameter(std::string_view line, std::string_view name, const ParameterReading& reading,
                   std::string& value);

}  // namespace zv::mime
