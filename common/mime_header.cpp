#include "common/mime_header.h"

#include "common/ascii.h"

namespace zv::mime {
namespace {

std::string trimBlanks(std::string_view text) {
  size_t start = 0, end = text.size();
  while (start < end && (text[start] == ' ' || text[start] == '\t' || text[start] == '\r' || text[start] == '\n'))
    ++start;
  while (end > start && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r' || text[end - 1] == '\n'))
    --end;
  return std::string(text.substr(start, end - start));
}

// Splits at the semicolons outside quotes; a backslash inside quotes keeps
// the next character from ending or splitting anything.
std::vector<std::string> splitParameters(std::string_view value) {
  std::vector<std::string> items;
  std::string current;
  bool quoted = false;
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (quoted && c == '\\' && i + 1 < value.size()) {
      current += c;
      current += value[++i];
      continue;
    }
    if (c == '"') quoted = !quoted;
    if (c == ';' && !quoted) {
      items.push_back(current);
      current.clear();
      continue;
    }
    current += c;
  }
  items.push_back(current);
  return items;
}

std::string unquote(std::string_view text) {
  const std::string trimmed = trimBlanks(text);
  if (trimmed.size() < 2 || trimmed.front() != '"') return trimmed;
  std::string out;
  for (size_t i = 1; i < trimmed.size(); ++i) {
    const char c = trimmed[i];
    if (c == '\\' && i + 1 < trimmed.size()) {
      out += trimmed[++i];
      continue;
    }
    if (c == '"') break;
    out += c;
  }
  return out;
}

}  // namespace

void ParseValueWithParameters(std::string_view text, std::string& value, Parameters& parameters) {
  const std::vector<std::string> items = splitParameters(text);
  value = trimBlanks(items.front());
  for (size_t i = 1; i < items.size(); ++i) {
    const size_t equals = items[i].find('=');
    if (equals == std::string::npos) continue;
    std::string name = trimBlanks(std::string_view(items[i]).substr(0, equals));
    if (name.empty()) continue;
    parameters.emplace_back(std::move(name), unquote(std::string_view(items[i]).substr(equals + 1)));
  }
}

std::string TypeThroughSemicolon(std::string_view value) {
  const size_t semicolon = value.find(';');
  return std::string(semicolon == std::string_view::npos ? value : value.substr(0, semicolon + 1));
}

bool ReadParameter(std::string_view line, std::string_view name, const ParameterReading& reading,
                   std::string& value) {
  const std::string marker = std::string(name) + "=";
  const size_t at = ascii::findNoCase(line, marker);
  if (at == std::string_view::npos) return false;
  const std::string_view rest = line.substr(at + marker.size());

  std::string_view searched;  // where the opening quote is looked for
  switch (reading.quote) {
    case ParameterReading::Quote::AtValue: searched = rest.substr(0, 1); break;
    case ParameterReading::Quote::AfterName: searched = rest; break;
    case ParameterReading::Quote::InLine: searched = line; break;
  }
  std::string found;
  const size_t open = searched.find('"');
  if (open != std::string_view::npos) {
    // searched begins where rest or line does, so open counts from there.
    const std::string_view after = (reading.quote == ParameterReading::Quote::InLine ? line : rest).substr(open + 1);
    const size_t close = after.find('"');
    if (close != std::string_view::npos) {
      found = after.substr(0, close);
    } else {
      switch (reading.unclosed) {
        case ParameterReading::Unclosed::ToEnd: found = after; break;
        case ParameterReading::Unclosed::ToEndButOne:
          found = after.empty() ? std::string() : std::string(after.substr(0, after.size() - 1));
          break;
        case ParameterReading::Unclosed::NoValue: return false;
      }
    }
  } else {
    if (reading.unquotedEnds.empty()) return false;
    const size_t end = rest.find_first_of(reading.unquotedEnds);
    if (end == std::string_view::npos && reading.unquotedNeedsEnd) return false;
    found = rest.substr(0, end);
  }
  if (found.empty() && !reading.emptyCounts) return false;
  value = std::move(found);
  return true;
}

}  // namespace zv::mime
