/*
 * Turns bytes into Base64 text and back, for memory and for files. Encoding and decoding each meet
 * in one routine, encodeArr and decodeArr; the text forms add the change between UTF-8 and
 * Windows-1252 around them, and the file forms the reading or writing. The constructor fills both
 * tables and the other methods only read them, so one object serves any number of calls. Encoding
 * from a file answers a failed read with an empty text, while decoding to a file throws a
 * MailError.
 */
#include "tools/send/base64_class.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/charset.h"
#include "common/mail_message.h"
#include "platform/paths.h"

namespace zv::send {
namespace {

// A file error as the platform's error number, in the HRESULT form.
[[noreturn]] void fileError(int error) {
  throw mail::MailError(static_cast<int32_t>(0x80070000u | zv::path::win32Error(error)), "Base64.DecodeToFile",
                        strerror(error));
}

}  // namespace

Base64::Base64() {
  const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  memcpy(encodeTable_, alphabet, 64);
  // The zeros make a character outside the alphabet decode like "A", and must be in place before
  // the 64 real entries are written over them.
  memset(decodeTable_, 0, sizeof decodeTable_);
  for (int i = 0; i < 64; ++i) decodeTable_[static_cast<uint8_t>(alphabet[i])] = static_cast<uint8_t>(i);
}

std::string Base64::encode(std::string_view text) const {
  if (text.empty()) return "";
  const std::string bytes = Utf8ToWindows1252KeepingBytes(text);
  return encodeArr(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

std::string Base64::encodeFromFile(const std::string& fileName) const {
  std::string bytes;
  if (!zv::path::readFile(fileName, bytes)) return "";
  return encodeArr(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

std::string Base64::encodeArr(const std::vector<uint8_t>& bytes) const {
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4 + bytes.size() / 57 * 2);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    for (int shift = 18; shift >= 0; shift -= 6) text += encodeTable_[(v >> shift) & 63];
  }
  if (bytes.size() - i == 1) {
    text += encodeTable_[bytes[i] >> 2];
    text += encodeTable_[(bytes[i] & 3) << 4];
    text += "==";
  } else if (bytes.size() - i == 2) {
    text += encodeTable_[bytes[i] >> 2];
    text += encodeTable_[((bytes[i] & 3) << 4) | (bytes[i + 1] >> 4)];
    text += encodeTable_[(bytes[i + 1] & 15) << 2];
    text += '=';
  }
  // A text of up to 76 characters leaves here without a line end. Longer ones get CR LF after each
  // full line, the last included: 58 bytes make 80 characters, 82 with one line end, and 114 bytes
  // make 152, 156 with two.
  if (text.size() <= 76) return text;
  std::string lines;
  lines.reserve(text.size() + text.size() / 76 * 2);
  for (size_t at = 0; at < text.size(); at += 76) {
    lines.append(text, at, 76);
    if (at + 76 <= text.size()) lines += "\r\n";
  }
  return lines;
}

std::string Base64::decode(std::string_view text) const {
  if (text.empty()) return "";
  std::vector<uint8_t> bytes = decodeArr(text);
  return Windows1252ToUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void Base64::decodeToFile(std::string_view text, const std::string& fileName) const {
  // lstat sees a symbolic link itself, so a link to nowhere counts as existing too.
  struct stat existing;
  if (lstat(fileName.c_str(), &existing) == 0)
    throw mail::MailError(mail::kErrorBase + 1000, "Base64.DecodeToFile", "File already exists.");
  const std::vector<uint8_t> bytes = decodeArr(text);
  // A new file only: O_EXCL keeps a file made meanwhile as it is.
  const int fd = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (errno == EEXIST)
      throw mail::MailError(mail::kErrorBase + 1000, "Base64.DecodeToFile", "File already exists.");
    fileError(errno);
  }
  const bool whole = zv::path::writeAll(fd, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  // Saved before close and unlink can overwrite errno. After a whole write the error of a failed
  // close is taken instead.
  int error = errno;
  const bool closed = ::close(fd) == 0;
  if (whole && closed) return;
  if (whole) error = errno;
  ::unlink(fileName.c_str());  // no half-written file stays behind
  fileError(error);
}

std::vector<uint8_t> Base64::decodeArr(std::string_view text) const {
  std::vector<uint8_t> values;
  values.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      ++i;
      continue;
    }
    if (text[i] == '=') continue;
    values.push_back(decodeTable_[static_cast<uint8_t>(text[i])]);
  }
  std::vector<uint8_t> bytes;
  bytes.reserve(values.size() / 4 * 3 + 2);
  size_t i = 0;
  for (; i + 4 <= values.size(); i += 4) {
    const uint8_t a = values[i], b = values[i + 1], c = values[i + 2], d = values[i + 3];
    // With "QUJD" the values are 16, 20, 9 and 3, and the bytes 16*4+1=65, 4*16+2=66 and
    // 1*64+3=67, which is "ABC".
    bytes.push_back(static_cast<uint8_t>(a * 4 + b / 16));
    bytes.push_back(static_cast<uint8_t>((b % 16) * 16 + c / 4));
    bytes.push_back(static_cast<uint8_t>((c % 4) * 64 + d));
  }
  const size_t left = values.size() - i;
  if (left >= 2) bytes.push_back(static_cast<uint8_t>(values[i] * 4 + values[i + 1] / 16));
  if (left == 3) bytes.push_back(static_cast<uint8_t>((values[i + 1] % 16) * 16 + values[i + 2] / 4));
  return bytes;
}

}  // namespace zv::send
