// JSON reading and writing for the request protocol.
#include "platform/json_text.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include "platform/utf8.h"

namespace zv {
namespace {

// Turns request text into a tree of Json values and back. parseJson runs a recursive-descent
// Parser whose methods share one read position and the first error: each consumes what it
// recognises, and a false return unwinds the whole parse. Writing is the mirror walk: write
// recurses through arrays and objects, and member names and text values both go through writeText,
// so they are escaped alike. The output has no blanks between tokens.
constexpr int kMaxDepth = 64;

// Good for one parse: the position and the error are never reset. It only views the text, which
// must outlive it.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  bool parseDocument(Json& out, std::string& error) {
    skipBlanks();
    if (!value(out, 0)) {
      error = error_.empty() ? "malformed JSON" : error_;
      return false;
    }
    skipBlanks();
    // One value is the whole document, so "1 2" is refused although "1" parsed.
    if (at_ != text_.size()) {
      error = "text after the JSON value";
      return false;
    }
    return true;
  }

 private:
  bool fail(const char* what) {
    // The first failure is the one nearest the cause; later ones must not replace it.
    if (error_.empty()) error_ = what;
    return false;
  }
  void skipBlanks() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\r' || text_[at_] == '\n'))
      ++at_;
  }
  bool literal(std::string_view word) {
    // substr cuts itself short at the end of the text, so a truncated "tru" simply compares
    // unequal.
    if (text_.substr(at_, word.size()) != word) return fail("unknown word");
    at_ += word.size();
    return true;
  }

  bool value(Json& out, int depth) {
    // Bounds the recursion, and so the stack, that hostile or broken input can cause. The
    // outermost value has depth 0, so 65 nested arrays parse when the innermost is empty, and a
    // 66th fails.
    if (depth > kMaxDepth) return fail("nested too deeply");
    if (at_ >= text_.size()) return fail("value expected");
    char c = text_[at_];
    if (c == '{') return objectValue(out, depth);
    if (c == '[') return arrayValue(out, depth);
    if (c == '"') {
      // Only kind is set here, and stringValue appends to text, so out has to arrive freshly
      // constructed, as it does from every caller.
      out.kind = Json::Kind::String;
      return stringValue(out.text);
    }
    if (c == 't') {
      out = Json::fromBool(true);
      return literal("true");
    }
    if (c == 'f') {
      out = Json::fromBool(false);
      return literal("false");
    }
    if (c == 'n') {
      out = Json::null();
      return literal("null");
    }
    // Anything else is tried as a number, so a stray character is reported there as "value
    // expected".
    return numberValue(out);
  }

  bool objectValue(Json& out, int depth) {
    out = Json::object();
    ++at_;
    skipBlanks();
    // The empty object is accepted only here. After a comma the loop insists on a name, which
    // refuses {"a":1,}.
    if (at_ < text_.size() && text_[at_] == '}') {
      ++at_;
      return true;
    }
    for (;;) {
      skipBlanks();
      if (at_ >= text_.size() || text_[at_] != '"') return fail("member name expected");
      std::string name;
      if (!stringValue(name)) return false;
      skipBlanks();
      if (at_ >= text_.size() || text_[at_] != ':') return fail("':' expected");
      ++at_;
      skipBlanks();
      Json member;
      if (!value(member, depth + 1)) return false;
      // Repeated names are all kept, in the order read; Json::member finds the first.
      out.members.emplace_back(std::move(name), std::move(member));
      skipBlanks();
      if (at_ < text_.size() && text_[at_] == ',') {
        ++at_;
        continue;
      }
      if (at_ < text_.size() && text_[at_] == '}') {
        ++at_;
        return true;
      }
      return fail("',' or '}' expected");
    }
  }

  bool arrayValue(Json& out, int depth) {
    out = Json::array();
    ++at_;
    skipBlanks();
    if (at_ < text_.size() && text_[at_] == ']') {
      ++at_;
      return true;
    }
    for (;;) {
      skipBlanks();
      Json item;
      // A closing bracket after a comma lands here as a value and fails, so [1,] is refused.
      if (!value(item, depth + 1)) return false;
      out.items.push_back(std::move(item));
      skipBlanks();
      if (at_ < text_.size() && text_[at_] == ',') {
        ++at_;
        continue;
      }
      if (at_ < text_.size() && text_[at_] == ']') {
        ++at_;
        return true;
      }
      return fail("',' or ']' expected");
    }
  }

  bool hex4(uint32_t& v) {
    // Checked once for all four digits, so the loop can read without looking at the end.
    if (at_ + 4 > text_.size()) return fail("short \\u escape");
    v = 0;
    for (int i = 0; i < 4; ++i) {
      char c = text_[at_++];
      v <<= 4;
      if (c >= '0' && c <= '9') v |= static_cast<uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f') v |= static_cast<uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') v |= static_cast<uint32_t>(c - 'A' + 10);
      else return fail("bad \\u escape");
    }
    return true;
  }


  // Expects the position on the opening quote and leaves it after the closing one. Decoded text is
  // appended to out, and bytes outside escapes are copied as they are, without a UTF-8 check.
  bool stringValue(std::string& out) {
    ++at_;  // the opening quote
    for (;;) {
      if (at_ >= text_.size()) return fail("unterminated text");
      char c = text_[at_++];
      if (c == '"') return true;
      if (static_cast<unsigned char>(c) < 0x20) return fail("control character in text");
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ >= text_.size()) return fail("unterminated text");
      char e = text_[at_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          uint32_t c1;
          if (!hex4(c1)) return false;
          // A high surrogate counts only together with a low one escaped right after it.
          if (c1 >= 0xD800 && c1 <= 0xDBFF && text_.substr(at_, 2) == "\\u") {
            size_t back = at_;
            at_ += 2;
            uint32_t c2;
            if (!hex4(c2)) return false;
            if (c2 >= 0xDC00 && c2 <= 0xDFFF) {
              // Each half carries ten bits: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 =
              // 0x1F600.
              c1 = 0x10000 + ((c1 - 0xD800) << 10) + (c2 - 0xDC00);
            } else {
              at_ = back;
            }
          }
          // A lone surrogate cannot be UTF-8: it becomes U+FFFD.
          if (c1 >= 0xD800 && c1 <= 0xDFFF) c1 = 0xFFFD;
          zv::utf8::append(out, c1);
          break;
        }
        default: return fail("bad escape");
      }
    }
  }

  // The scan decides what counts as a number; strtod and strtoll then see only that stretch, so
  // forms they would also take, such as "inf" or hexadecimal, never reach them.
  bool numberValue(Json& out) {
    size_t start = at_;
    bool integral = true;
    if (at_ < text_.size() && text_[at_] == '-') ++at_;
    size_t digits = at_;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
    if (at_ == digits) return fail("value expected");
    if (at_ < text_.size() && text_[at_] == '.') {
      integral = false;
      ++at_;
      size_t fraction = at_;
      while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
      if (at_ == fraction) return fail("digits expected");
    }
    if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
      // An exponent makes the number non-integral even when its value is whole: 1e3 is kept only
      // as a double.
      integral = false;
      ++at_;
      if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
      size_t exponent = at_;
      while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
      if (at_ == exponent) return fail("digits expected");
    }
    // The C functions need a terminating NUL, which a view into the text does not have.
    std::string spelled(text_.substr(start, at_ - start));
    out = Json();
    out.kind = Json::Kind::Number;
    out.number = std::strtod(spelled.c_str(), nullptr);
    if (integral) {
      errno = 0;
      long long v = std::strtoll(spelled.c_str(), nullptr, 10);
      // An integer beyond 64 bits is left with isInteger false, so readers and write use the
      // double, which holds it approximately.
      out.isInteger = errno != ERANGE;
      out.integer = v;
    }
    return true;
  }

  std::string_view text_;
  size_t at_ = 0;
  std::string error_;
};

