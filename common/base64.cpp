// Base64 (RFC 4648 alphabet, "=" padding, no line breaks). The decoder is
// strict: white space is skipped, but a wrong character, missing or extra
// padding, non-zero unused bits or a lack of room all give -1.
#include <cstdlib>
#include <cstring>

#include "common/ascii.h"
#include "common/base64.h"
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

const char* skipSpace(const char* p) {
  while (*p && zv::ascii::isSpace(*p)) ++p;
  return p;
}

class ByteSink {
 public:
  ByteSink(unsigned char* output, int size) : output_(output), size_(size < 0 ? 0 : size) {}
  bool put(unsigned v) {
    if (output_) {
      if (count_ >= size_) return false;
      output_[count_] = static_cast<unsigned char>(v & 0xFF);
    }
    ++count_;
    return true;
  }
  int count() const { return count_; }

 private:
  unsigned char* output_;
  int size_;
  int count_ = 0;
};

}  // namespace

int Base64Encode(const unsigned char* bytes, int count, char* output, int outputSize) {
  if (count < 0 || !output || (count > 0 && !bytes)) return -1;
  long long needed = (static_cast<long long>(count) + 2) / 3 * 4;
  if (needed + 1 > outputSize) return -1;
  char* out = output;
  int i = 0;
  for (; i + 2 < count; i += 3) {
    unsigned v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    *out++ = kAlphabet[(v >> 18) & 63];
    *out++ = kAlphabet[(v >> 12) & 63];
    *out++ = kAlphabet[(v >> 6) & 63];
    *out++ = kAlphabet[v & 63];
  }
  if (count - i == 1) {
    unsigned v = bytes[i] << 16;
    *out++ = kAlphabet[(v >> 18) & 63];
    *out++ = kAlphabet[(v >> 12) & 63];
    *out++ = '=';
    *out++ = '=';
  } else if (count - i == 2) {
    unsigned v = (bytes[i] << 16) | (bytes[i + 1] << 8);
    *out++ = kAlphabet[(v >> 18) & 63];
    *out++ = kAlphabet[(v >> 12) & 63];
    *out++ = kAlphabet[(v >> 6) & 63];
    *out++ = '=';
  }
  *out = '\0';
  return static_cast<int>(out - output);
}

int Base64Decode(const char* text, unsigned char* output, int outputSize) {
  if (!text) return -1;
  ByteSink sink(output, outputSize);
  int group[4];
  int inGroup = 0;
  const char* p = text;
  for (; *p; ++p) {
    if (zv::ascii::isSpace(*p)) continue;
    if (*p == '=') break;
    int v = sextet(*p);
    if (v < 0) return -1;
    group[inGroup++] = v;
    if (inGroup == 4) {
      if (!sink.put((group[0] << 2) | (group[1] >> 4)) || !sink.put((group[1] << 4) | (group[2] >> 2)) ||
          !sink.put((group[2] << 6) | group[3]))
        return -1;
      inGroup = 0;
    }
  }
  if (!*p) return inGroup == 0 ? sink.count() : -1;

  // Padding: one "=" after three data characters, two after two.
  if (inGroup == 2) {
    p = skipSpace(p + 1);
    if (*p != '=') return -1;
    if (group[1] & 0x0F) return -1;
    if (!sink.put((group[0] << 2) | (group[1] >> 4))) return -1;
  } else if (inGroup == 3) {
    if (group[2] & 0x03) return -1;
    if (!sink.put((group[0] << 2) | (group[1] >> 4)) || !sink.put((group[1] << 4) | (group[2] >> 2))) return -1;
  } else {
    return -1;
  }
  return *skipSpace(p + 1) ? -1 : sink.count();
}

unsigned char* Base64DecodeAlloc(const char* text, int* length) {
  if (length) *length = 0;
  if (!text) return nullptr;
  size_t size = (strlen(text) + 3) / 4 * 3;
  if (size > static_cast<size_t>(0x7FFFFFFF)) return nullptr;
  auto* bytes = static_cast<unsigned char*>(malloc(size ? size : 1));
  if (!bytes) return nullptr;
  int decoded = Base64Decode(text, bytes, static_cast<int>(size));
  if (decoded < 0) {
    free(bytes);
    return nullptr;
  }
  if (length) *length = decoded;
  return bytes;
}

char* Base64EncodeAlloc(const unsigned char* bytes, int count) {
  if (count < 0) return nullptr;
  long long needed = (static_cast<long long>(count) + 2) / 3 * 4 + 1;
  if (needed > 0x7FFFFFFF) return nullptr;
  int size = static_cast<int>(needed);
  char* text = static_cast<char*>(malloc(static_cast<size_t>(size)));
  if (!text) return nullptr;
  if (Base64Encode(bytes, count, text, size) < 0) {
    free(text);
    return nullptr;
  }
  return text;
}
