/*
 * Reads a file into one string through POSIX calls and then cuts that string into lines; the
 * caller holds both the string and the position, which each call moves past what it returned.
 */
#include "filters/bayes/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace zv::bayes {

bool ReadWholeFile(const std::string& path, std::string& data) {
  data.clear();
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info;
  // The size only saves reallocations; the loop below reads until read gives 0, so a file that
  // grows meanwhile still fits.
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) data.reserve(static_cast<size_t>(info.st_size));
  char chunk[65536];
  for (;;) {
    ssize_t got = read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      close(fd);
      data.clear();
      return false;
    }
    if (got == 0) break;
    data.append(chunk, static_cast<size_t>(got));
  }
  close(fd);
  return true;
}

bool NextTextModeLine(const std::string& data, size_t& position, size_t limit, std::string& line) {
  line.clear();
  if (position >= data.size()) return false;
  while (position < data.size() && line.size() < limit) {
    const size_t end = std::min(data.size(), position + (limit - line.size()));
    size_t i = position;
    while (i < end && data[i] != '\n' && data[i] != '\r') ++i;
    line.append(data, position, i - position);
    position = i;
    if (position >= data.size() || line.size() >= limit) break;
    char c = data[position++];
    // CR LF counts as one character: "ab\r\ncd" gives "ab\n" and leaves position at 4, while a
    // lone CR stays in the line.
    if (c == '\r' && position < data.size() && data[position] == '\n') c = data[position++];
    line += c;
    if (c == '\n') break;
  }
  return true;
}

}  // namespace zv::bayes
