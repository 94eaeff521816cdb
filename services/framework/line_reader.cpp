// Pending input and its lines.
#include "services/framework/line_reader.h"

#include <cstring>

namespace zv::svc {

bool LineReader::add(const char* data, int count) {
  if (count <= 0) return true;
  // The bound is >=, so one byte stays free: with capacity 100 and 90 bytes pending, 9 more fit
  // and 10 are refused. putBack has no such reserve and may fill the storage completely.
  if (length_ + count >= capacity_) return false;
  std::memcpy(storage_ + length_, data, static_cast<size_t>(count));
  length_ += count;
  return true;
}

int LineReader::completeLine() const {
  // A CR that is the last pending byte is not a match yet; it waits until its LF has been added.
  for (int i = 0; i + 1 < length_; ++i)
    if (storage_[i] == '\r' && storage_[i + 1] == '\n') return i + 2;
  return 0;
}

int LineReader::lineToLineFeed() const {
  const void* lf = std::memchr(storage_, '\n', static_cast<size_t>(length_ > 0 ? length_ : 0));
  return lf ? static_cast<int>(static_cast<const char*>(lf) - storage_) + 1 : 0;
}

void LineReader::consume(int count) {
  if (count <= 0) return;
  if (count >= length_) {
    length_ = 0;
    return;
  }
  std::memmove(storage_, storage_ + count, static_cast<size_t>(length_ - count));
  length_ -= count;
}

bool LineReader::putBack(const char* text, int count) {
  if (count <= 0) return true;
  if (length_ + count > capacity_) return false;
  // The pending bytes move up first, or the copy below would overwrite them.
  std::memmove(storage_ + count, storage_, static_cast<size_t>(length_));
  std::memcpy(storage_, text, static_cast<size_t>(count));
  length_ += count;
  return true;
}

bool LineReader::takeLine(std::string& line) {
  const int end = completeLine();
  if (end == 0) return false;
  // end counts the CRLF, so an empty line has end 2 and yields an empty string with true.
  line.assign(storage_, static_cast<size_t>(end - 2));
  consume(end);
  return true;
}

std::string LineReader::takeAll() {
  std::string all(storage_, static_cast<size_t>(length_ > 0 ? length_ : 0));
  length_ = 0;
  return all;
}

}  // namespace zv::svc
