// Replacing a file whole. The new content goes to a temporary file in the
// target's folder, is flushed to disk and then renamed over the target, so a
// reader, or a process killed half way, sees the old file or the new one and
// never a mix. Temporary names start with the prefix the caller gives ("_"
// for message files, "." for the rest: the folder scans and listings skip
// both) and end with a tail unique to the writer and ".zvtmp"; the writer
// holds its lock on the file until it is renamed or removed, so a sweep
// tells a killed writer's leftovers from a file still being written.
//
// FileStamp tells whether a file is still the one that was read or written:
// device, inode, size and the last-write time to the nanosecond.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace zv::store {

struct FileStamp {
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
  int64_t modifiedSeconds = 0;
  int64_t modifiedNanoseconds = 0;
  bool valid = false;
  bool operator==(const FileStamp&) const = default;
};

// Of a path (resolved without case first); invalid when nothing is there.
FileStamp StampOfPath(const std::string& path);
FileStamp StampOfDescriptor(int fd);
// Of a stat the caller took just now.
FileStamp StampOfStat(const struct stat& info);

// Called with the resolved target and the new file's stamp once the new
// content is complete and on disk, just before it takes the target's place
// (which may still fail).
using BeforeReplace = std::function<void(const std::string& target, const FileStamp& stamp)>;

class ReplacementFile {
 public:
  ReplacementFile() = default;
  ~ReplacementFile();  // an uncommitted temporary file is deleted
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  // Creates the temporary file beside target (resolved without case). It
  // gets the target's permissions when the target exists. False with the
  // thread's last error set.
  bool Create(const std::string& target, const char* prefix);
  bool Write(std::string_view data);
  // Appends length bytes of the open file fd from offset (copied by the
  // kernel where it can). False when they could not all be read or written.
  bool CopyFrom(int fd, uint64_t offset, uint64_t length);
  // Starts the disk on what was written so far (Commit still waits for it).
  bool StartWriteback();
  // Waits for what was written so far to be on disk; a Commit with nothing
  // written since has nothing more to wait for.
  bool Sync();
  // For a file that only caches what others hold (a folder's counts): its
  // Commit renames it in place without waiting for the disk.
  void SkipSync() { skipSync_ = true; }
  // Flushes, closes and renames over the target; stamp (optional) gets the
  // new file's stamp, whose modification time is after the replaced file's.
  // False (temporary file deleted, target untouched) with the last error
  // set. The file replaced is let go by zv::path::closeLater, so its pages
  // and blocks are freed off the caller's path.
  bool Commit(FileStamp* stamp = nullptr, const BeforeReplace* before = nullptr);
  void Abandon();

  const std::string& Target() const { return target_; }

 private:
  bool flush();
  void laterThan(int replaced);
  int fd_ = -1;
  bool synced_ = false;  // on disk as far as written
  bool skipSync_ = false;
  bool failed_ = false;
  int error_ = 0;
  std::string target_;
  std::string temporary_;
  std::string buffer_;
};

// Writes data as the whole new content of path. False with the last error set.
bool ReplaceFileContent(const std::string& path, std::string_view data, FileStamp* stamp = nullptr,
                        const BeforeReplace* before = nullptr);

// For tests: called with the stage "create" before the temporary file is
// made and "written" once it is complete and flushed, just before the
// rename; false makes that step fail as if access were denied.
using FileReplaceHook = bool (*)(const char* stage, const char* target);
void SetFileReplaceHook(FileReplaceHook hook);
// What the hook says of a stage of a change to target (true without one):
// a file changed in place asks it too, before it changes. At "written" it
// asks the thread's gate too.
bool FileReplaceAllowed(const char* stage, const std::string& target);

// A replacement that must not show before something else is on disk (an
// expunge's journal before the index that no longer names the messages):
// while a gate stands on a thread, every replacement that thread makes asks
// it just before the new content takes the old one's place (the rename, or
// the write of a file changed in place), and fails when it says no.
class ReplaceGate {
 public:
  explicit ReplaceGate(std::function<bool()> pass);
  ~ReplaceGate();
  ReplaceGate(const ReplaceGate&) = delete;
  ReplaceGate& operator=(const ReplaceGate&) = delete;

 private:
  std::function<bool()> pass_;
  ReplaceGate* outer_;
  friend bool FileReplaceAllowed(const char* stage, const std::string& target);
};

}  // namespace zv::store