void writeText(std::string& out, std::string_view text) {
  out += '"';
  // Unsigned, so bytes of 0x80 and up are not taken for negative control characters; UTF-8 passes
  // through unchanged.
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", c);
          out += escape;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

void write(std::string& out, const Json& v) {
  switch (v.kind) {
    case Json::Kind::Null: out += "null"; break;
    case Json::Kind::Boolean: out += v.boolean ? "true" : "false"; break;
    case Json::Kind::Number:
      if (v.isInteger) {
        out += std::to_string(v.integer);
      } else {
        char number[40];
        // Seventeen significant digits bring the same double back when read; 0.1 is written as
        // 0.10000000000000001.
        std::snprintf(number, sizeof number, "%.17g", v.number);
        out += number;
      }
      break;
    case Json::Kind::String: writeText(out, v.text); break;
    case Json::Kind::Array:
      out += '[';
      for (size_t i = 0; i < v.items.size(); ++i) {
        if (i) out += ',';
        write(out, v.items[i]);
      }
      out += ']';
      break;
    case Json::Kind::Object:
      out += '{';
      for (size_t i = 0; i < v.members.size(); ++i) {
        if (i) out += ',';
        writeText(out, v.members[i].first);
        out += ':';
        write(out, v.members[i].second);
      }
      out += '}';
      break;
  }
}

}  // namespace

Json Json::fromBool(bool b) {
  Json j;
  j.kind = Kind::Boolean;
  j.boolean = b;
  return j;
}
Json Json::fromInteger(int64_t n) {
  Json j;
  j.kind = Kind::Number;
  j.isInteger = true;
  j.integer = n;
  // Filled as well, so code reading number works for integers too; beyond 2^53 it may be rounded.
  j.number = static_cast<double>(n);
  return j;
}
Json Json::fromText(std::string s) {
  Json j;
  j.kind = Kind::String;
  j.text = std::move(s);
  return j;
}
Json Json::array(std::vector<Json> items) {
  Json j;
  j.kind = Kind::Array;
  j.items = std::move(items);
  return j;
}
Json Json::object(std::vector<std::pair<std::string, Json>> members) {
  Json j;
  j.kind = Kind::Object;
  j.members = std::move(members);
  return j;
}

// Null both for a missing name and for a value that is no object, so callers need not check the
// kind first. The pointer leads into this value and lasts only while its members stay unchanged.
const Json* Json::member(std::string_view name) const {
  if (kind != Kind::Object) return nullptr;
  for (const auto& m : members)
    if (m.first == name) return &m.second;
  return nullptr;
}

std::optional<Json> parseJson(std::string_view text, std::string* error) {
  Json out;
  std::string why;
  Parser parser(text);
  // A failed parse may leave out half filled; it is dropped here, and error is written only in
  // this case.
  if (!parser.parseDocument(out, why)) {
    if (error) *error = why;
    return std::nullopt;
  }
  return out;
}

std::string writeJson(const Json& value) {
  std::string out;
  write(out, value);
  return out;
}

void appendJson(std::string& out, const Json& value) { write(out, value); }

void appendJsonText(std::string& out, std::string_view text) { writeText(out, text); }

}  // namespace zv
