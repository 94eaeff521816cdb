// The command-line reader of a protocol session: the input received and not
// yet handed on, kept in the session's own storage of a fixed capacity, and
// the lines in it. Input that would fill the storage is refused (the session
// then ends with its service's text), and a line is handed on only whole.
#pragma once

#include <cstdint>
#include <string>

namespace zv::svc {

class LineReader {
 public:
  // storage holds capacity bytes; length is the session's count of them in use.
  LineReader(char* storage, int32_t& length, int capacity) : storage_(storage), length_(length), capacity_(capacity) {}

  const char* data() const { return storage_; }
  int length() const { return length_; }
  int capacity() const { return capacity_; }

  // Adds received bytes; false (nothing added) when the input would reach
  // the capacity.
  bool add(const char* data, int count);
  // The length of the first line ended by CRLF, with its CRLF; 0 when no
  // line is complete.
  int completeLine() const;
  // The length up to and including the first LF; 0 when there is none.
  int lineToLineFeed() const;
  // Takes count bytes from the front.
  void consume(int count);
  // Puts text in front of what is pending (a handler's left-over input);
  // false when it does not fit.
  bool putBack(const char* text, int count);

  // The first CRLF line without its CRLF, taken out; false when none is
  // complete.
  bool takeLine(std::string& line);
  // Everything pending, taken out.
  std::string takeAll();

 private:
  char* storage_;
  int32_t& length_;
  int capacity_;
};

}  // namespace zv::svc
