// File-backed registry: HKLM and HKCU trees of keys with typed values.
//
// Key paths use "\" (or "/") between components, are matched without regard to
// case and keep the case they were created with. "SOFTWARE\Wow6432Node\..." is
// the same key as "SOFTWARE\...". Each key is one small text file; writes are
// atomic (temporary file + rename under an advisory lock) so many processes may
// read and write at once, and reads are served from a cache keyed by the file's
// change stamp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zv::reg {

enum class Hive { LocalMachine, CurrentUser };

// Numeric values as Windows defines them.
enum ValueType : uint32_t {
  REG_NONE = 0,
  REG_SZ = 1,
  REG_EXPAND_SZ = 2,
  REG_BINARY = 3,
  REG_DWORD = 4,
  REG_MULTI_SZ = 7,
  REG_QWORD = 11,
};

// Data is kept as raw bytes in the Windows layout: REG_SZ/REG_EXPAND_SZ with
// their terminating zero, REG_MULTI_SZ as zero-separated items ending in two
// zeros, REG_DWORD 4 little-endian bytes, REG_QWORD 8.
struct Value {
  ValueType type = REG_NONE;
  std::vector<uint8_t> data;

  static Value fromString(std::string_view text, ValueType type = REG_SZ);
  static Value fromDword(uint32_t v);
  static Value fromQword(uint64_t v);
  static Value fromMultiString(const std::vector<std::string>& items);
  static Value fromBinary(std::vector<uint8_t> bytes);

  // Text of a string value (without its terminating zero); for other types
  // the bytes as they stand.
  std::string asString() const;
  uint32_t asDword() const;  // first 4 bytes, 0 when shorter
  uint64_t asQword() const;
  std::vector<std::string> asMultiString() const;
};

struct NamedValue {
  std::string name;
  Value value;
};

// The store's root directory (zv::home::registryDirectory()).
std::string rootDirectory();

// While one is open on a thread (one request, one batch), a key that thread
// has read is taken as read for a short while instead of being looked at on
// disk again; a change this process makes is seen at once, a change by
// another process at the latest by the next span. Spans nest (the outer one
// counts). The span and the cache are the process's: the libraries the
// program loads read within the span, and a key file one of them read serves
// the program and the others.
class ReadSpan {
 public:
  ReadSpan();
  ~ReadSpan();
  ReadSpan(const ReadSpan&) = delete;
  ReadSpan& operator=(const ReadSpan&) = delete;

  // For other stores read the same way (the tab tables): a moment in the
  // thread's span, taken before a look at the disk. What was seen then holds
  // while the same span is open, no write of this process came since and a
  // short while has not passed; outside a span, never.
  class Mark {
   public:
    static Mark now();
    bool inSpan() const { return span_ != 0; }
    bool holds() const;

   private:
    uint64_t span_ = 0, writes_ = 0;
    int64_t at_ = 0;
  };
  // After a change this process made to such a store on disk.
  static void noteWrite();

 private:
  uint64_t outer_;
};

bool keyExists(Hive hive, std::string_view key);
bool createKey(Hive hive, std::string_view key);
// Removes the key with all its subkeys and values. False when missing.
bool deleteKey(Hive hive, std::string_view key);

std::optional<Value> getValue(Hive hive, std::string_view key, std::string_view name);
// Creates the key when it is missing.
bool setValue(Hive hive, std::string_view key, std::string_view name, const Value& value);
bool deleteValue(Hive hive, std::string_view key, std::string_view name);

// Stable order: by upper-cased name.
std::vector<std::string> subkeys(Hive hive, std::string_view key);
std::vector<NamedValue> values(Hive hive, std::string_view key);

// Conveniences over getValue/setValue.
std::optional<std::string> getString(Hive hive, std::string_view key, std::string_view name);
std::optional<uint32_t> getDword(Hive hive, std::string_view key, std::string_view name);
bool setString(Hive hive, std::string_view key, std::string_view name, std::string_view text);
bool setDword(Hive hive, std::string_view key, std::string_view name, uint32_t v);

// ".reg" text ("Windows Registry Editor Version 5.00"). Key names in the text
// carry the hive prefix (HKEY_LOCAL_MACHINE\..., HKEY_CURRENT_USER\...).
std::string exportRegText(Hive hive, std::string_view key);
bool importRegText(std::string_view text, std::string* error = nullptr);

// Splits "HKLM\..." / "HKEY_CURRENT_USER\..." into hive and key path.
bool parseHivePath(std::string_view full, Hive& hive, std::string& key);

}  // namespace zv::reg
