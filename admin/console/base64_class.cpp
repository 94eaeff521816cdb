// The console's base64 class.
#include "admin/console/base64_class.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "common/charset.h"
#include "platform/automation/automation_error.h"
#include "platform/file_modes.h"
#include "platform/paths.h"

namespace zv::console {
namespace {

using automation::AutomationError;

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr size_t kLineLength = 76;
constexpr int32_t kFileExists = static_cast<int32_t>(0x800403E8);
constexpr int32_t kSubscriptOutOfRange = static_cast<int32_t>(0x800A0009);
constexpr char kDecodeSource[] = "Base64.DecodeArr";

int valueOf(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

bool isWhiteSpace(char c) { return c == '\r' || c == '\n' || c == ' ' || c == '\t'; }

}  // namespace

std::string Base64::encodeArr(const std::vector<uint8_t>& bytes) const {
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    uint32_t group = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    for (int shift = 18; shift >= 0; shift -= 6) text += kAlphabet[(group >> shift) & 63];
  }
  size_t rest = bytes.size() - i;
  if (rest == 1) {
    uint32_t group = bytes[i] << 16;
    text += kAlphabet[(group >> 18) & 63];
    text += kAlphabet[(group >> 12) & 63];
    text += "==";
  } else if (rest == 2) {
    uint32_t group = (bytes[i] << 16) | (bytes[i + 1] << 8);
    text += kAlphabet[(group >> 18) & 63];
    text += kAlphabet[(group >> 12) & 63];
    text += kAlphabet[(group >> 6) & 63];
    text += '=';
  }
  if (text.size() <= kLineLength) return text;
  std::string lines;
  lines.reserve(text.size() + text.size() / kLineLength * 2);
  size_t at = 0;
  for (; at + kLineLength <= text.size(); at += kLineLength) lines.append(text, at, kLineLength).append("\r\n");
  lines.append(text, at, std::string::npos);
  return lines;
}

std::string Base64::encodeFromFile(const std::string& fileName) const {
  std::string data;
  if (!zv::path::readFile(fileName, data) || data.empty()) return {};
  return encodeArr(std::vector<uint8_t>(data.begin(), data.end()));
}

std::vector<uint8_t> Base64::decodeArr(std::string_view text) const {
  std::vector<int> values;
  values.reserve(text.size());
  for (char c : text) {
    if (isWhiteSpace(c) || c == '=') continue;
    int value = valueOf(c);
    if (value < 0) throw AutomationError(automation::kInvalidArgument, kDecodeSource, "Invalid base64 character");
    values.push_back(value);
  }
  if (values.empty()) throw AutomationError(kSubscriptOutOfRange, kDecodeSource, "Subscript out of range");
  std::vector<uint8_t> bytes;
  bytes.reserve(values.size() / 4 * 3 + 2);
  size_t i = 0;
  for (; i + 4 <= values.size(); i += 4) {
    bytes.push_back(static_cast<uint8_t>((values[i] << 2) | (values[i + 1] >> 4)));
    bytes.push_back(static_cast<uint8_t>(((values[i + 1] & 15) << 4) | (values[i + 2] >> 2)));
    bytes.push_back(static_cast<uint8_t>(((values[i + 2] & 3) << 6) | values[i + 3]));
  }
  size_t rest = values.size() - i;
  if (rest >= 2) bytes.push_back(static_cast<uint8_t>((values[i] << 2) | (values[i + 1] >> 4)));
  if (rest == 3) bytes.push_back(static_cast<uint8_t>(((values[i + 1] & 15) << 4) | (values[i + 2] >> 2)));
  return bytes;
}

std::string Base64::decode(std::string_view text) const {
  if (text.empty()) return {};
  std::vector<uint8_t> bytes = decodeArr(text);
  return Windows1252ToUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void Base64::decodeToFile(std::string_view text, const std::string& fileName) const {
  const std::string path = zv::path::toNative(fileName);
  zv::path::DirEntry existing;
  if (zv::path::stat(path, existing) && !existing.isDirectory)
    throw AutomationError(kFileExists, "Base64.DecodeToFile", "File already exists.");
  std::vector<uint8_t> bytes = decodeArr(text);
  // Made new, never over a file that appeared meanwhile.
  int fd = zv::path::openFile(path, O_WRONLY | O_CREAT | O_EXCL);
  if (fd < 0) {
    if (errno == EEXIST) throw AutomationError(kFileExists, "Base64.DecodeToFile", "File already exists.");
    throw AutomationError(static_cast<int32_t>(0x800A0000u | 75), "Base64.DecodeToFile", "Path/File access error");
  }
  bool written = zv::path::writeAll(fd, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())) &&
                 ::fsync(fd) == 0;
  ::close(fd);
  if (!written) {
    ::unlink(path.c_str());
    throw AutomationError(static_cast<int32_t>(0x800A0000u | 75), "Base64.DecodeToFile", "Path/File access error");
  }
}

}  // namespace zv::console
