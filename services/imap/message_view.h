// A message file as IMAP clients see it: the file without the header lines
// that hold the read and flagged state and the flag list (X-Read, X-ZV-...,
// X-ZVTempFlags). Those lines change when only the flags change, and a
// client must see the same size and text of a message all along. The file
// is opened once, so every item of one response comes from the same file
// even when a flag rewrite replaces it meanwhile. Offsets are those of the
// view. The header is looked at when the size or text is first asked for.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zv::imap {

// A header line (its first line, not a continuation) that the view leaves out.
bool IsHiddenHeaderLine(std::string_view line);

struct FolderSizeTable;

class MessageView {
 public:
  MessageView() = default;
  ~MessageView();
  MessageView(const MessageView&) = delete;
  MessageView& operator=(const MessageView&) = delete;

  bool open(const std::string& path);
  // name below the folder open as directoryFd (the path when it is negative).
  bool openAt(int directoryFd, const std::string& name, const std::string& path);
  bool isOpen() const { return fd_ >= 0; }
  int descriptor() const { return fd_; }
  const struct stat& info() const { return info_; }
  uint64_t size() const {
    scanOnce();
    return size_;
  }

  // The size of the file at path with that stat when a view of it was
  // read in this process before; false when none was.
  static bool KnownSize(const std::string& path, const struct stat& file, uint64_t& size);
  // The size of the message under that UID of the folder with that
  // UIDVALIDITY, at path, when it was worked out before in this process.
  // Only the lines the view leaves out ever change in a message file, so
  // the size a UID names stays the same; no stat is needed.
  static bool KnownMessageSize(const std::string& path, uint32_t uidValidity, uint32_t uid, uint64_t& size);
  static void KeepMessageSize(const std::string& path, uint32_t uidValidity, uint32_t uid, uint64_t size);
  // What the process keeps of the views and sizes it worked out: each
  // table within its bytes (32 MiB each unless set; 0 keeps nothing).
  static void SetSharedCacheBytes(size_t layoutBytes, size_t sizeBytes);
  static void ClearSharedCaches();
  static size_t SharedCacheEntries();
  // The size clients see of the file name below directoryFd (path when it
  // is negative), read from its header now: no cache is looked at or
  // filled. False when the file cannot be opened.
  static bool ReadViewSize(int directoryFd, const std::string& name, const std::string& path, uint64_t& size);
  // The same sizes of one folder (with that UIDVALIDITY), its messages by
  // file name and UID: the folder is looked up once, not per message.
  class FolderSizes {
   public:
    FolderSizes(const std::string& directory, uint32_t uidValidity);
    ~FolderSizes();
    bool find(std::string_view name, uint32_t uid, uint64_t& size) const;
    void keep(std::string_view name, uint32_t uid, uint64_t size) const;
    struct Known {
      std::string_view name;
      uint32_t uid = 0;
      uint64_t size = 0;
    };
    // Many at once, under one lock.
    void keepAll(const std::vector<Known>& sizes) const;
    // The same, done by a thread of its own after the call: the command
    // that worked them out answers the next one without waiting for the
    // table. The names stay valid while namesOwner lives.
    void keepAllLater(std::vector<Known> sizes, std::shared_ptr<const void> namesOwner) const;

   private:
    std::shared_ptr<FolderSizeTable> table_;
    uint32_t uidValidity_ = 0;
  };

  // Up to count bytes from offset; 0 at the end, negative on a read error.
  ssize_t read(uint64_t offset, char* buffer, size_t count) const;

  // A piece of the file: where it is in the file, and how long.
  struct Range {
    uint64_t file = 0;
    uint64_t length = 0;
  };
  // The file's pieces of [offset, offset + count) of the view, in order.
  std::vector<Range> fileRanges(uint64_t offset, uint64_t count) const;

 private:
  void scanOnce() const {
    if (!scanned_) scan();
  }
  void scan() const;
  int fd_ = -1;
  std::string path_;
  struct stat info_ {};
  mutable bool scanned_ = false;
  bool sharedLayout_ = true;  // the process's layout cache is used
  mutable uint64_t size_ = 0;
  // The pieces that are seen, in order: view offset, file offset, length.
  struct Piece {
    uint64_t view = 0;
    uint64_t file = 0;
    uint64_t length = 0;
  };
  mutable std::vector<Piece> pieces_;
};

}  // namespace zv::imap
