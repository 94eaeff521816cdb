// Collecting a message's text and splitting it into tokens.
#include "filters/bayes/message_parser.h"

#include <algorithm>
#include <cstdio>

#include "common/ascii.h"
#include "common/mime_header.h"
#include "filters/bayes/scoring.h"
#include "filters/bayes/whole_file.h"

namespace zv::bayes {
namespace {

// The file's lines as a C text-mode read gives them: CR LF as LF, at most
// 2,047 characters a read, each cut at a NUL byte.
class TextLines {
 public:
  // Each thread reuses one buffer: a message read costs no large allocation.
  TextLines() : data_(buffer()) {}
  // The buffer belongs to the thread and outlives this object. After a file that grew it beyond 1
  // MB the swap gives the memory back, which clear() would not do. As the buffer is shared, a
  // thread must not have two of these objects in use at once.
  ~TextLines() {
    if (data_.capacity() > kKeptCapacity) std::string().swap(data_);
  }
  bool Open(const std::string& path) { return ReadWholeFile(path, data_); }
  bool AtEnd() const { return position_ >= data_.size(); }
  bool Next(std::string& line) {
    if (!NextTextModeLine(data_, position_, kMaxLineRead, line)) return false;
    size_t nul = line.find('\0');
    if (nul != std::string::npos) line.resize(nul);
    return true;
  }

