// Registry values in the Windows byte layout, and their conversions.
#include <cstdlib>
#include <cstring>

#include "platform/registry.h"

namespace zv::reg {
namespace {

// Builds and reads the raw byte form of values. The from... functions fix type and data together,
// while the as... functions accept whatever bytes are present and fall back to shorter or zero
// results instead of failing. Numbers pass through the two little-endian helpers here, which work
// by shifts and so do not depend on the machine's byte order.
std::vector<uint8_t> littleEndian(uint64_t v, size_t bytes) {
  std::vector<uint8_t> out(bytes);
  for (size_t i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
  return out;
}

// Reads without a length check, so callers must make sure that data holds at least that many
// bytes.
uint64_t readLittleEndian(const std::vector<uint8_t>& data, size_t bytes) {
  uint64_t v = 0;
  for (size_t i = 0; i < bytes; ++i) v |= static_cast<uint64_t>(data[i]) << (8 * i);
  return v;
}

}  // namespace

Value Value::fromString(std::string_view text, ValueType type) {
  switch (type) {
    case REG_MULTI_SZ: {
      std::vector<std::string> items;
      size_t start = 0;
      // Splits at zero bytes: "a", zero, "b" gives two items. Empty pieces are dropped later by
      // fromMultiString.
      while (start < text.size()) {
        size_t end = text.find('\0', start);
        if (end == std::string_view::npos) end = text.size();
        items.emplace_back(text.substr(start, end - start));
        start = end + 1;
      }
      return fromMultiString(items);
    }
    case REG_DWORD:
      // Base 0 lets the text choose its notation: "16", "0x10" and "020" all give 16, and text
      // without a number gives 0.
      return fromDword(static_cast<uint32_t>(std::strtoul(std::string(text).c_str(), nullptr, 0)));
    case REG_QWORD:
      return fromQword(std::strtoull(std::string(text).c_str(), nullptr, 0));
    case REG_BINARY:
      return fromBinary(std::vector<uint8_t>(text.begin(), text.end()));
    default: {
      Value v;
      v.type = type;
      v.data.assign(text.begin(), text.end());
      v.data.push_back(0);
      return v;
    }
  }
}

Value Value::fromDword(uint32_t v) {
  Value value;
  value.type = REG_DWORD;
  value.data = littleEndian(v, 4);
  return value;
}

Value Value::fromQword(uint64_t v) {
  Value value;
  value.type = REG_QWORD;
  value.data = littleEndian(v, 8);
  return value;
}

Value Value::fromMultiString(const std::vector<std::string>& items) {
  Value value;
  value.type = REG_MULTI_SZ;
  for (const std::string& item : items) {
    // An empty item would end the list early, so it cannot be stored.
    if (item.empty()) continue;
    value.data.insert(value.data.end(), item.begin(), item.end());
    value.data.push_back(0);
  }
  // With no items the data is two zeros. Otherwise the last item has brought its own zero and the
  // next line adds the second: "a", "b" becomes 61 00 62 00 00.
  if (value.data.empty()) value.data.push_back(0);
  value.data.push_back(0);
  return value;
}

Value Value::fromBinary(std::vector<uint8_t> bytes) {
  Value value;
  value.type = REG_BINARY;
  value.data = std::move(bytes);
  return value;
}

std::string Value::asString() const {
  if (data.empty()) return {};
  const char* bytes = reinterpret_cast<const char*>(data.data());
  switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ: {
      // Stops at the first zero, or takes all bytes when there is none.
      const void* zero = std::memchr(bytes, 0, data.size());
      size_t length = zero ? static_cast<size_t>(static_cast<const char*>(zero) - bytes) : data.size();
      return std::string(bytes, length);
    }
    case REG_MULTI_SZ: {
      // Drops the closing zeros but keeps those between items, so fromString with REG_MULTI_SZ can
      // split the result again.
      size_t length = data.size();
      while (length > 0 && data[length - 1] == 0) --length;
      return std::string(bytes, length);
    }
    default:
      return std::string(bytes, data.size());
  }
}

uint32_t Value::asDword() const {
  return data.size() < 4 ? 0 : static_cast<uint32_t>(readLittleEndian(data, 4));
}

uint64_t Value::asQword() const {
  if (data.size() >= 8) return readLittleEndian(data, 8);
  // With 4 to 7 bytes the first four are used; with fewer the result is 0.
  return asDword();
}

std::vector<std::string> Value::asMultiString() const {
  std::vector<std::string> items;
  size_t start = 0;
  while (start < data.size()) {
    // A last item without its zero is still returned, since the end of the data closes it too.
    size_t end = start;
    while (end < data.size() && data[end] != 0) ++end;
    if (end == start) break;  // the empty item ends the list
    items.emplace_back(reinterpret_cast<const char*>(data.data()) + start, end - start);
    start = end + 1;
  }
  return items;
}

}  // namespace zv::reg
