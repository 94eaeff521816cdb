// The piecewise line reader of message files.
#include "store/api/message_lines.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/paths.h"

namespace zv::store {

MessageLineReader::~MessageLineReader() {
  if (fd_ >= 0) ::close(fd_);
}

namespace {

// A path that resolving gives back as it is when it exists as spelt.
bool plainPath(std::string_view path) {
  if (path.empty() || path[0] != '/' || path.back() == '/') return false;
  for (size_t start = 1;;) {
    const size_t end = path.find('/', start);
    const std::string_view part = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

}  // namespace

bool MessageLineReader::Open(const std::string& path) {
  // A name as it is on disk (a listing's) opens at once; another spelling
  // is looked for only when that fails.
  path_ = zv::path::toNative(path);
  fd_ = plainPath(path_) ? ::open(path_.c_str(), O_RDONLY | O_CLOEXEC) : -1;
  if (fd_ >= 0) return true;
  path_ = zv::path::resolve(path);
  fd_ = path_.empty() ? -1 : ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) {
    zv::path::setLastError(zv::path::win32ErrorForPath(path_.empty() ? ENOENT : errno, path_));
    return false;
  }
  return true;
}

bool MessageLineReader::OpenAt(int dirFd, const std::string& name, const std::string& path) {
  if (dirFd >= 0 && !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..") {
    // The read leaves the file's access time alone (no inode written for
    // it) where the process may ask so: the owner's, or one with the right.
    fd_ = ::openat(dirFd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOATIME);
    if (fd_ < 0 && errno == EPERM) fd_ = ::openat(dirFd, name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ >= 0) {
      path_ = zv::path::toNative(path);
      return true;
    }
  }
  return Open(path);
}

bool MessageLineReader::fill() {
  if (fd_ < 0 || atEnd_ || failed_) return false;
  // Everything in the buffer has been taken: it can be replaced.
  if (!firstRead_ && capacity_ < kBufferSize) {
    block_.reset(new char[kBufferSize]);
    buffer_ = block_.get();
    capacity_ = kBufferSize;
  }
  for (;;) {
    ssize_t n = ::read(fd_, buffer_, capacity_);
    firstRead_ = false;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failed_ = true;
    if (n <= 0) {
      atEnd_ = true;
      position_ = length_ = 0;
      return false;
    }
    position_ = 0;
    length_ = static_cast<size_t>(n);
    return true;
  }
}

bool MessageLineReader::Next(std::string_view& piece, size_t limit) {
  piece_.clear();
  bool sawLineEnd = false;
  while (piece_.size() < limit) {
    if (position_ >= length_ && !fill()) break;
    size_t want = std::min(limit - piece_.size(), length_ - position_);
    const char* start = buffer_ + position_;
    const void* lf = memchr(start, '\n', want);
    size_t take = lf ? static_cast<size_t>(static_cast<const char*>(lf) - start) + 1 : want;
    piece_.append(start, take);
    position_ += take;
    if (lf) {
      sawLineEnd = true;
      break;
    }
  }
  if (piece_.empty()) return false;
  pieceStartsLine_ = nextStartsLine_;
  nextStartsLine_ = sawLineEnd;
  piece = piece_;
  return true;
}

std::string_view WithoutLineEnd(std::string_view piece) {
  if (piece.empty() || piece.back() != '\n') return piece;
  piece.remove_suffix(1);
  if (!piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
  return piece;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

}  // namespace zv::store
