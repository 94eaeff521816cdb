// The payload compressor and its inverse. The dictionary is held as a trie of
// (prefix number, last byte) entries: every entry the coder adds is the
// current string w, found by the lowest number, plus one byte, so two equal
// strings always share prefix number and byte, and walking a prefix's
// children in number order finds the lowest equal entry as the plain
// per-length search would. Everything lives in one fixed block on the stack.
#include "common/compressor.h"

#include <cstdint>
#include <cstdio>

namespace {

constexpr int kPresetEntries = 256;
constexpr int kMaxEntries = 1023;
constexpr int kLongestCurrentString = 62;
constexpr uint16_t kNone = 0xFFFF;
constexpr unsigned kCorruptMarker = 65535;

struct EncoderDictionary {
  uint16_t firstChild[kMaxEntries];
  uint16_t nextSibling[kMaxEntries];
  uint16_t lastChild[kMaxEntries];
  unsigned char lastByte[kMaxEntries];
  int nextFree = kPresetEntries;

  EncoderDictionary() {
    for (int i = 0; i < kMaxEntries; ++i) {
      firstChild[i] = nextSibling[i] = lastChild[i] = kNone;
      lastByte[i] = static_cast<unsigned char>(i);
    }
  }

  // The lowest number of the string (entry prefix) + byte, or kNone.
  uint16_t find(uint16_t prefix, unsigned char byte) const {
    for (uint16_t child = firstChild[prefix]; child != kNone; child = nextSibling[child])
      if (lastByte[child] == byte) return child;
    return kNone;
  }

  void add(uint16_t prefix, unsigned char byte) {
    if (nextFree >= kMaxEntries) return;
    auto entry = static_cast<uint16_t>(nextFree++);
    lastByte[entry] = byte;
    if (firstChild[prefix] == kNone)
      firstChild[prefix] = entry;
    else
      nextSibling[lastChild[prefix]] = entry;
    lastChild[prefix] = entry;
  }
};

struct DecoderDictionary {
  uint16_t prefix[kMaxEntries];
  uint16_t length[kMaxEntries];
  unsigned char lastByte[kMaxEntries];
  unsigned char firstByte[kMaxEntries];
  int nextFree = kPresetEntries;

  DecoderDictionary() {
    for (int i = 0; i < kPresetEntries; ++i) {
      prefix[i] = kNone;
      length[i] = 1;
      lastByte[i] = firstByte[i] = static_cast<unsigned char>(i);
    }
  }

  void add(uint16_t previous, unsigned char byte) {
    if (nextFree >= kMaxEntries) return;
    int entry = nextFree++;
    prefix[entry] = previous;
    length[entry] = static_cast<uint16_t>(length[previous] + 1);
    lastByte[entry] = byte;
    firstByte[entry] = firstByte[previous];
  }
};

class CodeWriter {
 public:
  CodeWriter(unsigned char* output, int size) : output_(output), size_(size) {}
  bool put(uint16_t code) {
    if (used_ + 2 > size_) return false;
    output_[used_++] = static_cast<unsigned char>(code & 0xFF);
    output_[used_++] = static_cast<unsigned char>(code >> 8);
    return true;
  }
  int used() const { return used_; }

 private:
  unsigned char* output_;
  int size_;
  int used_ = 0;
};

}  // namespace

int CompressPayload(const unsigned char* input, int count, unsigned char* output, int outputSize,
                    int* outputLength) {
  if (outputLength != nullptr) *outputLength = 0;
  if (count < 0 || (count > 0 && (input == nullptr || output == nullptr))) return 0;
  if (count == 0) return 1;

  EncoderDictionary dictionary;
  CodeWriter writer(output, outputSize);
  uint16_t current = input[0];
  int currentLength = 1;
  for (int i = 1; i < count; ++i) {
    unsigned char byte = input[i];
    uint16_t extended = currentLength < kLongestCurrentString ? dictionary.find(current, byte) : kNone;
    if (extended != kNone) {
      current = extended;
      ++currentLength;
      continue;
    }
    if (!writer.put(current)) return 0;
    dictionary.add(current, byte);
    current = byte;
    currentLength = 1;
  }
  if (!writer.put(current)) return 0;
  if (outputLength != nullptr) *outputLength = writer.used();
  return 1;
}

namespace {

// Writes entry `code` at output[at...]; false when it would not fit.
bool writeEntry(const DecoderDictionary& dictionary, uint16_t code, unsigned char* output, int outputSize,
                int at) {
  int length = dictionary.length[code];
  if (length > outputSize - at) return false;
  for (int i = at + length - 1; i >= at; --i) {
    output[i] = dictionary.lastByte[code];
    code = dictionary.prefix[code];
  }
  return true;
}

}  // namespace

int DecompressPayload(const unsigned char* codes, int count, unsigned char* output, int outputSize,
                      int* outputLength) {
  if (outputLength != nullptr) *outputLength = 0;
  if (count < 0 || outputSize < 0 || (count > 1 && codes == nullptr)) return 0;
  int codeCount = count / 2;
  if (codeCount == 0) return 1;
  if (output == nullptr) return 0;

  DecoderDictionary dictionary;
  int written = 0;
  uint16_t previous = kNone;
  for (int i = 0; i < codeCount; ++i) {
    unsigned code = codes[2 * i] | (static_cast<unsigned>(codes[2 * i + 1]) << 8);
    if (code == kCorruptMarker) {
      fputs("Something wrong\n", stdout);
      return 0;
    }
    bool known = static_cast<int>(code) < dictionary.nextFree;
    if (previous == kNone) {
      if (!known) return 0;
    } else if (known) {
      dictionary.add(previous, dictionary.firstByte[code]);
    } else if (static_cast<int>(code) == dictionary.nextFree && dictionary.nextFree < kMaxEntries) {
      // The string just being defined: previous plus its own first byte.
      dictionary.add(previous, dictionary.firstByte[previous]);
    } else {
      return 0;
    }
    auto entry = static_cast<uint16_t>(code);
    if (!writeEntry(dictionary, entry, output, outputSize, written)) return 0;
    written += dictionary.length[entry];
    previous = entry;
  }
  if (outputLength != nullptr) *outputLength = written;
  return 1;
}
