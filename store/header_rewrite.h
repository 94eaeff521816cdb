// Changing the header of a message file without touching the rest: the
// header lines (up to the empty line that ends them) are read into memory,
// an editor changes them, and when anything changed the file is replaced
// whole through a temporary file ("_" before its name) with the new header,
// the empty line and the rest of the file byte for byte. An editor that
// changes nothing leaves the file as it was, time stamp included.
#pragma once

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
// The header lines alone; false when the file cannot be read.
bool ReadMessageHeaderLines(const std::string& path, MessageHeaderLines& header);

// The line begins with name and ":" (letters without case).
bool IsHeaderNamed(const std::string& line, const std::string& name);

}  // namespace zv::store
