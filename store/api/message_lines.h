// Reading a message file as the store's header routines do: line by line,
// at most 2,047 bytes at a time (a longer line comes in pieces), with the
// line ends kept, then the rest of the file byte for byte. Each piece knows
// whether it starts a line, so the tail of a long line is never taken for
// a header line or for the empty line that ends the header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace zv::store {

constexpr size_t kHeaderPieceLimit = 2047;

class MessageLineReader {
 public:
  MessageLineReader();
  ~MessageLineReader();
  MessageLineReader(const MessageLineReader&) = delete;
  MessageLineReader& operator=(const MessageLineReader&) = delete;

  // Opens the file (resolved without case) for reading. False with the
  // thread's last error set.
  bool Open(const std::string& path);
  // The same for name in the open folder dirFd whose path is path: opened
  // there when it is spelt as on disk, else as Open does.
  bool OpenAt(int dirFd, const std::string& name, const std::string& path);
  // The file open as fd (the reader closes it), found at path.
  void Adopt(int fd, const std::string& path);
  int Descriptor() const { return fd_; }
  // The path opened, as found on disk.
  const std::string& Path() const { return path_; }

  // The next piece: up to limit bytes, ending after the first LF when one
  // comes first; valid until the next call. False at the end of the file.
  bool Next(std::string_view& piece, size_t limit = kHeaderPieceLimit);
  // Reads on to the first line from here whose start is prefix (letters
  // compared without case; prefix holds no LF and is shorter than a
  // piece): true there, false at the end. The text after it is not read.
  bool FindLineStartingWith(std::string_view prefix);
  // True when the piece that Next gave last began a line.
  bool PieceStartsLine() const { return pieceStartsLine_; }
  // The rest of the file after the last piece, in blocks.
  template <typename Sink>
  bool CopyRest(Sink&& sink) {
    if (position_ < length_) {
      if (!sink(std::string_view(buffer_ + position_, length_ - position_))) return false;
      position_ = length_;
    }
    while (fill()) {
      if (!sink(std::string_view(buffer_ + position_, length_ - position_))) return false;
      position_ = length_;
    }
    return !failed_;
  }
  bool Failed() const { return failed_; }

  // While one lives, the readers of its thread share one full buffer
  // instead of each allocating its own (a thread that reads many files).
  class ThreadBuffer {
   public:
    ThreadBuffer();
    ~ThreadBuffer();
    ThreadBuffer(const ThreadBuffer&) = delete;
    ThreadBuffer& operator=(const ThreadBuffer&) = delete;
  };

 private:
  static constexpr size_t kBufferSize = 65536;
  // The first read and its buffer are small: most readers want the header
  // only. The buffer grows to its full size at the second read.
  static constexpr size_t kFirstRead = 8192;
  bool fill(size_t keep = SIZE_MAX);  // keep: see the definition
  int fd_ = -1;
  std::string path_;
  bool firstRead_ = true;
  std::unique_ptr<char[]> block_;  // off the caller's stack
  bool borrowed_ = false;          // block_ is the thread's buffer
  char* buffer_ = nullptr;
  size_t capacity_ = 0;
  size_t position_ = 0;
  size_t length_ = 0;
  bool atEnd_ = false;
  bool failed_ = false;
  bool nextStartsLine_ = true;
  bool pieceStartsLine_ = true;
  std::string piece_;
};

// The piece without its trailing LF or CR LF.
std::string_view WithoutLineEnd(std::string_view piece);
// A piece that begins a line with CR or LF: the end of the header.
inline bool IsHeaderEnd(std::string_view piece, bool startsLine) {
  return startsLine && !piece.empty() && (piece[0] == '\r' || piece[0] == '\n');
}
// The piece begins with prefix, letters compared without case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix);

}  // namespace zv::store