 private:
  static constexpr size_t kKeptCapacity = 1u << 20;
  static std::string& buffer() {
    thread_local std::string data;
    return data;
  }
  std::string& data_;
  size_t position_ = 0;
};

// A line that the NUL cut left empty does not count as a line end, so it does not finish a header.
bool isLineEnd(const std::string& line) { return !line.empty() && (line[0] == '\r' || line[0] == '\n'); }

bool startsWith(std::string_view line, std::string_view prefix) { return ascii::startsWithNoCase(line, prefix); }

bool equalsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && ascii::equalNoCase(a.data(), b.data(), a.size());
}

// The rest of a Content-Type line without its line end, cut just after its
// first ";".
std::string contentTypeOf(const std::string& line) {
  // Callers must have matched the "Content-Type: " prefix first, since substr throws when the line
  // is shorter than that.
  std::string_view type = std::string_view(line).substr(sizeof("Content-Type: ") - 1);
  if (!type.empty() && type.back() == '\n') type.remove_suffix(1);
  return zv::mime::TypeThroughSemicolon(type);
}

// "--" and the text between the line's first two double quotes; false when
// the line has no such pair.
bool boundaryLineOf(const std::string& line, std::string& boundaryLine) {
  std::string boundary;
  // On failure boundaryLine keeps its value, so callers can try each header line in turn without
  // losing a boundary already found.
  if (!zv::mime::ReadParameter(line, "boundary", zv::mime::kFirstQuotedInLine, boundary)) return false;
  boundaryLine = "--" + boundary;
  return true;
}

void append(ParsedMessage& message, std::string_view piece) {
  // A piece that does not fit is dropped whole, and a later, shorter one may still go in: at
  // 15,990 characters a piece of 20 is left out, while one of 9 brings the text to 15,999.
  if (message.text.size() + piece.size() < kMaxMessageText) message.text.append(piece);
}

// Appends the text of one decoded HTML line that lies outside tags. Whether
// the walk is inside a tag carries over from line to line.
void appendOutsideTags(ParsedMessage& message, const std::string& line, bool& insideTag) {
  // After a tag has closed, s rests on its ">", and skipClose steps over it. In "a<b>c", entered
  // outside a tag, "a" is appended, s moves to 3, and the text from 4 on, "c", follows.
  size_t s = 0;
  auto skipClose = [&](size_t at) { return at < line.size() && line[at] == '>' ? at + 1 : at; };
  for (;;) {
    // This holds only on entry, for a tag left open by an earlier line. Everything up to the first
    // ">" is dropped, or the whole line if it has none.
    if (insideTag) {
      size_t close = line.find('>');
      if (close == std::string::npos) return;
      s = close;
      insideTag = false;
      continue;
    }
    size_t open = line.find('<', s);
    if (open == std::string::npos) {
      size_t from = skipClose(s);
      if (from < line.size()) append(message, std::string_view(line).substr(from));
      return;
    }
    // s is either 0 or on a ">", so this is a line that begins with a tag and has no text to
    // append before it.
    if (open == s) {
      size_t close = line.find('>', s);
      if (close == std::string::npos) {
        insideTag = true;
        return;
      }
      s = close;
      continue;
    }
    size_t from = skipClose(s);
    if (from < open) append(message, std::string_view(line).substr(from, open - from));
    size_t close = line.find('>', open);
    if (close == std::string::npos) {
      insideTag = true;
      return;
    }
    s = close;
  }
}

void parseMimeParts(TextLines& lines, ParsedMessage& message, const std::string& boundaryLine, bool processHtml,
                    int depth) {
  const std::string endLine = boundaryLine + "--";
  std::string line;
  while (lines.Next(line))
    if (startsWith(line, boundaryLine)) break;

  bool quotedPrintable = false;  // carries over to a part whose header does not say
  // Starting inside a tag leaves out whatever precedes the first ">" of the first HTML part
  // handled here. Like the encoding, the state passes from one part to the next.
  bool insideTag = true;
  // Each pass reads one part: its header, then its body up to the next boundary line. The test for
  // the end of the file stops a message that lacks its closing line.
  while (!lines.AtEnd()) {
    std::string contentType;
    std::string nestedBoundaryLine;
    while (lines.Next(line)) {
      if (isLineEnd(line)) break;
      if (startsWith(line, "Content-Type: ")) contentType = contentTypeOf(line);
      if (startsWith(line, "Content-Transfer-Encoding: "))
        quotedPrintable = ascii::findNoCase(line, "quoted-printable") != std::string::npos;
      boundaryLineOf(line, nestedBoundaryLine);
    }
    // The type keeps its ";", so the names compared here and below include it.
    bool alternative = equalsNoCase(contentType, "multipart/alternative;");
    // The nested call reads from the same lines and returns behind its own closing line. What is
    // left before the next outer boundary is then usually taken as a part without a type and
    // skipped. At the nesting limit the part counts as not text and is skipped as well.
    if (alternative && depth < kMaxPartNesting) {
      parseMimeParts(lines, message, nestedBoundaryLine, processHtml, depth + 1);
      continue;
    }
    bool text = !alternative && (equalsNoCase(contentType, "text/plain;") || equalsNoCase(contentType, "text/html;"));
    if (!text) {
      while (lines.Next(line)) {
        if (startsWith(line, endLine)) return;
        if (startsWith(line, boundaryLine)) break;
      }
      continue;
    }
    bool html = ascii::findNoCase(contentType, "html") != std::string::npos;
    while (lines.Next(line)) {
      // The closing line also starts with boundaryLine, so it must be tested first; in the other
      // order the end would pass for the start of another part.
      if (startsWith(line, endLine)) return;
      if (startsWith(line, boundaryLine)) break;
      // Tags are removed from decoded quoted-printable lines only; a part in another encoding is
      // appended as it stands, markup included.
      if (!quotedPrintable) {
        append(message, line);
        continue;
      }
      std::string decoded = DecodeQuotedPrintableLine(line);
      if (html && processHtml)
        appendOutsideTags(message, decoded, insideTag);
      else
        append(message, decoded);
    }
  }
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool isSeparator(char c, bool tabSeparates) {
  return c == '\r' || c == '\n' || c == ' ' || c == '<' || c == '>' || c == '\0' || (tabSeparates && c == '\t');
}

void splitWords(ParsedMessage& message, bool tabSeparates, ScoreResult* result) {
  FreeMessageTokens(message);
  const std::string& text = message.text;
  // Where the text fits the window, the walk goes one position past its end and reads a NUL there,
  // which closes the last word: 10 characters are walked as positions 0 to 10.
  size_t last = std::min(text.size(), kTokenizeWindow - 1);
  std::string word;
  word.reserve(32);
  for (size_t i = 0; i <= last; ++i) {
    char c = i < text.size() ? text[i] : '\0';
    if (!isSeparator(c, tabSeparates)) {
      // Longer words are cut at 31 characters, one more than AddMessageToken accepts. They
      // therefore raise the word count when scoring but never become tokens.
      if (word.size() < 31) word += c;
      continue;
    }
    if (word.size() > 3) {
      if (result) ++result->wordCount;
      AddMessageToken(message, word);
    }
    word.clear();
  }
}

}  // namespace

int ParseMessageFile(ParsedMessage& message, bool processHtml) {
  message.text.clear();
  TextLines lines;
  if (!lines.Open(message.path)) return 0;
  bool multipart = false;
  std::string boundaryLine;
  std::string line;
  while (lines.Next(line)) {
    if (isLineEnd(line)) break;
    // The subject replaces the text collected so far, so the last of several wins. The line end it
    // normally keeps separates its last word from the body.
    if (startsWith(line, "Subject: ")) message.text = line.substr(sizeof("Subject: ") - 1);
    if (startsWith(line, "Content-Type: multipart")) multipart = true;
    // Once the multipart type has been seen, every further header line is searched, because the
    // boundary often stands on a continuation line.
    if (multipart) boundaryLineOf(line, boundaryLine);
  }
  // A multipart message whose header gave no boundary is read like a plain one, with all its
  // remaining lines appended.
  if (multipart && !boundaryLine.empty()) {
    parseMimeParts(lines, message, boundaryLine, processHtml, 0);
  } else {
    while (lines.Next(line)) append(message, line);
  }
  return 1;
}

std::string DecodeQuotedPrintableLine(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c != '=' || i + 1 == line.size()) {
      out += c;
      continue;
    }
    // "=3D" gives 3 * 16 + 13 = 61, an equals sign. With only one character after the "=", low
    // stays -1, the "=" goes and that character is kept.
    int high = hexValue(line[i + 1]);
    int low = i + 2 < line.size() ? hexValue(line[i + 2]) : -1;
    if (high >= 0 && low >= 0) {
      out += static_cast<char>(high * 16 + low);
      i += 2;
    }
    // Any other "=" is dropped: a soft line break leaves its line end.
  }
  return out;
}

