#include "common/mail_text_routines.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "common/base64.h"
#include "platform/guid.h"

namespace zv::mailtext {

int countFields(std::string_view text, char delimiter) {
  int count = 1 + static_cast<int>(std::count(text.begin(), text.end(), delimiter));
  return std::min(count, 50);
}

std::string getField(std::string_view text, char delimiter, int n) {
  if (n < 1) return "";
  size_t start = 0;
  for (int i = 1; i < n; ++i) {
    size_t at = text.find(delimiter, start);
    if (at == std::string_view::npos) return "";
    start = at + 1;
  }
  size_t end = text.find(delimiter, start);
  return std::string(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

std::string newMimeBoundary() {
  // The GUID's text without its hyphens: the first 8 digits, then the next 8.
  std::string digits;
  for (char c : formatGuid(newGuid()))
    if (c != '-') digits += c;
  return "--=_NextPart_000_000B_" + digits.substr(0, 8) + "." + digits.substr(8, 8);
}

namespace {

size_t findNoCase(std::string_view text, std::string_view what, size_t from = 0) {
  for (size_t i = from; i + what.size() <= text.size(); ++i)
    if (strncasecmp(text.data() + i, what.data(), what.size()) == 0) return i;
  return std::string_view::npos;
}

// Removes the first piece from start up to and with end (both found
// without regard to case); nothing when either is missing.
void removeFirstBlock(std::string& text, std::string_view start, std::string_view end) {
  size_t from = findNoCase(text, start);
  if (from == std::string::npos) return;
  size_t to = findNoCase(text, end, from + start.size());
  if (to == std::string::npos) return;
  text.erase(from, to + end.size() - from);
}

}  // namespace

std::string htmlToText(std::string_view html, bool keepLineBreaks) {
  // The source's own line ends mean nothing in HTML.
  std::string text;
  text.reserve(html.size());
  for (size_t i = 0; i < html.size(); ++i) {
    if (html[i] == '\r' && i + 1 < html.size() && html[i + 1] == '\n') {
      ++i;
      continue;
    }
    text += html[i];
  }
  removeFirstBlock(text, "<title>", ">");
  removeFirstBlock(text, "<style", "</style>");
  removeFirstBlock(text, "<script", "</script>");
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '<') {
      size_t end = text.find('>', i);
      if (end == std::string::npos) break;  // an unclosed tag is dropped
      // The tag's name: <br>, <br/> and <BR /> alike.
      std::string name;
      for (size_t k = i + 1; k < end && !isspace(static_cast<unsigned char>(text[k])); ++k)
        if (text[k] != '/' || k == i + 1) name += static_cast<char>(toupper(static_cast<unsigned char>(text[k])));
      if (name == "BR" || name == "TD" || name == "DIV" || name == "LI") out += "\r\n";
      i = end + 1;
    } else if (c == '&' && text.size() - i >= 6 && strncasecmp(text.data() + i, "&nbsp;", 6) == 0) {
      out += ' ';
      i += 6;
    } else {
      out += c;
      ++i;
    }
  }
  if (keepLineBreaks) return out;
  std::string marked;
  for (size_t k = 0; k < out.size(); ++k) {
    if (out[k] == '\r' && k + 1 < out.size() && out[k + 1] == '\n') {
      marked += "<BR>";
      ++k;
    } else {
      marked += out[k];
    }
  }
  return marked;
}

std::vector<std::string> uniqueAddresses(std::string_view list) {
  char delimiter = list.find(';') != std::string_view::npos ? ';' : ',';
  std::vector<std::string> result;
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(delimiter, start);
    if (end == std::string_view::npos) end = list.size();
    std::string entry(list.substr(start, end - start));
    size_t first = entry.find_first_not_of(" \t");
    size_t last = entry.find_last_not_of(" \t");
    entry = first == std::string::npos ? "" : entry.substr(first, last - first + 1);
    for (char& ch : entry) ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
    if (!entry.empty() && std::find(result.begin(), result.end(), entry) == result.end()) result.push_back(entry);
    start = end + 1;
  }
  return result;
}

std::vector<std::string> recipientList(std::string_view list, bool trimBlanks) {
  std::string lowered(list);
  for (char& ch : lowered) ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
  const char delimiter = lowered.find(';') != std::string::npos ? ';' : ',';
  std::vector<std::string> result;
  const int count = countFields(lowered, delimiter);
  for (int i = 1; i <= count; ++i) {
    std::string entry = getField(lowered, delimiter, i);
    if (trimBlanks) {
      size_t first = entry.find_first_not_of(" \t");
      entry = first == std::string::npos ? "" : entry.substr(first, entry.find_last_not_of(" \t") - first + 1);
    }
    if (!entry.empty() && std::find(result.begin(), result.end(), entry) == result.end()) result.push_back(entry);
  }
  return result;
}

std::string base64Lines(const uint8_t* bytes, size_t count) {
  std::string out;
  out.reserve((count + 56) / 57 * 78);
  // Whole 57-byte groups make whole 76-character lines.
  constexpr size_t kGroup = 57;
  char line[80];
  for (size_t at = 0; at < count; at += kGroup) {
    int n = static_cast<int>(std::min(kGroup, count - at));
    int length = Base64Encode(bytes + at, n, line, sizeof line);
    if (length < 0) return "";
    out.append(line, static_cast<size_t>(length));
    if (length == 76) out += "\r\n";
  }
  // A text of one line, 76 characters or fewer, has no line end.
  if (out.size() == 78) out.resize(76);
  return out;
}

std::string base64Text(std::string_view text) {
  if (text.empty()) return "";
  char* encoded = Base64EncodeAlloc(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (encoded == nullptr) return "";
  std::string out(encoded);
  free(encoded);
  return out;
}

std::string smtpTransparent(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 32 + 4);
  // The next CR and LF, each found once (memchr) and used until passed.
  size_t nextCr = text.find('\r'), nextLf = text.find('\n');
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '.') out += '.';  // at the start of a line
    if (nextCr != std::string_view::npos && nextCr < i) nextCr = text.find('\r', i);
    if (nextLf != std::string_view::npos && nextLf < i) nextLf = text.find('\n', i);
    const size_t end = std::min(nextCr, nextLf);
    if (end == std::string_view::npos) {
      out.append(text.substr(i));
      break;
    }
    out.append(text.substr(i, end - i));
    out += "\r\n";
    i = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
  }
  return out;
}

std::string textModeLineEnds(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (char c : text) {
    if (c == '\n') out.push_back('\r');
    out.push_back(c);
  }
  return out;
}

}  // namespace zv::mailtext
