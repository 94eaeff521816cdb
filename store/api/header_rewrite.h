// Changing the header of a message file without touching the rest: the
// header lines (up to the empty line that ends them) are read into memory,
// an editor changes them, and when anything changed the file is replaced
// whole through a temporary file ("_" before its name) with the new header,
// the empty line and the rest of the file byte for byte. An editor that
// changes nothing leaves the file as it was, time stamp included. An edit
// that keeps every line's length and changes bytes of one disk sector per
// line (a flag value "0" that becomes "1") is written over the old bytes
// instead: a write within one sector is never torn, and the file is not
// copied.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zv::store {

// Each line keeps its line end; a line longer than the piece limit is one
// entry, so an editor always sees whole lines.
struct MessageHeaderLines {
  std::vector<std::string> lines;
  bool ended = false;  // false when the file has no empty line
};

enum class HeaderRewrite { Rewritten, Unchanged, CannotRead, CannotWrite, CannotReplace };

using HeaderEditor = std::function<void(MessageHeaderLines& header)>;

// The thread's last error tells why a step failed.
HeaderRewrite RewriteMessageHeader(const std::string& path, const HeaderEditor& editor);
// Many header rewrites made together, for a change of many files at once:
// each new file is written in full under a temporary name beside its
// target, one sync of the file system puts them all on disk, and only then
// is each put in its target's place, only while the target is there (a
// file removed meanwhile stays removed). A failure or a crash leaves every
// target old or new; uncommitted temporary files are deleted. A same-length
// edit (as above) is written over the old bytes at the commit, left to the
// kernel's write-back: callers rewrite lines whose value is kept durably
// elsewhere (a folder's index).
class HeaderRewriteBatch {
 public:
  HeaderRewriteBatch() = default;
  ~HeaderRewriteBatch();
  HeaderRewriteBatch(const HeaderRewriteBatch&) = delete;
  HeaderRewriteBatch& operator=(const HeaderRewriteBatch&) = delete;

  // Writes the edited file under its temporary name or keeps the bytes to
  // write in place (Rewritten), or nothing (Unchanged and the failures).
  HeaderRewrite Add(const std::string& path, const HeaderEditor& editor);
  // Writes in place, syncs and renames; the number of files changed.
  int Commit();

 private:
  struct Pending {
    std::string temporary;
    std::string target;
  };
  // Bytes to write over a target's own at an offset.
  struct Overwrite {
    std::string target;
    std::vector<std::pair<uint64_t, std::string>> pieces;
  };
  std::vector<Pending> pending_;
  std::vector<Overwrite> overwrites_;
};

// The header lines alone; false when the file cannot be read.
bool ReadMessageHeaderLines(const std::string& path, MessageHeaderLines& header);

// The line begins with name and ":" (letters without case).
bool IsHeaderNamed(const std::string& line, const std::string& name);

}  // namespace zv::store
