// Header values, parameters, header line rewrites, bodies and the header
// encoding of message files.
#include "store/api/message_headers.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/search.h"
#include "platform/paths.h"
#include "store/api/header_rewrite.h"
#include "store/api/message_lines.h"
#include "store/xml/xml_text.h"

namespace zv::store {
namespace {

// Does nothing for a null output or a capacity of 0, so a caller can still report a value as found
// without taking it. One byte is held back for the terminator: with capacity 4, "abcdef" is stored
// as "abc".
void copyBounded(char* output, int capacity, const char* from, size_t length) {
  if (!output || capacity <= 0) return;
  size_t room = static_cast<size_t>(capacity - 1);
  if (length > room) length = room;
  memcpy(output, from, length);
  output[length] = '\0';
}

// CR and LF count here, unlike in SkipBlanks, so a parameter value that starts on a folded
// header's next line is still reached.
bool isWhite(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

const char* SkipBlanks(const char* text) {
  if (!text) return nullptr;
  while (*text == ' ' || *text == '\t') ++text;
  return text;
}

// The test for the terminator has to come first: strchr also finds the NUL that ends its own list,
// so it can't tell the end of the text.
const char* FindValueEnd(const char* text) {
  if (!text) return nullptr;
  while (*text && !strchr(" \t;\r\n", *text)) ++text;
  return text;
}

int GetHeaderValue(char* output, int capacity, const char* line) {
  if (output && capacity > 0) output[0] = '\0';
  const char* colon = line ? strchr(line, ':') : nullptr;
  if (!colon) return 0;
  // SkipBlanks stops at CR and LF and nothing trims the end, so "Subject: Hi\r\n" gives "Hi\r\n",
  // and a line with no value gives just its line end.
  const char* value = SkipBlanks(colon + 1);
  copyBounded(output, capacity, value, strlen(value));
  return 1;
}

int GetHeaderParameter(const char* header, const char* name, char* output, int capacity) {
  if (!header || !name || !*name) return 0;
  const char* found = StrStrNoCase(header, name);
  if (!found) return 0;
  const char* at = found + strlen(name);
  while (*at && isWhite(*at)) ++at;
  // Each return of 0 in this function leaves output as the caller had it; it is not emptied as in
  // GetHeaderValue.
  if (!*at) return 0;
  const char* end;
  if (*at == '"') {
    ++at;
    end = at;
    while (*end && !strchr("\"\r\n;", *end)) ++end;
  } else {
    // Blanks do not end an unquoted value here: "name=my file.txt; x" gives "my file.txt".
    end = at;
    while (*end && !strchr("\r\n;", *end)) ++end;
  }
  copyBounded(output, capacity, at, static_cast<size_t>(end - at));
  return 1;
}

int GetQuotedParameter(const char* text, const char* name, char* output, int capacity) {
  if (!text || !name || !output || capacity <= 0) return 0;
  // The "=" must follow the name directly, since the two are searched for as one text.
  std::string marker = std::string(name) + "=";
  const char* found = StrStrNoCase(text, marker.c_str());
  if (!found) return 0;
  const char* at = found + marker.size();
  const char* end;
  if (*at == '"') {
    ++at;
    end = strchr(at, '"');
    if (!end) {
      printf("No closing quotation for attachment\n");
      return 0;
    }
  } else {
    end = FindValueEnd(at);
  }
  size_t length = static_cast<size_t>(end - at);
  // A value that is too long is refused, not cut, and output stays untouched. With capacity 8,
  // seven characters fit beside the terminator and eight give 0.
  if (length >= static_cast<size_t>(capacity)) return 0;
  memcpy(output, at, length);
  output[length] = '\0';
  return 1;
}

int SetMessageHeader(const char* path, const char* name, const char* value) {
  // A colon or line end in the name would make a different header line or a second one, so the
  // file is not touched. The result is 1 here too and tells the caller nothing about success.
  if (!path || !name || !*name || strpbrk(name, ":\r\n")) return 1;
  std::string text = value ? value : "";
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ' ';
  std::string headerName = name;
  std::string line = headerName + ": " + text + "\r\n";
  HeaderRewrite result = RewriteMessageHeader(path, [&](MessageHeaderLines& header) {
    bool replaced = false;
    // The loop goes on after a match, so two lines of the same name both end up with the new value
    // and neither is removed.
    for (std::string& existing : header.lines) {
      if (!IsHeaderNamed(existing, headerName)) continue;
      existing = line;
      replaced = true;
    }
    if (replaced) return;
    // A last line without its line end gets one, so the new line stands alone.
    if (!header.lines.empty() && header.lines.back().back() != '\n') header.lines.back() += "\r\n";
    header.lines.push_back(line);
  });
  switch (result) {
    case HeaderRewrite::CannotRead:
      printf("Error: Could not open message file for input. Error Code: %ld\r\n",
             static_cast<long>(zv::path::lastError()));
      break;
    case HeaderRewrite::CannotWrite:
      printf("Error: Could not open message file for writing. Error Code: %ld\r\n",
             static_cast<long>(zv::path::lastError()));
      break;
    case HeaderRewrite::CannotReplace:
      printf("Could not remove original copy of message file. Check if file has readonly set or if there are "
             "permissions issues\r\n");
      break;
    case HeaderRewrite::Rewritten:
    case HeaderRewrite::Unchanged: break;
  }
  return 1;
}

int ReadMessageBody(const char* path, TextBuffer* body) {
  if (!body) return 0;
  // Comes before the path is checked, so the caller has an initialised, empty body even when the
  // file can't be opened.
  TextBuffer_Init(body);
  MessageLineReader reader;
  if (!path || !reader.Open(path)) return 1;
  std::string_view piece;
  bool inBody = false;
  std::string line;
  // With the buffer's whole capacity as the piece limit, a line that could fit in the body comes
  // in one piece, and its CR LF is not split between two.
  const size_t anyLength = static_cast<size_t>(kTextBufferCapacity);
  while (reader.Next(piece, anyLength)) {
    bool startsLine = reader.PieceStartsLine();
    // Text mode: a CR LF line end reads as LF.
    line.assign(piece);
    if (line.size() >= 2 && line[line.size() - 2] == '\r' && line.back() == '\n') line.erase(line.size() - 2, 1);
    if (!inBody) {
      // A longer header line's last piece may be a bare line end; startsLine keeps it from being
      // taken for the empty line. That empty line itself is not copied to the body.
      if (startsLine && line == "\n") inBody = true;
      continue;
    }
    if (!TextBuffer_Append(body, line.data(), static_cast<int32_t>(line.size()))) break;
  }
  return 1;
}

int EncodeQuotedPrintable(const char* text, int maxCharacters, std::span<char> output) {
  if (output.empty()) return 0;
  static const char kHex[] = "0123456789ABCDEF";
  size_t used = 0;
  for (int read = 0; text && text[read] && (maxCharacters < 0 || read < maxCharacters); ++read) {
    // Unsigned, as a plain char of 0x80 or above may be negative and would fail the range tests
    // and the index into kHex.
    auto byte = static_cast<unsigned char>(text[read]);
    bool escaped = byte < 0x20 || byte >= 0x7F || byte == '=' || byte == '?' || byte == '_';
    // Whole characters only: an escape is never cut.
    if (used + (escaped ? 3 : 1) >= output.size()) {
      output[used] = '\0';
      return 0;
    }
    if (escaped) {
      output[used++] = '=';
      output[used++] = kHex[byte >> 4];
      output[used++] = kHex[byte & 0x0F];
    } else {
      output[used++] = static_cast<char>(byte);
    }
  }
  output[used] = '\0';
  return 1;
}

}  // namespace zv::store