int TokenizeForScoring(ParsedMessage& message, ScoreResult& result) {
  result.p = 0;
  result.q = 0;
  // The ham class makes AddMessageToken count in firstCount, which is where scoring reads a
  // token's occurrences.
  message.messageClass = kHam;
  splitWords(message, false, &result);
  return 1;
}

int TokenizeForTraining(ParsedMessage& message) {
  splitWords(message, true, nullptr);
  return 1;
}

int AddMessageToken(ParsedMessage& message, std::string_view word) {
  if (word.size() <= 2 || word.size() > 30) return 0;
  bool ham = message.messageClass == kHam;
  auto found = message.tokenIndex.find(word);
  if (found != message.tokenIndex.end()) {
    // The index holds positions in the token list. They stay valid because tokens are only
    // appended, and FreeMessageTokens empties both together.
    MessageToken& entry = message.tokens[found->second];
    if (ham)
      ++entry.firstCount;
    else
      ++entry.secondCount;
    return 1;
  }
  // The limit is tested after the lookup, so a full list still counts repeats of the words it
  // holds.
  if (message.tokens.size() >= kMaxMessageTokens) return 0;
  message.tokenIndex.emplace(std::string(word), static_cast<int>(message.tokens.size()));
  message.tokens.push_back({std::string(word), ham ? 1 : 0, ham ? 0 : 1, true});
  return 1;
}

void FreeMessageTokens(ParsedMessage& message) {
  message.tokens.clear();
  message.tokenIndex.clear();
}

}  // namespace zv::bayes
